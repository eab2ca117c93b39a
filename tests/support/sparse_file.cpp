#include "support/sparse_file.h"

#include "util/files.h"
#include "util/platform.h"

namespace testsupport {

namespace platform = velm::platform;

bool GrowFile(const std::string& path, uint64_t size) {
  if (!velm::FileExists(path)) {
    const int fd = platform::Open(path, platform::OpenFor::kCreateNew);
    if (fd < 0 || !platform::Close(fd)) return false;
  }
  const int64_t now = velm::FileSize(path);
  if (now < 0) return false;
  if (static_cast<uint64_t>(now) >= size) return true;
  const int fd = platform::Open(path, platform::OpenFor::kReadWrite);
  if (fd < 0) return false;
  const char zero = 0;
  const bool written = platform::WriteAt(fd, &zero, 1, size - 1) == 1;
  return platform::Close(fd) && written;
}

}  // namespace testsupport
