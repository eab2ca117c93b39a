#include "mxf/mxf_file.h"

#include <algorithm>
#include <cstring>

#include "util/platform.h"

namespace velm {
namespace mxf {
namespace {
constexpr size_t kWindow = 65536;
}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    platform::Close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { platform::Close(fd_); }

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::Close() {
  return platform::Close(Release());
}

bool MxfFile::Open(const std::string& path) {
  UniqueFd fd(platform::Open(path, platform::OpenFor::kRead));
  if (fd.Get() < 0) return false;
  const platform::FileStatus st = platform::StatusOf(fd.Get());
  if (!st.isRegular) return false;
  fd_ = std::move(fd);
  size_ = st.size;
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
      const int64_t got =
          platform::ReadAt(fd_.Get(), window_.data() + filled, kWindow - filled, offset + filled);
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
    const int64_t got = platform::ReadAt(fd_.Get(), dst + done, n - done, offset + done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace mxf
}  // namespace velm
