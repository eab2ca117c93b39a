// Where the parts of a WAV file (RIFF or RF64) lie: its format chunk, its
// sample data and its broadcast-wave time reference. Only headers are read.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

namespace velm {

struct WavLayout {
  std::vector<uint8_t> fmt;  // the "fmt " chunk's bytes
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t blockAlign = 0;
  uint64_t dataOffset = 0;  // first byte of the sample data
  uint64_t dataSize = 0;    // bytes of sample data present in the file
  bool hasTimeReference = false;
  uint64_t timeReference = 0;
};

// False when the file is not a WAV file with a format and a data chunk.
bool ReadWavLayout(const std::string& path, WavLayout& out);

// The header of a WAV file holding dataSize bytes of samples described by
// fmt, with a bext chunk carrying timeReference; RF64 when the sizes need it.
// With an even sourceOffset, a JUNK chunk makes the header's size fall at the
// same place in a 4 KiB page as sourceOffset, where the samples are copied
// from: the kernel then copies them, and the copy keeps large page-cache
// folios (a third faster to write back than a shifted copy).
std::vector<uint8_t> WavHeader(const std::vector<uint8_t>& fmt, uint64_t dataSize,
                               uint64_t sampleFrames, uint64_t timeReference,
                               std::optional<uint64_t> sourceOffset = std::nullopt);

// start, or the frame before it when that one lies after floor and start's
// byte offset in the data chunk is odd (odd frame sizes: 24-bit mono), so that
// WavHeader can line a copy from it up. Data chunks start on even offsets.
int64_t EvenOffsetFrame(int64_t start, int64_t floor, uint64_t blockAlign);

}  // namespace velm
