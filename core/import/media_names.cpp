#include "import/media_names.h"

#include "util/file_names.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string UrlToPath(const std::string& url) {
  if (ToLower(url.substr(0, 7)) != "file://") return url;
  std::string rest = url.substr(7);
  if (ToLower(rest.substr(0, 10)) == "localhost/") rest = rest.substr(9);
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size()) {
      const int high = HexDigit(rest[i + 1]);
      const int low = HexDigit(rest[i + 2]);
      if (high >= 0 && low >= 0) {
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    path.push_back(rest[i]);
  }
  if (path.empty()) return path;
  if (path[0] == '/') {
    if (path.size() >= 3 && IsAsciiLetter(path[1]) && path[2] == ':') {
      return path.substr(1);
    }
    return path;
  }
  return "//" + path;
}

std::string SanitiseMediaName(const std::string& name) { return SafeFileName(name, "audio"); }

std::string StripShortExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  const size_t extLength = name.size() - dot - 1;
  if (extLength > 3) return name;
  return name.substr(0, dot);
}

}  // namespace aafimport
}  // namespace velm
