// Streaming sample-rate conversion of interleaved float frames through
// libsoxr at its very-high-quality setting (the one `sox rate -v` uses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <soxr.h>

namespace velm {

class Resampler {
 public:
  // error is set (and Ok() false) when libsoxr refuses the rates.
  Resampler(double inRate, double outRate, int32_t channels, std::string& error);

  bool Ok() const { return handle_ != nullptr; }

  // Feeds up to inFrames frames (null with 0 flushes at the end), setting
  // used to how many were taken, and writes up to outCapacity frames to out;
  // returns the frames written, or -1 on error.
  int64_t Process(const float* in, size_t inFrames, size_t& used, float* out, size_t outCapacity);

 private:
  struct Closer {
    void operator()(soxr_t s) const noexcept {
      if (s) soxr_delete(s);
    }
  };
  std::unique_ptr<soxr, Closer> handle_;
};

}  // namespace velm
