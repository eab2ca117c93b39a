// File permissions and other programs' hold on a file, where the systems
// differ: a test states what it needs and learns whether it can have it.
#pragma once

#include <string>

namespace testsupport {

// Holds a file open for reading as another program would (a player, an
// editor): on Windows sharing reading only, so that nobody may delete, move
// or replace it meanwhile; on POSIX an open file never stands in the way of
// a rename (the holder keeps reading the file it opened).
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
  [[maybe_unused]] void* handle_ = nullptr;  // Windows
  [[maybe_unused]] int fd_ = -1;             // POSIX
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
