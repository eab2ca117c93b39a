// The Windows platform layer's text, time and memory calls, and the
// program's arguments.
#if defined(_WIN32)

#include "util/platform.h"
#include "util/platform_windows_wide.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>

#include <locale.h>
#include <stdlib.h>
#include <windows.h>
#include <shellapi.h>

namespace velm {
namespace platform {

namespace {

_locale_t CLocale() {
  static const _locale_t loc = ::_create_locale(LC_ALL, "C");
  return loc;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// strtod's syntax and results in the C locale, read with from_chars: the C
// runtime's own strtod (msvcrt) knows neither "inf", "nan" nor hexadecimal
// numbers, and some long decimals it rounds wrongly.
double ParseDoubleC(const char* s, char** end) {
  const char* p = s;
  while (IsSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* last = p + std::strlen(p);
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const char* digits = hex ? p + 2 : p;
  double value = 0;
  std::from_chars_result r{digits, std::errc::invalid_argument};
  // from_chars takes a sign of its own; strtod takes only one.
  if (*digits != '-' && *digits != '+')
    r = std::from_chars(digits, last, value,
                        hex ? std::chars_format::hex : std::chars_format::general);
  if (r.ec == std::errc::invalid_argument && hex) {
    r = {p + 1, std::errc()};  // "0x" with no hexadecimal digit is the 0 alone
    value = 0;
  }
  if (r.ec == std::errc::invalid_argument) {
    if (end) *end = const_cast<char*>(s);
    return 0;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: the C runtime tells which (HUGE_VAL or 0).
    // (It reads no hexadecimal: there a negative exponent means too small.)
    value = hex ? (std::memchr(digits, '-', static_cast<size_t>(r.ptr - digits)) ? 0 : HUGE_VAL)
                : std::fabs(::_strtod_l(p, nullptr, CLocale()));
    errno = ERANGE;
  }
  if (end) *end = const_cast<char*>(r.ptr);
  return negative ? -value : value;
}

bool UtcTime(int64_t seconds, std::tm& out) {
  const __time64_t t = static_cast<__time64_t>(seconds);
  return ::_gmtime64_s(&out, &t) == 0;
}

bool LocalTime(int64_t seconds, std::tm& out) {
  const __time64_t t = static_cast<__time64_t>(seconds);
  return ::_localtime64_s(&out, &t) == 0;
}

void* AllocateAligned(size_t alignment, size_t size) { return ::_aligned_malloc(size, alignment); }

void FreeAligned(void* p) noexcept { ::_aligned_free(p); }

std::string ErrorText(int error) {
  if (error == EBUSY) return "the file is open in another program";
  return std::strerror(error);
}

int ProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(windows::Narrow(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return out;
}

}  // namespace platform
}  // namespace velm

#endif  // _WIN32
