#include "mxf/mxf_unwrap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mxf/klv.h"
#include "util/file_copy.h"
#include "util/files.h"
#include "util/pending_file.h"
#include "util/platform.h"

namespace velm {
namespace mxf {
namespace {

constexpr size_t kCopyBuffer = 1 << 20;
constexpr uint64_t kAes3Header = 4;
constexpr uint64_t kAes3SampleBytes = 32;  // 8 subframes of 4 bytes

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void MakeWavHeader(uint32_t channels, uint32_t sampleRate, uint32_t bits, uint64_t dataBytes,
                   uint8_t out[44]) {
  const uint32_t frame = channels * (bits / 8);
  std::memcpy(out, "RIFF", 4);
  PutLe(out + 4, static_cast<uint32_t>(std::min<uint64_t>(dataBytes + 36, 0xFFFFFFFFu)), 4);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  PutLe(out + 16, 16, 4);
  PutLe(out + 20, 1, 2);
  PutLe(out + 22, channels, 2);
  PutLe(out + 24, sampleRate, 4);
  PutLe(out + 28, sampleRate * frame, 4);
  PutLe(out + 32, frame, 2);
  PutLe(out + 34, bits, 2);
  std::memcpy(out + 36, "data", 4);
  PutLe(out + 40, static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu)), 4);
}

// Calls onElement(offset, length) for each essence element of the sound
// track, in file order. False when the walk stopped at something that is not
// KLV (damage) or the file ended inside a value; both set truncated_.
template <typename F>
bool MxfAudioUnwrapper::WalkSoundElements(F&& onElement) {
  uint64_t pos = info_.headerOffset;
  uint32_t track = info_.trackNumber;
  const uint64_t size = file_.Size();
  while (pos < size) {
    Klv klv;
    if (!ReadKlv(file_, pos, klv) || klv.valueOffset > size) {
      truncated_ = true;
      return false;
    }
    if (IsEncryptedTriplet(klv.key)) {
      info_.problem = MxfProblem::kEncrypted;
      return false;
    }
    const bool cut = klv.length > size - klv.valueOffset;
    const uint64_t length = cut ? size - klv.valueOffset : klv.length;
    if (IsEssenceElement(klv.key) && (klv.key[12] == 0x16 || klv.key[12] == 0x06)) {
      const uint32_t number = Be32(&klv.key[12]);
      if (track == 0) track = number;  // no track number in the header: the first sound
      if (number == track && !onElement(klv.valueOffset, length)) return false;
    }
    if (cut) {
      truncated_ = true;
      return false;
    }
    pos = klv.valueOffset + klv.length;
  }
  return true;
}

uint64_t MxfAudioUnwrapper::ElementDataBytes(uint64_t length) const {
  if (info_.coding == SoundCoding::kPcm) return length;
  return length < kAes3Header ? 0 : (length - kAes3Header) / kAes3SampleBytes * info_.blockAlign;
}

bool MxfAudioUnwrapper::Open(const std::string& path) {
  info_ = MxfAudioInfo();
  dataBytes_ = 0;
  truncated_ = false;
  if (!file_.Open(path)) {
    info_.problem = MxfProblem::kNotMxf;
    return false;
  }
  if (!ReadMxfHeader(file_, info_)) return false;
  uint64_t total = 0;
  bool any = false;
  WalkSoundElements([&](uint64_t, uint64_t length) {
    total += ElementDataBytes(length);
    any = true;
    return true;
  });
  if (info_.problem != MxfProblem::kNone) return false;
  if (!any) {
    info_.problem = truncated_ ? MxfProblem::kDamaged : MxfProblem::kNoAudio;
    return false;
  }
  dataBytes_ = total - total % info_.blockAlign;
  return true;
}

bool MxfAudioUnwrapper::WriteWav(const std::string& outPath, std::string& error) {
  kernelCopied_ = 0;
  if (info_.problem != MxfProblem::kNone || info_.blockAlign == 0) {
    error = ProblemText(info_.problem);
    return false;
  }
  // Removed on every way out but a successful commit.
  PendingFile pending(outPath, ".part");
  platform::Remove(pending.temporaryPath());  // left by an interrupted run
  UniqueFd out(platform::Open(pending.temporaryPath(), platform::OpenFor::kCreateNew));
  if (out.Get() < 0) {
    error = "cannot create " + pending.temporaryPath() + ": " + platform::ErrorText(errno);
    return false;
  }
  auto failWith = [&](const std::string& why) {
    error = why;
    return false;
  };
  uint8_t header[44];
  MakeWavHeader(info_.channels, info_.sampleRate, info_.bits, dataBytes_, header);
  if (!WriteAll(out.Get(), header, sizeof header)) return failWith("write failed");

  std::vector<uint8_t> buffer;
  uint64_t left = dataBytes_;
  bool ioError = false;
  const bool subframes = info_.coding == SoundCoding::kAes3Subframes;
  const uint32_t bytesPerSample = info_.bits / 8;

  FileCopier copier;
  copier.startWriteBack = true;
  auto copyPcm = [&](uint64_t offset, uint64_t length) {
    length = std::min(length, left);
    left -= length;
    if (copier.Append(file_.Fd(), offset, length, out.Get()) != length) {
      ioError = true;
      return false;
    }
    kernelCopied_ = copier.copiedInKernel();
    return left > 0;
  };

  // 32-bit little-endian subframes: bits 4-27 hold the 24-bit sample.
  auto convertAes3 = [&](uint64_t offset, uint64_t length) {
    if (length < kAes3Header) return true;
    uint64_t samples = (length - kAes3Header) / kAes3SampleBytes;
    offset += kAes3Header;
    const size_t perRead = kCopyBuffer / kAes3SampleBytes;
    if (buffer.empty()) buffer.resize(kCopyBuffer + perRead * info_.blockAlign);
    uint8_t* pcm = buffer.data() + kCopyBuffer;
    while (samples > 0 && left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(
          {samples, perRead, left / info_.blockAlign}));
      if (n == 0) break;
      if (file_.ReadDirect(offset, buffer.data(), n * kAes3SampleBytes) != n * kAes3SampleBytes) {
        ioError = true;
        return false;
      }
      uint8_t* o = pcm;
      for (size_t s = 0; s < n; ++s) {
        const uint8_t* word = buffer.data() + s * kAes3SampleBytes;
        for (uint32_t c = 0; c < info_.channels; ++c, word += 4) {
          const uint32_t v = (static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                              static_cast<uint32_t>(word[2]) << 16 |
                              static_cast<uint32_t>(word[3]) << 24) >> 4;
          PutLe(o, bytesPerSample == 2 ? (v >> 8) : v, static_cast<int>(bytesPerSample));
          o += bytesPerSample;
        }
      }
      const size_t bytes = n * info_.blockAlign;
      if (!WriteAll(out.Get(), pcm, bytes)) {
        ioError = true;
        return false;
      }
      left -= bytes;
      samples -= n;
      offset += n * kAes3SampleBytes;
    }
    return left > 0;
  };

  WalkSoundElements([&](uint64_t offset, uint64_t length) {
    return subframes ? convertAes3(offset, length) : copyPcm(offset, length);
  });
  if (ioError) return failWith("read or write failed");
  if (left != 0) return failWith("the file changed while it was read");
  if (!out.Close()) return failWith("write failed");
  if (!pending.Commit()) return failWith("cannot rename to " + outPath);
  return true;
}

}  // namespace mxf
}  // namespace velm
