// Conversion of any file libsndfile decodes into a WAV file at a given
// sample rate: integer PCM at the same rate is copied sample for sample,
// other rates are resampled through libsoxr, lossy codecs become 24-bit.
#pragma once

#include <cstdint>
#include <string>

#include "transcode/progress.h"
#include "transcode/sound_file.h"

namespace velm {

struct ConvertRequest {
  std::string source;
  std::string target;         // must not exist; written through target + ".part"
  int32_t targetRate = 0;     // 0 keeps the source's rate
  int64_t startFrame = 0;     // first source frame (only when the rate is kept)
  int64_t frameCount = -1;    // frames to take from startFrame; -1 to the end
  TranscodeProgress progress;  // may be empty
};

struct ConvertResult {
  SourceFormat source;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  SampleEncoding encoding = SampleEncoding::kPcm24;
  int64_t frames = 0;
  bool hasTimeReference = false;
  uint64_t timeReference = 0;  // at sampleRate, start frame included
};

// True when the WAV file is complete at request.target.
bool ConvertToWav(const ConvertRequest& request, ConvertResult& result, std::string& error);

}  // namespace velm
