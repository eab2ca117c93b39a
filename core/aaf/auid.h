// AAF identifiers: the 16-byte AUID (little-endian GUID layout) with its
// 36-character lower-case text form, and the 32-byte MobID.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velm {

using Auid = std::array<uint8_t, 16>;
using MobId = std::array<uint8_t, 32>;

namespace auid_detail {

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text byte k lands at AUID byte kTextToAuid[k]: Data1, Data2 and Data3 are
// printed most significant first but stored little-endian.
constexpr int kTextToAuid[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace auid_detail

// Collects up to 32 hexadecimal digits and skips everything else (hyphens,
// braces, spaces); missing digits leave zero bytes. Never fails. Usable in
// constant expressions, so a well-known AUID is written once, as text.
constexpr Auid AuidFromString(const char* text) {
  uint8_t textBytes[16] = {};
  int digits = 0;
  for (const char* p = text; p && *p && digits < 32; ++p) {
    const int v = auid_detail::HexValue(*p);
    if (v < 0) continue;
    textBytes[digits / 2] = uint8_t(textBytes[digits / 2] | ((digits % 2 == 0) ? v << 4 : v));
    ++digits;
  }
  Auid auid{};
  for (int k = 0; k < 16; ++k) auid[size_t(auid_detail::kTextToAuid[k])] = textBytes[k];
  return auid;
}
inline Auid AuidFromString(const std::string& text) { return AuidFromString(text.c_str()); }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string AuidToString(const Auid& auid);

bool IsNull(const Auid& auid);

}  // namespace velm
