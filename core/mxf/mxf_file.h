// A read-only MXF file opened by descriptor, with positioned reads through a
// small window so that walking many small KLV headers costs few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm {
namespace mxf {

// Owns a file descriptor of the platform layer.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int Get() const { return fd_; }
  int Release();
  bool Close();  // false when closing reports an error (a lost write)

 private:
  int fd_ = -1;
};

class MxfFile {
 public:
  bool Open(const std::string& path);
  uint64_t Size() const { return size_; }
  int Fd() const { return fd_.Get(); }
  // Reads up to n bytes at offset; returns how many were read (fewer only at
  // the end of the file or on an error).
  size_t ReadAt(uint64_t offset, void* out, size_t n);
  // The same without the window: for bulk reads of essence.
  size_t ReadDirect(uint64_t offset, void* out, size_t n);

 private:
  UniqueFd fd_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
};

}  // namespace mxf
}  // namespace velm
