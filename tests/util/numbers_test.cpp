#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/comma_locale.h"

// glibc's newlocale keeps the LOCPATH search list it builds; the leak
// checker of the sanitizer build should not blame the test for it.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace velm {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatDouble, KnownValues) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1, "1"},
      {-3, "-3"},
      {120, "120"},
      {0.0, "0"},
      {-0.0, "0"},
      {kNaN, "0"},
      {kInf, "0"},
      {-kInf, "0"},
      {-0.25, "-0.25"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e-5, "1e-05"},
      {123456.5, "123456.5"},
      {9007199254740992.0, "9007199254740992"},  // 2^53
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {1e20, "1e+20"},
      {-1e300, "-1e+300"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.value), c.text) << c.text;
}

// The search for the shortest text as plainly stated: p = 1, 2, ... 17.
std::string ReferenceFormat(double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  char buf[64];
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    std::snprintf(buf, sizeof buf, "%.0f", x);
    return buf;
  }
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

TEST(FormatDouble, BoundariesMatchThePlainSearch) {
  const double cases[] = {std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          2.2250738585072009e-308,  // largest subnormal
                          1e-4, 1.5e-5, 999999999999999.5, 1e15 + 2, 1e16, 123456789012345678.0,
                          0.1 + 0.7, 1e23, 8.41e21, 5e-310, 9.999999999999999e22};
  for (double x : cases) {
    for (double v : {x, -x}) EXPECT_EQ(FormatDouble(v), ReferenceFormat(v)) << v;
  }
}

TEST(FormatDouble, RandomBitPatternsReadBackExactly) {
  std::mt19937_64 rng(20261216);
  int checked = 0;
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    ++checked;
    const std::string text = FormatDouble(x);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    if (i % 20 == 0) {  // the plain search is slow on huge exponents
      ASSERT_EQ(text, ReferenceFormat(x));
    }
    // Subnormal values are a range error for the parser, like overflow.
    if (std::fpclassify(x) == FP_NORMAL) {
      double back = 0;
      ASSERT_TRUE(ParseDouble(text.c_str(), back)) << text;
      ASSERT_EQ(back, x) << text;
    }
  }
  EXPECT_GT(checked, 99000);
}

// Values as sessions hold them: short decimals, sample positions, ratios.
TEST(FormatDouble, EverydayValuesMatchThePlainSearch) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digits(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const double scaled = static_cast<double>(rng() % 100000000) / std::pow(10.0, digits(rng));
    const double ratio = static_cast<double>(rng() % 10000000) / 48000.0;
    const double unit = std::ldexp(static_cast<double>(rng() >> 11), -53) * 1000;
    for (double x : {scaled, -scaled, ratio, unit}) {
      const std::string text = FormatDouble(x);
      ASSERT_EQ(text, ReferenceFormat(x));
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    }
  }
}

TEST(ParseDouble, Inputs) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"  +1.5", true, 1.5},
      {"\t+ +.5", true, 0.5},
      {"1.5abc", true, 1.5},
      {"+-2", true, -2},
      {"1,5", true, 1},
      {"-inf", true, -kInf},
      {"0x10", true, 16},
      {"abc", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"e5", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"1e999", false, 0},
      {"-1e999", false, 0},
      {"1e-400", false, 0},
  };
  for (const auto& c : cases) {
    double out = 42;
    EXPECT_EQ(ParseDouble(c.text, out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.value : 42) << '"' << c.text << '"';
  }
  double out = 42;
  EXPECT_FALSE(ParseDouble(nullptr, out));
  EXPECT_EQ(out, 42);
}

TEST(Numbers, IndependentOfTheProcessLocale) {
  char probe[16];
  std::string formatted, third;
  double parsed = 0, parsedComma = 0;
  bool ok = false, okComma = false;
  {
    testsupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.whyNot();
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    formatted = FormatDouble(0.5);
    third = FormatDouble(1.0 / 3);
    ok = ParseDouble("2.75", parsed);
    okComma = ParseDouble("2,75", parsedComma);
  }

  ASSERT_STREQ(probe, "0,5") << "the test locale does not use a decimal comma";
  EXPECT_EQ(formatted, "0.5");
  EXPECT_EQ(third, "0.3333333333333333");
  EXPECT_TRUE(ok);
  EXPECT_EQ(parsed, 2.75);
  EXPECT_TRUE(okComma);
  EXPECT_EQ(parsedComma, 2);
}

}  // namespace
}  // namespace velm
