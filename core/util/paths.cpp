#include "util/paths.h"

namespace velm {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string DirName(const std::string& path) {
  size_t pos = LastSeparator(path);
  if (pos == std::string::npos) return "";
  if (pos == 0) return path.substr(0, 1);
  if (pos == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, pos);
}

std::string FileName(const std::string& path) {
  size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FileStem(const std::string& path) {
  std::string name = FileName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string LowerExtension(const std::string& path) {
  std::string name = FileName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return ToLower(name.substr(dot + 1));
}

std::string JoinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (IsSeparator(base.back())) return base + name;
  return base + "/" + name;
}

bool IsAbsolutePath(const std::string& path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  if (path.size() >= 2 && path[1] == ':') {
    char c = path[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return false;
}

std::string WithoutTrailingSeparators(std::string path) {
  for (;;) {
    const bool driveRoot = path.size() == 3 && path[1] == ':' && IsAbsolutePath(path);
    if (path.size() > 1 && path.back() == '/' && !driveRoot) {
      path.pop_back();
    } else if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
      path.pop_back();  // the '/' before it goes next, unless it is a root's
    } else {
      return path;
    }
  }
}

std::string NativeSeparators(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string ToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace velm
