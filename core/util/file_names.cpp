#include "util/file_names.h"

#include "util/paths.h"

namespace velm {

namespace {

bool RefusedCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

// Windows takes the part before the first dot, without trailing spaces, for
// a device whatever the extension: "nul.tar.gz" and "COM1 .wav" are devices.
bool IsDeviceName(std::string stem) {
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  stem = ToLower(stem);
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
      stem == "conout$")
    return true;
  if (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0) return false;
  const std::string digit = stem.substr(3);
  // Windows counts the superscript digits too.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string SafeFileName(const std::string& name, const std::string& fallback) {
  std::string out = name;
  for (char& c : out)
    if (RefusedCharacter(c)) c = '_';
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.empty()) return fallback;
  const size_t dot = out.find('.');
  const size_t stemEnd = dot == std::string::npos ? out.size() : dot;
  if (IsDeviceName(out.substr(0, stemEnd))) out.insert(stemEnd, "_");
  return out;
}

}  // namespace velm
