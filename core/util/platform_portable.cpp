// What Linux does in the kernel, done with POSIX calls only: the shape of
// macOS, and of Linux built with VELM_PORTABLE_PLATFORM. Copies go through
// the caller's buffer; nothing is written back early.
#if !defined(_WIN32) && (!defined(__linux__) || defined(VELM_PORTABLE_PLATFORM))

#include "util/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace velm {
namespace platform {

const char* Implementation() { return "posix"; }

bool HasKernelCopy() { return false; }

bool Preallocate(int fd, uint64_t size) {
#if defined(__APPLE__)
  // No posix_fallocate; the writes allocate as they go.
  (void)fd;
  (void)size;
  return false;
#else
  return ::posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0;
#endif
}

int64_t CopyInKernel(int, uint64_t*, int, size_t) {
  errno = ENOSYS;
  return -1;
}

void StartWriteBack(int, uint64_t, uint64_t) {}

int OpenAnonymousTemporary(const std::string& folder) {
  for (const std::string& dir : {folder, TemporaryFolder()}) {
    std::string name;
    const int fd = CreateUniqueFile(dir, ".velm-spill-", name);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return fd;
    }
  }
  return -1;
}

}  // namespace platform
}  // namespace velm

#endif
