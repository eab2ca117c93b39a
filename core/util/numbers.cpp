#include "util/numbers.h"

#include <charconv>
#include <cerrno>
#include <cmath>

#include "util/platform.h"

namespace velm {

namespace {

double StrtodC(const char* s, char** end) { return platform::ParseDoubleC(s, end); }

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

bool ReadsBackTo(const char* first, const char* last, double x) {
  double back = 0;
#if defined(__cpp_lib_to_chars)
  auto res = std::from_chars(first, last, back);
  if (res.ec != std::errc()) back = StrtodC(first, nullptr);  // e.g. subnormal values
#else
  // Standard libraries without from_chars for floating point (libc++ before 20).
  (void)last;
  back = StrtodC(first, nullptr);
#endif
  return back == x;
}

}  // namespace

// std::to_chars with a precision writes exactly what snprintf "%.0f" and
// "%.*g" write in the C locale, without touching any locale.
std::string FormatDouble(double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  char buf[64];
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    auto res = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
  }
  std::to_chars_result res{};
  for (int p = ShortestDigits(x); p <= 17; ++p) {
    res = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::general, p);
    *res.ptr = '\0';
    if (p == 17 || ReadsBackTo(buf, res.ptr, x)) break;
  }
  return std::string(buf, res.ptr);
}

bool ParseDouble(const char* s, double& out) {
  if (!s) return false;
  while (*s == ' ' || *s == '\t' || *s == '+') ++s;
  if (!*s) return false;
  if (!((*s >= '0' && *s <= '9') || *s == '-' || *s == '.')) return false;
  char* end = nullptr;
  int savedErrno = errno;
  errno = 0;
  double v = StrtodC(s, &end);
  bool rangeError = errno == ERANGE;
  errno = savedErrno;
  if (end == s || rangeError) return false;
  out = v;
  return true;
}

}  // namespace velm
