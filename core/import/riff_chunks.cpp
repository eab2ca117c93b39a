/*
 * Assembles integers byte by byte, so results don't depend on the host's byte order or alignment,
 * and builds a chunk search and a WAV header writer on top. HeaderChannelCount picks the byte
 * order and chunk id from the first four bytes and leaves the walk to FindChunk. The Read
 * functions check no bounds; FindChunk's minData is what guarantees that the bytes read afterwards
 * exist.
 */
#include "import/riff_chunks.h"

#include <algorithm>
#include <cstring>

namespace velm {
namespace aafimport {

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool FindChunk(const std::vector<uint8_t>& data, const char* id, bool bigEndian,
               long minData, ChunkRef& found) {
  // 64 bits wide, so adding a 32-bit chunk size cannot wrap and send the walk backwards.
  uint64_t pos = 12;
  while (pos + 8 <= data.size()) {
    const uint8_t* header = data.data() + pos;
    const uint32_t size = bigEndian ? ReadBe32(header + 4) : ReadLe32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      // A non-negative minData accepts a chunk whose body runs past a partly loaded file.
      const uint64_t need = minData < 0 ? size : static_cast<uint64_t>(minData);
      if (pos + 8 + need <= data.size()) {
        found.start = static_cast<size_t>(pos);
        found.size = size;
        return true;
      }
    }
    // A size of 7 advances by 8 + 7 + 1 = 16.
    pos += 8 + static_cast<uint64_t>(size) + (size & 1u);
  }
  return false;
}

int HeaderChannelCount(const std::vector<uint8_t>& header) {
  if (header.size() < 20) return -1;
  ChunkRef chunk;
  if (std::memcmp(header.data(), "RIFF", 4) == 0) {
    if (FindChunk(header, "fmt ", false, 8, chunk)) {
      // Skips the 8-byte chunk header and the 2-byte format tag that precedes the channel count.
      return ReadLe16(header.data() + chunk.start + 8 + 2);
    }
    return -1;
  }
  if (FindChunk(header, "COMM", true, 2, chunk)) {
    return ReadBe16(header.data() + chunk.start + 8);
  }
  return -1;
}

std::vector<uint8_t> WavHeader(int channels, int sampleRate, int bits,
                               bool isFloat, uint64_t dataSize) {
  const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
  std::vector<uint8_t> out;
  out.reserve(44);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data.
  PutLe32(out, static_cast<uint32_t>(std::min<uint64_t>(dataSize + 36, 0xFFFFFFFFull)));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, isFloat ? 3 : 1);
  PutLe16(out, static_cast<uint16_t>(channels));
  PutLe32(out, static_cast<uint32_t>(sampleRate));
  // Bytes per second: 48000 Hz, 2 channels and 24 bits give 48000 * 2 * 3 = 288000.
  PutLe32(out, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * bytesPerSample);
  PutLe16(out, static_cast<uint16_t>(static_cast<uint32_t>(channels) * bytesPerSample));
  PutLe16(out, static_cast<uint16_t>(bits));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(out, static_cast<uint32_t>(std::min<uint64_t>(dataSize, 0xFFFFFFFFull)));
  return out;
}

}  // namespace aafimport
}  // namespace velm
