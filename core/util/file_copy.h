// Copies a byte range of one open file to the end of another inside the
// kernel where the platform can (Linux), through one aligned buffer where
// it cannot (another file system, an old kernel, another system).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace velm {

// The buffer of the copies that cannot go through the kernel is allocated on
// first use and kept for the next copy (frame-wrapped media copy many small
// pieces).
class FileCopier {
 public:
  // Told the bytes copied so far by this copier, after each piece; may be empty.
  std::function<void(uint64_t copied)> progress;
  // Starts writing each piece back to the disk as soon as it is copied, so
  // that the disk works while the copy goes on instead of after it.
  bool startWriteBack = false;

  // Appends length bytes of in, from offset, at out's current position (the
  // position moves on past them). Returns the bytes copied: fewer than length
  // only when in ends early or a read or a write fails.
  uint64_t Append(int in, uint64_t offset, uint64_t length, int out);

  uint64_t copied() const { return copied_; }
  uint64_t copiedInKernel() const { return inKernel_; }
  // Whether the last short copy stopped at a failed write (else at the source).
  bool writeFailed() const { return writeFailed_; }

 private:
  struct FreeAligned {
    void operator()(uint8_t* p) const noexcept;
  };
  uint64_t ThroughBuffer(int in, uint64_t offset, uint64_t length, int out);
  // Starts writing back what was copied before end, once enough has gathered
  // (frame-wrapped media append many small pieces).
  void StartWriteBack(int out, uint64_t end);

  std::unique_ptr<uint8_t, FreeAligned> buffer_;
  uint64_t copied_ = 0;
  uint64_t inKernel_ = 0;
  bool writeFailed_ = false;
  uint64_t writeBackFrom_ = 0;
};

}  // namespace velm
