#include "util/numbers.h"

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

}  // namespace

std::string FormatDouble(double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  char buf[64];
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    FormatInCLocale(buf, sizeof buf, "%.0f", -1, x);
    return buf;
  }
  for (int p = 1; p <= 17; ++p) {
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
