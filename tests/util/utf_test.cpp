#include "util/utf.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(Utf, Utf8ToUtf16) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ascii", "Kick 1", u"Kick 1"},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"four bytes become a pair", "\xF0\x9F\x8E\xB5", u"\xD83C\xDFB5"},
      // Malformed input: one U+FFFD for each maximal part of a sequence
      // that could have started well, and for each byte that cannot start one.
      {"lone continuation byte", "\x80", u"\xFFFD"},
      {"bytes that start nothing", "a\xF8\xFF\xC0\xC1\xF5", u"a\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"overlong two-byte slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"non-continuation ends the sequence", "\xC3(", u"\xFFFD("},
      {"cut short inside", "\xE2\x82x\xF0\x9F\x8Ey", u"\xFFFDx\xFFFDy"},
      {"truncated 3-byte at the end", "a\xE2\x82", u"a\xFFFD"},
      {"truncated 4-byte at the end", "\xF0\x9F", u"\xFFFD"},
      {"Latin-1 text", "caf\xE9 cr\xE8me", u"caf\xFFFD cr\xFFFDme"},
      {"encoded lone surrogate kept", "\xED\xA0\x80", u"\xD800"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(Utf, Utf16ToUtf8) {
  const struct {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"ascii", u"abc", "abc"},
      {"bmp", u"\u00E9\u20AC\uFFFF", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
      {"surrogate pair", u"\xD83C\xDFB5", "\xF0\x9F\x8E\xB5"},
      {"lone high surrogate", u"\xD800", "\xED\xA0\x80"},
      {"lone low surrogate", u"x\xDC00", "x\xED\xB0\x80"},
      {"high then non-surrogate", u"\xD800" u"A", "\xED\xA0\x80" "A"},
      {"reversed pair", u"\xDFB5\xD83C", "\xED\xBE\xB5\xED\xA0\xBC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
}

TEST(Utf, RoundTripOfEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string u16;
    if (cp > 0xFFFF) {
      u16 += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      u16 += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      u16 += static_cast<char16_t>(cp);
    }
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(u16)), u16) << std::hex << cp;
  }
}

}  // namespace
}  // namespace velm
