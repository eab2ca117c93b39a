// AAF identifiers: the 16-byte AUID (little-endian GUID layout) with its
// 36-character lower-case text form, and the 32-byte MobID.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velm {

using Auid = std::array<uint8_t, 16>;
using MobId = std::array<uint8_t, 32>;

// Collects up to 32 hexadecimal digits and skips everything else (hyphens,
// braces, spaces); missing digits leave zero bytes. Never fails.
Auid AuidFromString(const char* text);
inline Auid AuidFromString(const std::string& text) { return AuidFromString(text.c_str()); }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string AuidToString(const Auid& auid);

bool IsNull(const Auid& auid);

}  // namespace velm
