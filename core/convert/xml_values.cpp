#include "convert/xml_values.h"

#include <cmath>
#include <cstring>

#include "util/numbers.h"

namespace velm {
namespace convert {

bool ReadNumber(const pugi::xml_node& node, const char* name, double& out) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  return ParseDouble(a.value(), out);
}

double NumberOr(const pugi::xml_node& node, const char* name, double defaultValue) {
  double v = defaultValue;
  ReadNumber(node, name, v);
  return v;
}

bool ReadInteger(const pugi::xml_node& node, const char* name, int32_t& out) {
  double v = 0;
  if (!ReadNumber(node, name, v) || !std::isfinite(v)) return false;
  v = std::trunc(v);
  if (v < -2147483648.0 || v > 2147483647.0) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t IntegerOr(const pugi::xml_node& node, const char* name, int32_t defaultValue) {
  int32_t v = defaultValue;
  ReadInteger(node, name, v);
  return v;
}

bool AttrBool(const pugi::xml_node& node, const char* name, bool defaultValue) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return defaultValue;
  std::string v = a.value();
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return v == "true" || v == "1";
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t ReaperColor(const char* text) {
  if (!text) return 0;
  if (*text == '#') ++text;
  if (std::strlen(text) < 6) return 0;
  uint32_t rgb[3];
  for (int i = 0; i < 3; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    rgb[i] = static_cast<uint32_t>(hi * 16 + lo);
  }
  return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0x1000000u;
}

bool IsSecondsUnit(const char* text) { return text && std::strcmp(text, "seconds") == 0; }

bool HasContentType(const pugi::xml_node& node, const std::string& word) {
  const std::string types = node.attribute("contentType").value();
  size_t pos = 0;
  while (pos < types.size()) {
    size_t end = types.find_first_of(" ,", pos);
    if (end == std::string::npos) end = types.size();
    if (types.compare(pos, end - pos, word) == 0 && end - pos == word.size()) return true;
    pos = end + 1;
  }
  return false;
}

bool IsTimelineElement(const pugi::xml_node& node) {
  static const char* const kNames[] = {"Lanes", "Clips",   "Notes",   "Points",
                                       "Audio", "Video",   "Warps",   "Markers",
                                       "markers", "ClipSlot", "Timeline"};
  if (node.type() != pugi::node_element) return false;
  for (const char* n : kNames)
    if (std::strcmp(node.name(), n) == 0) return true;
  return false;
}

pugi::xml_node FirstTimelineChild(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (IsTimelineElement(c)) return c;
  return pugi::xml_node();
}

}  // namespace convert
}  // namespace velm
