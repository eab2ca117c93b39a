// Shared fixtures of the media conversion tests: a scratch folder, test
// signals written through libsndfile, the outside encoders and decoders the
// tests compare against, and sample readers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_folder.h"
#include "transcode/sound_file.h"

namespace velm_test {

constexpr double kPi = 3.14159265358979323846;

struct Scratch : testsupport::TempFolder {
  Scratch() : TempFolder("velm-transcode-") {}
};

// Whether an outside encoder or decoder is installed: it runs and reports
// its version.
inline bool HaveTool(const char* name) { return testsupport::ToolWorks({name, "--version"}); }

inline bool RunTool(const std::vector<std::string>& command) {
  return testsupport::ToolWorks(command);
}

// A test signal of three tones, different per channel so that channel
// mix-ups show, all well inside every resampler's pass band.
inline std::vector<double> Signal(int rate, int channels, int64_t frames) {
  std::vector<double> s(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = 0.4 * std::sin(2 * kPi * (440.0 + 110 * c) * i / rate) +
                            0.3 * std::sin(2 * kPi * 3000.0 * i / rate + c) +
                            0.1 * std::sin(2 * kPi * 12000.0 * i / rate);
  return s;
}

// Writes the signal with libsndfile in the given format (SF_FORMAT_WAV |
// SF_FORMAT_PCM_24, ...), with a bext time reference when timeReference > 0.
inline void WriteSignal(const std::string& path, int format, int rate, int channels,
                        int64_t frames, uint64_t timeReference = 0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (timeReference > 0) {
    SF_BROADCAST_INFO bext{};
    bext.time_reference_low = static_cast<uint32_t>(timeReference);
    bext.time_reference_high = static_cast<uint32_t>(timeReference >> 32);
    sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
  }
  const std::vector<double> s = Signal(rate, channels, frames);
  sf_writef_double(f, s.data(), frames);
  sf_close(f);
}

struct Samples {
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<int> ints;       // left-justified 32-bit
  std::vector<double> values;  // full scale ±1
};

inline Samples ReadSamples(const std::string& path) {
  Samples out;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return out;
  out.rate = info.samplerate;
  out.channels = info.channels;
  out.format = info.format;
  out.ints.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_int(f, out.ints.data(), info.frames);
  sf_seek(f, 0, SEEK_SET);
  out.values.resize(out.ints.size());
  sf_readf_double(f, out.values.data(), info.frames);
  sf_close(f);
  return out;
}

// RMS of the difference of two signals over their common length, skipping
// `edge` frames at both ends (filter start-up differs between resamplers),
// in dB relative to full scale.
inline double DifferenceDb(const Samples& a, const Samples& b, int64_t edge) {
  const size_t n = std::min(a.values.size(), b.values.size());
  const size_t skip = static_cast<size_t>(edge * a.channels);
  double sum = 0;
  size_t count = 0;
  for (size_t i = skip; i + skip < n; ++i) {
    const double d = a.values[i] - b.values[i];
    sum += d * d;
    ++count;
  }
  if (count == 0) return 0;
  return 10 * std::log10(sum / count + 1e-30);
}

}  // namespace velm_test
