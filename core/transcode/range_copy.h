// Consolidation: a range of sample frames of a PCM WAV or AIFF file copied
// sample for sample into a new WAV file whose bext time reference is the
// source's plus the range start. WAV data is copied byte for byte (inside
// the kernel where it can), AIFF data is rewritten little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "transcode/progress.h"

namespace velm {

struct RangeCopyResult {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bits = 0;
  int64_t frames = 0;
  uint64_t timeReference = 0;
  uint64_t bytes = 0;  // size of the new file
};

// Copies frames [startFrame, startFrame + frameCount) (cut to the file) of
// source to target, which must not exist. False with error set on failure;
// nothing is left at target then.
bool CopyPcmRange(const std::string& source, const std::string& target, int64_t startFrame,
                  int64_t frameCount, const TranscodeProgress& progress, RangeCopyResult& result,
                  std::string& error);

}  // namespace velm
