// What an MXF file says about its sound essence, read from the header
// partition only: the file package (its UMID and name), the sound
// descriptor and how the essence is wrapped. Bounded reads throughout.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mxf/mxf_file.h"

namespace velm {
namespace mxf {

enum class MxfProblem {
  kNone,
  kNotMxf,      // no header partition in the first 64 KiB
  kDamaged,     // header partition or metadata unreadable
  kNoAudio,     // no sound descriptor
  kEncrypted,
  kCompressed,  // sound coding other than PCM
  kUnsupported, // PCM in a layout that is not copied (odd bits, block align)
};

// Short reason for the summary: "encrypted", "compressed audio", ...
const char* ProblemText(MxfProblem problem);

// How the sound samples are stored in the essence elements.
enum class SoundCoding {
  kPcm,           // interleaved little-endian PCM, as in a WAV data chunk
  kAes3Subframes, // 8 channels of 32-bit AES3 subframes after a 4-byte header
};

using Umid = std::array<uint8_t, 32>;

struct MxfAudioInfo {
  MxfProblem problem = MxfProblem::kNone;
  Umid packageUid{};          // file package UID (SMPTE UMID)
  bool hasPackageUid = false;
  std::string packageName;
  SoundCoding coding = SoundCoding::kPcm;
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t blockAlign = 0;    // bytes per sample frame of the PCM output
  uint32_t sampleRate = 0;    // Hz, rounded
  int64_t duration = -1;      // container duration in editRate units; -1 unknown
  uint32_t editRateNum = 0, editRateDen = 0;
  uint32_t trackNumber = 0;   // essence element's track number; 0 unknown
  uint64_t headerOffset = 0;  // of the header partition pack (after any run-in)
};

// Reads the header partition of an open file. False with info.problem set
// when the file has no usable PCM sound essence; a file of picture alone
// still gives its file package UID.
bool ReadMxfHeader(MxfFile& file, MxfAudioInfo& info);
bool ReadMxfHeader(const std::string& path, MxfAudioInfo& info);

}  // namespace mxf
}  // namespace velm
