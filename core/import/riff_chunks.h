// Small readers for RIFF (WAV) and IFF (AIFF) chunk structures held in memory,
// and the canonical 44-byte WAV header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm {
namespace aafimport {

uint16_t ReadLe16(const uint8_t* p);
uint32_t ReadLe32(const uint8_t* p);
uint16_t ReadBe16(const uint8_t* p);
uint32_t ReadBe32(const uint8_t* p);
void PutLe16(std::vector<uint8_t>& out, uint16_t v);
void PutLe32(std::vector<uint8_t>& out, uint32_t v);
void PutBe32(std::vector<uint8_t>& out, uint32_t v);

// A chunk found in a buffer: start of its 8-byte header and its declared size.
struct ChunkRef {
  size_t start = 0;
  uint32_t size = 0;
};

// Walks the chunks of a RIFF or IFF form from byte 12 (sizes big-endian for
// IFF, a pad byte after odd sizes) and finds the first chunk with this id
// that has at least minData data bytes inside the buffer (minData < 0: the
// whole chunk must lie inside).
bool FindChunk(const std::vector<uint8_t>& data, const char* id, bool bigEndian,
               long minData, ChunkRef& found);

// The channel count a WAV or AIFF header in memory states ("fmt " or
// "COMM"), or -1 when it states none. Needs at least 20 bytes.
int HeaderChannelCount(const std::vector<uint8_t>& header);

// The 44-byte header of a canonical PCM (or float) WAV file; sizes are
// clamped to the 32-bit fields.
std::vector<uint8_t> WavHeader(int channels, int sampleRate, int bits,
                               bool isFloat, uint64_t dataSize);

}  // namespace aafimport
}  // namespace velm
