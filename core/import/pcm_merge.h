// Merging channels of several PCM files (WAV, AIFF, AIFC) into one
// interleaved WAV file, streamed in blocks so memory use stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/files.h"

namespace velm {
namespace aafimport {

// One open source file during a merge.
struct PcmFile {
  FilePtr file;
  uint64_t dataOffset = 0;
  uint64_t frames = 0;
  int channels = 0;
  int bits = 0;
  int sampleRate = 0;
  bool isFloat = false;
  bool bigEndian = false;
};

// Opens a PCM file of 16, 24 or 32 bits and finds its format and sample data.
bool OpenPcmFile(const std::string& path, PcmFile& out);

// One output channel: which open file and which of its channels.
struct MergeChannel {
  int file = 0;
  int channel = 0;
};

// Writes a WAV file whose channel c is channels[c] of the given files; frames
// is the output length, shorter inputs end in silence. False (and no file at
// path) when anything fails.
bool WriteMergedWav(std::vector<PcmFile>& files,
                    const std::vector<MergeChannel>& channels, uint64_t frames,
                    const std::string& path);

// Frames per block while merging.
constexpr uint64_t kMergeBlockFrames = 16384;

}  // namespace aafimport
}  // namespace velm
