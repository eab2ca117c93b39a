// Names of archive entries as the archive readers accept them.
#pragma once

#include <string>

namespace velm {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& text);

// True when a path inside an archive stays inside it: relative, '/'-separated,
// without "." or ".." components, empty components, backslashes, drive
// letters or control characters, and valid UTF-8.
bool IsSafeEntryPath(const std::string& path);

}  // namespace velm
