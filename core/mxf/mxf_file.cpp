#include "mxf/mxf_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {
namespace mxf {
namespace {
constexpr size_t kWindow = 65536;
}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  return ::close(Release()) == 0;
}

bool MxfFile::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = std::move(fd);
  size_ = static_cast<uint64_t>(st.st_size);
  window_.clear();
  return true;
}

size_t MxfFile::ReadAt(uint64_t offset, void* out, size_t n) {
  if (n == 0 || offset >= size_) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  uint8_t* dst = static_cast<uint8_t*>(out);
  if (n > kWindow / 4) return ReadDirect(offset, out, n);
  if (window_.empty() || offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
    window_.resize(kWindow);
    size_t filled = 0;
    while (filled < kWindow) {
      const ssize_t got = ::pread(fd_.Get(), window_.data() + filled, kWindow - filled,
                                  static_cast<off_t>(offset + filled));
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    window_.resize(filled);
    windowStart_ = offset;
  }
  const size_t at = static_cast<size_t>(offset - windowStart_);
  const size_t have = std::min(n, window_.size() - at);
  std::memcpy(dst, window_.data() + at, have);
  return have;
}

size_t MxfFile::ReadDirect(uint64_t offset, void* out, size_t n) {
  if (n == 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_.Get(), dst + done, n - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace mxf
}  // namespace velm
