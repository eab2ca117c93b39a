// File permissions and other programs' hold on a file, where the systems
// differ: a test states what it needs and learns whether it can have it.
#pragma once

#include <string>

namespace testsupport {

// Holds a file open as a player or editor does on Windows: others may read
// it but not delete, move or replace it. On POSIX an open file never stands
// in the way of a rename, so nothing is held there (held() is false).
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// Makes a file read-only (or writable again); false where it cannot.
bool SetReadOnly(const std::string& path, bool readOnly);

// Takes write permission on a folder away (or gives it back); false where
// folders have no such permission (Windows ignores a folder's read-only
// attribute).
bool SetFolderWritable(const std::string& path, bool writable);

// What a name is, without following a link: "regular", "folder", "link",
// "other" (a device, a pipe) or "missing".
std::string KindOf(const std::string& path);

// A file's permission bits (0600 and the like); -1 where files have none
// (Windows: what the folder's access list allows).
int PermissionBits(const std::string& path);

// Makes a symbolic link; false where links cannot be made (Windows without
// the privilege to create them).
bool MakeSymbolicLink(const std::string& target, const std::string& link);

}  // namespace testsupport
