#include "util/utf.h"

namespace velm {

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      u = 0x10000 + (u - 0xD800) * 0x400 + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = byte(i++);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      continue;
    }
    // The lead byte fixes the length and the range of the second byte, which
    // rules out overlong forms and code points beyond U+10FFFF. Encoded
    // surrogates (ED A0-BF) are accepted: Utf16ToUtf8 writes unpaired ones
    // that way, and a name holding one must come back unchanged.
    size_t extra = 0;
    uint8_t low = 0x80, high = 0xBF;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      out += u'\uFFFD';
      continue;
    }
    // A sequence broken off by a byte that cannot continue it becomes one
    // U+FFFD, and that byte starts over (the maximal-subpart convention).
    bool complete = true;
    for (size_t k = 0; k < extra; ++k, low = 0x80, high = 0xBF) {
      if (i >= text.size() || byte(i) < low || byte(i) > high) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    if (!complete) {
      out += u'\uFFFD';
    } else if (cp > 0xFFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace velm
