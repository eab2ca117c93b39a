#include "transcode/resampler.h"

namespace velm {

Resampler::Resampler(double inRate, double outRate, int32_t channels, std::string& error) {
  soxr_error_t e = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  handle_.reset(soxr_create(inRate, outRate, static_cast<unsigned>(channels), &e, &io, &quality,
                            nullptr));
  if (e || !handle_) {
    error = std::string("resampler: ") + (e ? e : "could not be created");
    handle_.reset();
  }
}

int64_t Resampler::Process(const float* in, size_t inFrames, size_t& used, float* out,
                           size_t outCapacity) {
  used = 0;
  size_t made = 0;
  soxr_error_t e = soxr_process(handle_.get(), in, inFrames, &used, out, outCapacity, &made);
  if (e) return -1;
  return static_cast<int64_t>(made);
}

}  // namespace velm
