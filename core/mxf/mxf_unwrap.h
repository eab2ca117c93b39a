// Unwraps the sound essence of an MXF file (OP-Atom or OP1a, clip- or
// frame-wrapped, BWF or AES3 elements) into a PCM WAV file. The body is
// walked KLV by KLV, so memory use does not grow with the file; contiguous
// PCM goes from file to file inside the kernel.
#pragma once

#include <cstdint>
#include <string>

#include "mxf/mxf_file.h"
#include "mxf/mxf_header.h"

namespace velm {
namespace mxf {

class MxfAudioUnwrapper {
 public:
  // Reads the header partition and measures the sound payload. False, with
  // Problem() set, when the file cannot be unwrapped.
  bool Open(const std::string& path);

  const MxfAudioInfo& Info() const { return info_; }
  MxfProblem Problem() const { return info_.problem; }
  uint64_t DataBytes() const { return dataBytes_; }
  uint64_t WavBytes() const { return 44 + dataBytes_; }
  // The file ends inside its essence, or the body stops being KLV: what came
  // before is unwrapped.
  bool Truncated() const { return truncated_; }

  // Writes the WAV file under a temporary name beside outPath and renames it
  // into place; on failure nothing is left behind and error says why.
  bool WriteWav(const std::string& outPath, std::string& error);

  // How many bytes went through the kernel copy in the last WriteWav.
  uint64_t KernelCopiedBytes() const { return kernelCopied_; }

 private:
  struct Element {
    uint64_t offset;
    uint64_t length;  // available in the file
  };
  template <typename F>
  bool WalkSoundElements(F&& onElement);
  uint64_t ElementDataBytes(uint64_t length) const;

  MxfFile file_;
  MxfAudioInfo info_;
  uint64_t dataBytes_ = 0;
  bool truncated_ = false;
  uint64_t kernelCopied_ = 0;
};

// The 44-byte header of a PCM WAV file; sizes are clamped to 32 bits.
void MakeWavHeader(uint32_t channels, uint32_t sampleRate, uint32_t bits, uint64_t dataBytes,
                   uint8_t out[44]);

}  // namespace mxf
}  // namespace velm
