/*
 * Prints identifiers with their first three fields byte-swapped, so stored bytes 04 03 02 01 read
 * as 01020304, and recognises the all-zero one.
 */
#include "aaf/auid.h"

#include <cstdio>

namespace velm {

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
