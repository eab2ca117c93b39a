// Linux's fast paths: copies inside the kernel, preallocation, write-back of
// chosen ranges and files without a name. VELM_PORTABLE_PLATFORM builds
// platform_portable.cpp instead, as on macOS.
#if defined(__linux__) && !defined(VELM_PORTABLE_PLATFORM)

#include "util/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace velm {
namespace platform {

const char* Implementation() { return "linux"; }

bool HasKernelCopy() { return true; }

bool Preallocate(int fd, uint64_t size) {
  return ::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0;
}

int64_t CopyInKernel(int in, uint64_t* offset, int out, size_t n) {
  loff_t from = static_cast<loff_t>(*offset);
  const ssize_t copied = ::copy_file_range(in, &from, out, nullptr, n, 0);
  if (copied > 0) *offset += static_cast<uint64_t>(copied);
  return copied;
}

void StartWriteBack(int fd, uint64_t offset, uint64_t n) {
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

int OpenAnonymousTemporary(const std::string& folder) {
  for (const std::string& dir : {folder, TemporaryFolder()}) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/.velm-spill-XXXXXX";
    fd = ::mkostemp(&name[0], O_CLOEXEC);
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
