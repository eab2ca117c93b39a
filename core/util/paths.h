// Path text operations. Both '/' and '\' are separators, because paths inside
// imported files may come from Windows.
#pragma once

#include <string>

namespace velm {

std::string DirName(const std::string& path);
std::string FileName(const std::string& path);
std::string FileStem(const std::string& path);
std::string LowerExtension(const std::string& path);
std::string JoinPath(const std::string& base, const std::string& name);
bool IsAbsolutePath(const std::string& path);
// path without trailing "/" and "/." ("/a/b/." is "/a/b"), but a root keeps
// its separator: "/" and "C:/" ("C:" alone is the drive's working folder).
std::string WithoutTrailingSeparators(std::string path);
std::string NativeSeparators(std::string path);
std::string ToLower(std::string text);

}  // namespace velm
