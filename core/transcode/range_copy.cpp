#include "transcode/range_copy.h"

#include <algorithm>
#include <vector>

#include "transcode/new_file.h"
#include "transcode/sound_file.h"
#include "transcode/wav_convert.h"
#include "transcode/wav_layout.h"
#include "util/file_copy.h"
#include "util/files.h"
#include "util/platform.h"

namespace velm {

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    platform::Close(fd);
  }
};

// Copies length bytes of in from offset to the current end of out, telling
// the progress of the whole file (done bytes before the copy, total).
bool CopyBytes(int in, uint64_t offset, int out, uint64_t length, uint64_t done, uint64_t total,
               const TranscodeProgress& progress) {
  FileCopier copier;
  if (progress) copier.progress = [&](uint64_t copied) { progress(done + copied, total); };
  return copier.Append(in, offset, length, out) == length;
}

bool CopyWavBytes(const std::string& source, const WavLayout& layout, const std::string& target,
                  int64_t startFrame, int64_t frameCount, const TranscodeProgress& progress,
                  RangeCopyResult& result, std::string& error) {
  const uint64_t align = static_cast<uint64_t>(layout.blockAlign);
  const int64_t available = static_cast<int64_t>(layout.dataSize / align);
  const int64_t start = std::clamp<int64_t>(startFrame, 0, available);
  const int64_t count = std::clamp<int64_t>(frameCount, 0, available - start);
  const uint64_t bytes = static_cast<uint64_t>(count) * align;
  result.timeReference = (layout.hasTimeReference ? layout.timeReference : 0) +
                         static_cast<uint64_t>(start);
  const uint64_t from = layout.dataOffset + static_cast<uint64_t>(start) * align;
  const std::vector<uint8_t> header = WavHeader(layout.fmt, bytes, static_cast<uint64_t>(count),
                                                result.timeReference, from);
  const uint64_t total = header.size() + bytes + (bytes & 1);

  NewFile file(target);
  FdCloser in{platform::Open(source, platform::OpenFor::kRead)};
  FdCloser out{platform::Open(file.temporaryPath(), platform::OpenFor::kCreateNew)};
  const uint8_t pad = 0;
  bool ok = in.fd >= 0 && out.fd >= 0 && WriteAll(out.fd, header.data(), header.size()) &&
            CopyBytes(in.fd, from, out.fd, bytes, header.size(), total, progress) &&
            (!(bytes & 1) || WriteAll(out.fd, &pad, 1));
  if (out.fd >= 0) ok = platform::Close(out.fd) && ok;
  out.fd = -1;
  if (!ok) {
    error = "could not copy " + source + " to " + target;
    return false;
  }
  result.sampleRate = layout.sampleRate;
  result.channels = layout.channels;
  result.bits = layout.fmt.size() >= 16 ? (layout.fmt[14] | (layout.fmt[15] << 8)) : 0;
  result.frames = count;
  result.bytes = total;
  return file.Commit(error);
}

}  // namespace

bool CopyPcmRange(const std::string& source, const std::string& target, int64_t startFrame,
                  int64_t frameCount, const TranscodeProgress& progress, RangeCopyResult& result,
                  std::string& error) {
  result = RangeCopyResult();
  SourceFormat format;
  if (!ReadSourceFormat(source, format, error)) return false;
  if (!format.pcmWavOrAiff) {
    error = source + " is not a PCM WAV or AIFF file";
    return false;
  }
  WavLayout layout;
  if (ReadWavLayout(source, layout))
    return CopyWavBytes(source, layout, target, startFrame, frameCount, progress, result, error);

  // AIFF: big-endian samples, rewritten through libsndfile (exact for
  // integer and float samples alike).
  ConvertRequest request;
  request.source = source;
  request.target = target;
  request.startFrame = std::clamp<int64_t>(startFrame, 0, format.frames);
  request.frameCount = std::clamp<int64_t>(frameCount, 0, format.frames - request.startFrame);
  request.progress = progress;
  ConvertResult converted;
  if (!ConvertToWav(request, converted, error)) return false;
  result.sampleRate = converted.sampleRate;
  result.channels = converted.channels;
  result.bits = EncodingBits(converted.encoding);
  result.frames = converted.frames;
  result.timeReference = converted.timeReference;
  result.bytes = static_cast<uint64_t>(std::max<int64_t>(FileSize(target), 0));
  return true;
}

}  // namespace velm
