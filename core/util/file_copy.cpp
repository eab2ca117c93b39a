#include "util/file_copy.h"

#include "util/files.h"
#include "util/platform.h"

#include <algorithm>

namespace velm {

namespace {

// The page cache builds large folios only where the target offset is aligned
// to their size, and the kernel copies through a pipe in 64 KiB pieces: a
// first call up to a 64 KiB boundary of the target keeps every later piece
// on one (a copy starting off it was a third slower to copy and to flush).
//
// A range whose source and target offsets fall at different places in their
// pages (a 459-byte MXF header against a 44-byte WAV header) still takes about
// a third longer to write back than cp: callers that choose the layout of
// what they write line the two up, others start the write-back as they go
// (startWriteBack). Copying such a range through a buffer
// instead was no faster for large files (1.7 to 2x cp for 2 GiB, the kernel
// copy 1.4x) and takes the CPU an audio application needs.
constexpr uint64_t kFolioAlignment = 65536;
constexpr size_t kBufferSize = size_t{1} << 20;
// At most this much per kernel call: progress is told between calls, and the
// kernel caps one call near 2 GiB anyway.
constexpr uint64_t kKernelPiece = uint64_t{256} << 20;
// With write-back started as it goes, pieces of this size. A copy whose
// offsets are shifted within the page leaves small folios that take a third
// longer to write back than cp's (2 GiB of MXF payload into a WAV file:
// 2.4-2.5 s until synced against cp's 1.9-2.0 s); writing each 64 MiB back
// while the next is copied brought it to 1.8-2.2 s.
constexpr uint64_t kWriteBackPiece = uint64_t{64} << 20;

}  // namespace

void FileCopier::FreeAligned::operator()(uint8_t* p) const noexcept { platform::FreeAligned(p); }

uint64_t FileCopier::Append(int in, uint64_t offset, uint64_t length, int out) {
  uint64_t done = 0;
  writeFailed_ = false;
  const int64_t at = platform::Position(out);
  uint64_t head =
      at < 0 ? 0 : (kFolioAlignment - static_cast<uint64_t>(at) % kFolioAlignment) % kFolioAlignment;
  while (at >= 0 && done < length) {
    uint64_t from = offset + done;
    const uint64_t piece = startWriteBack ? kWriteBackPiece : kKernelPiece;
    const uint64_t want = std::min(length - done, head > 0 ? head : piece);
    const int64_t n = platform::CopyInKernel(in, &from, out, static_cast<size_t>(want));
    // End of the source, or not here (another file system, another
    // platform): the buffer.
    if (n <= 0) break;
    head -= std::min(head, static_cast<uint64_t>(n));
    done += static_cast<uint64_t>(n);
    if (startWriteBack) StartWriteBack(out, static_cast<uint64_t>(at) + done);
    copied_ += static_cast<uint64_t>(n);
    inKernel_ += static_cast<uint64_t>(n);
    if (progress) progress(copied_);
  }
  if (done < length) done += ThroughBuffer(in, offset + done, length - done, out);
  return done;
}

void FileCopier::StartWriteBack(int out, uint64_t end) {
  if (writeBackFrom_ > end) writeBackFrom_ = end;  // another target, or one rewound
  if (end - writeBackFrom_ < kWriteBackPiece) return;
  platform::StartWriteBack(out, writeBackFrom_, end - writeBackFrom_);
  writeBackFrom_ = end;
}

uint64_t FileCopier::ThroughBuffer(int in, uint64_t offset, uint64_t length, int out) {
  if (!buffer_) {
    buffer_.reset(static_cast<uint8_t*>(platform::AllocateAligned(4096, kBufferSize)));
    if (!buffer_) return 0;
  }
  // The first piece ends the target on a buffer boundary, so that every later
  // write fills whole folios.
  const int64_t at = platform::Position(out);
  uint64_t piece = at >= 0 ? kBufferSize - static_cast<uint64_t>(at) % kBufferSize : kBufferSize;
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, piece));
    piece = kBufferSize;
    size_t got = 0;
    while (got < want) {
      const int64_t n = platform::ReadAt(in, buffer_.get() + got, want - got, offset + done + got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == 0) break;
    if (!WriteAll(out, buffer_.get(), got)) {
      writeFailed_ = true;
      break;
    }
    done += got;
    copied_ += got;
    if (progress) progress(copied_);
    if (got < want) break;
  }
  return done;
}

}  // namespace velm
