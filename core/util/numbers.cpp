#include "util/numbers.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <stdlib.h>

namespace velm {

namespace {

// Process-wide C locale objects, made once and never freed. One serves
// formatting and one parsing so neither ever waits on the other.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

locale_t CLocaleForParsing() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// snprintf in the C locale: switch this thread's locale for the call only.
int FormatInCLocale(char* buf, size_t size, const char* fmt, int precision, double x) {
  locale_t old = uselocale(CLocale());
  int n = precision < 0 ? std::snprintf(buf, size, fmt, x)
                        : std::snprintf(buf, size, fmt, precision, x);
  uselocale(old);
  return n;
}

// The fewest significant digits that can read back to x: no shorter "%.*g"
// text can round-trip, so the search below may start here.
int ShortestDigits(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (res.ec != std::errc()) return 1;
  int digits = 0;
  for (const char* p = buf; p < res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') ++digits;
  return digits < 1 ? 1 : (digits > 17 ? 17 : digits);
}

}  // namespace

std::string FormatDouble(double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  char buf[64];
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    FormatInCLocale(buf, sizeof buf, "%.0f", -1, x);
    return buf;
  }
  for (int p = ShortestDigits(x); p <= 17; ++p) {
    FormatInCLocale(buf, sizeof buf, "%.*g", p, x);
    if (p == 17 || strtod_l(buf, nullptr, CLocale()) == x) break;
  }
  return buf;
}

bool ParseDouble(const char* s, double& out) {
  if (!s) return false;
  while (*s == ' ' || *s == '\t' || *s == '+') ++s;
  if (!*s) return false;
  if (!((*s >= '0' && *s <= '9') || *s == '-' || *s == '.')) return false;
  char* end = nullptr;
  int savedErrno = errno;
  errno = 0;
  double v = strtod_l(s, &end, CLocaleForParsing());
  bool rangeError = errno == ERANGE;
  errno = savedErrno;
  if (end == s || rangeError) return false;
  out = v;
  return true;
}

}  // namespace velm
