#include "aaf/auid.h"

#include <cstdio>

namespace velm {

namespace {

// Text byte k lands at AUID byte kTextToAuid[k]: Data1, Data2 and Data3 are
// printed most significant first but stored little-endian.
constexpr int kTextToAuid[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Auid AuidFromString(const char* text) {
  uint8_t textBytes[16] = {};
  int digits = 0;
  for (const char* p = text; p && *p && digits < 32; ++p) {
    int v = HexValue(*p);
    if (v < 0) continue;
    textBytes[digits / 2] |= static_cast<uint8_t>((digits % 2 == 0) ? v << 4 : v);
    ++digits;
  }
  Auid auid{};
  for (int k = 0; k < 16; ++k) auid[kTextToAuid[k]] = textBytes[k];
  return auid;
}

std::string AuidToString(const Auid& a) {
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", a[3],
                a[2], a[1], a[0], a[5], a[4], a[7], a[6], a[8], a[9], a[10], a[11], a[12], a[13],
                a[14], a[15]);
  return buf;
}

bool IsNull(const Auid& auid) {
  for (uint8_t b : auid)
    if (b != 0) return false;
  return true;
}

}  // namespace velm
