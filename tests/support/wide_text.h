// UTF-8 and UTF-16 for the Windows calls of the test support.
#pragma once
#if defined(_WIN32)

#include <string>

namespace testsupport {

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace testsupport

#endif
