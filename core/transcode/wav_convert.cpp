#include "transcode/wav_convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "transcode/new_file.h"
#include "transcode/resampler.h"

namespace velm {

namespace {

constexpr size_t kBlockFrames = 16384;

// Writes blocks of frames to the new file and reports progress.
class WavSink {
 public:
  WavSink(SNDFILE* out, int32_t channels, SampleEncoding encoding, uint64_t expectedFrames,
          const TranscodeProgress& progress)
      : out_(out),
        channels_(channels),
        encoding_(encoding),
        frameBytes_(static_cast<uint64_t>(channels) * (EncodingBits(encoding) / 8)),
        total_(expectedFrames * frameBytes_),
        progress_(progress) {}

  // Integer frames, left-justified 32-bit as libsndfile reads them.
  bool WriteInt(const int* frames, size_t count) {
    if (sf_writef_int(out_, frames, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
      return false;
    return Advance(count);
  }

  // Float frames (full scale ±1): float encodings keep them, integer ones
  // get them rounded to their depth. The scale is 2^(bits-1), the one
  // libsndfile reads integers with, so integer samples pass unchanged.
  bool WriteFloat(const float* frames, size_t count) {
    if (EncodingIsFloat(encoding_)) {
      if (sf_writef_float(out_, frames, static_cast<sf_count_t>(count)) !=
          static_cast<sf_count_t>(count))
        return false;
      return Advance(count);
    }
    const int bits = EncodingBits(encoding_);
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = scale - 1;
    const int shift = 32 - bits;
    ints_.resize(count * channels_);
    for (size_t i = 0; i < ints_.size(); ++i) {
      const double v = std::clamp(std::nearbyint(frames[i] * scale), -scale, top);
      ints_[i] = static_cast<int>(static_cast<int64_t>(v) * (int64_t{1} << shift));
    }
    return WriteInt(ints_.data(), count);
  }

  uint64_t frames() const { return frames_; }

 private:
  bool Advance(size_t count) {
    frames_ += count;
    if (progress_) {
      const uint64_t done = frames_ * frameBytes_;
      progress_(done, std::max(done, total_));
    }
    return true;
  }

  SNDFILE* out_;
  int32_t channels_;
  SampleEncoding encoding_;
  uint64_t frameBytes_;
  uint64_t total_;
  const TranscodeProgress& progress_;
  uint64_t frames_ = 0;
  std::vector<int> ints_;
};

bool CopyInts(SNDFILE* in, int32_t channels, int64_t frames, WavSink& sink) {
  std::vector<int> block(kBlockFrames * channels);
  while (frames != 0) {
    const sf_count_t want = frames < 0 ? kBlockFrames : std::min<int64_t>(frames, kBlockFrames);
    const sf_count_t got = sf_readf_int(in, block.data(), want);
    if (got <= 0) break;
    if (!sink.WriteInt(block.data(), static_cast<size_t>(got))) return false;
    if (frames > 0) frames -= got;
  }
  return true;
}

bool CopyFloats(SNDFILE* in, int32_t channels, int64_t frames, WavSink& sink) {
  std::vector<float> block(kBlockFrames * channels);
  while (frames != 0) {
    const sf_count_t want = frames < 0 ? kBlockFrames : std::min<int64_t>(frames, kBlockFrames);
    const sf_count_t got = sf_readf_float(in, block.data(), want);
    if (got <= 0) break;
    if (!sink.WriteFloat(block.data(), static_cast<size_t>(got))) return false;
    if (frames > 0) frames -= got;
  }
  return true;
}

bool Resample(SNDFILE* in, int32_t channels, Resampler& rs, size_t outCapacity, WavSink& sink,
              std::string& error) {
  std::vector<float> block(kBlockFrames * channels);
  std::vector<float> out(outCapacity * channels);
  for (bool ended = false; !ended;) {
    const sf_count_t got = sf_readf_float(in, block.data(), kBlockFrames);
    ended = got <= 0;
    const float* feed = ended ? nullptr : block.data();
    size_t left = ended ? 0 : static_cast<size_t>(got);
    // Feed the block until soxr has taken all of it; at the end, drain it.
    for (;;) {
      size_t used = 0;
      const int64_t made = rs.Process(feed, left, used, out.data(), outCapacity);
      if (made < 0) {
        error = "resampling failed";
        return false;
      }
      if (made > 0 && !sink.WriteFloat(out.data(), static_cast<size_t>(made))) return false;
      left -= used;
      if (feed) feed += used * channels;
      if (ended ? made == 0 : left == 0) break;
    }
  }
  return true;
}

}  // namespace

bool ConvertToWav(const ConvertRequest& request, ConvertResult& result, std::string& error) {
  result = ConvertResult();
  if (!ReadSourceFormat(request.source, result.source, error)) return false;
  const SourceFormat& src = result.source;
  SF_INFO info;
  SndfilePtr in = OpenForReading(request.source, info, error);
  if (!in) return false;

  const int32_t rate = request.targetRate > 0 ? request.targetRate : src.sampleRate;
  const bool resample = rate != src.sampleRate;
  if (resample && (request.startFrame != 0 || request.frameCount >= 0)) {
    error = "a range can only be taken at the source's own rate";
    return false;
  }
  int64_t frames = request.frameCount;
  if (request.startFrame > 0) {
    if (sf_seek(in.get(), request.startFrame, SEEK_SET) < 0) {
      error = "cannot seek to frame " + std::to_string(request.startFrame);
      return false;
    }
  }
  const double ratio = static_cast<double>(rate) / src.sampleRate;
  const int64_t available = std::max<int64_t>(src.frames - request.startFrame, 0);
  const int64_t expected =
      resample ? static_cast<int64_t>(std::ceil(src.frames * ratio))
               : (frames >= 0 ? std::min(frames, available) : available);

  result.sampleRate = rate;
  result.channels = src.channels;
  result.encoding = src.encoding;
  // A part of a file always carries where it starts, so that it can be spotted
  // back to its place in the original.
  const bool ranged = request.startFrame > 0 || request.frameCount >= 0;
  result.hasTimeReference = src.hasTimeReference || ranged;
  if (result.hasTimeReference) {
    const double rescaled = std::nearbyint(static_cast<double>(src.timeReference) * ratio);
    result.timeReference = static_cast<uint64_t>(rescaled) + static_cast<uint64_t>(request.startFrame);
  }

  NewFile file(request.target);
  const uint64_t frameBytes = static_cast<uint64_t>(src.channels) * (EncodingBits(src.encoding) / 8);
  SndfilePtr out = OpenWavForWriting(file.temporaryPath(), rate, src.channels, src.encoding,
                                     static_cast<uint64_t>(expected) * frameBytes,
                                     result.hasTimeReference, result.timeReference, error);
  if (!out) return false;
  WavSink sink(out.get(), src.channels, src.encoding, static_cast<uint64_t>(expected),
               request.progress);

  bool ok;
  if (resample) {
    Resampler rs(src.sampleRate, rate, src.channels, error);
    if (!rs.Ok()) return false;
    const size_t outCapacity = static_cast<size_t>(std::ceil(kBlockFrames * ratio)) + 64;
    ok = Resample(in.get(), src.channels, rs, outCapacity, sink, error);
  } else if (!src.lossy && !EncodingIsFloat(src.encoding)) {
    ok = CopyInts(in.get(), src.channels, frames, sink);
  } else {
    ok = CopyFloats(in.get(), src.channels, frames, sink);
  }
  if (!ok) {
    if (error.empty()) error = "could not write " + request.target;
    return false;
  }
  result.frames = static_cast<int64_t>(sink.frames());
  if (sf_error(out.get()) != SF_ERR_NO_ERROR) {
    error = std::string("could not write ") + request.target + ": " + sf_strerror(out.get());
    return false;
  }
  out.reset();  // closing writes the final header sizes
  return file.Commit(error);
}

}  // namespace velm
