// UTF-8 and UTF-16 for the Windows platform layer: paths and text stay UTF-8
// above it and become UTF-16 only at the system's calls.
#pragma once
#if defined(_WIN32)

#include <cstddef>
#include <string>

namespace velm {
namespace platform {
namespace windows {

std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, size_t length);
std::string Narrow(const std::wstring& text);
// A path the system returned, with '/' separators as the code above writes
// its paths (the system takes either).
std::string NarrowPath(const std::wstring& path);

}  // namespace windows
}  // namespace platform
}  // namespace velm

#endif  // _WIN32
