#if !defined(_WIN32)

#include "support/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

HeldOpen::HeldOpen(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  held_ = fd_ >= 0;
}

HeldOpen::~HeldOpen() {
  if (fd_ >= 0) ::close(fd_);
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  return ::chmod(path.c_str(), readOnly ? 0444 : 0644) == 0;
}

bool SetFolderWritable(const std::string& path, bool writable) {
  return ::chmod(path.c_str(), writable ? 0755 : 0555) == 0;
}

std::string KindOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISREG(st.st_mode)) return "regular";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISLNK(st.st_mode)) return "link";
  return "other";
}

int PermissionBits(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace testsupport

#endif
