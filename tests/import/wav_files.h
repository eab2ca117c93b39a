// Tiny WAV/AIFF writers and a WAV reader for the import tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// 16-bit PCM WAV with interleaved samples.
bool WriteWav16(const std::string& path, int channels, int sampleRate,
                const std::vector<int16_t>& samples);
// 16-bit big-endian AIFF with interleaved samples.
bool WriteAiff16(const std::string& path, int channels, int sampleRate,
                 const std::vector<int16_t>& samples);

struct WavData {
  int channels = 0, sampleRate = 0, bits = 0;
  std::vector<uint8_t> data;  // the "data" chunk
};
bool ReadWav(const std::string& path, WavData& out);

}  // namespace testsupport
