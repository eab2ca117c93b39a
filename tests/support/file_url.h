// The file URL of a local path, as AAF locators hold it: file:///tmp/a.wav,
// file:///C:/Media/a.wav (RFC 8089: an empty host, then the absolute path).
#pragma once

#include <string>

namespace testsupport {

// path is absolute with '/' separators and needs no percent-encoding.
inline std::string FileUrl(const std::string& path) {
  return "file://" + std::string(!path.empty() && path[0] == '/' ? "" : "/") + path;
}

}  // namespace testsupport
