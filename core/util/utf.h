// UTF-8 and UTF-16 conversions that never fail: unpaired surrogates pass
// through, malformed UTF-8 bytes become U+FFFD.
#pragma once

#include <cstdint>
#include <string>

namespace velm {

std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace velm
