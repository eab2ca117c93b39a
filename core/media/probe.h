// Reads the header of an audio file (WAV, RF64, AIFF, AIFC, FLAC) for its
// length, sample rate and channel count, without decoding it.
#pragma once

#include <cstdint>
#include <string>

namespace velm {

struct MediaInfo {
  double lengthSeconds = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
};

// True when all three fields were read; otherwise the record may hold partial
// values and must not be used.
bool ProbeAudioFile(const std::string& path, MediaInfo& out);

}  // namespace velm
