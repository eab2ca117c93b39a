#include "transcode/wav_layout.h"

#include <cstring>

#include "util/files.h"

namespace velm {

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}
void PutId(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

constexpr size_t kBextSize = 602;          // version 1 fields, no coding history
constexpr size_t kBextTimeReference = 338;  // offset of TimeReference in the chunk

}  // namespace

bool ReadWavLayout(const std::string& path, WavLayout& out) {
  out = WavLayout();
  FilePtr f(OpenFile(path, "rb"));
  const int64_t fileSize = FileSize(path);
  uint8_t head[12];
  if (!f || fileSize < 12 || std::fread(head, 1, 12, f.get()) != 12) return false;
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
  if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  uint64_t ds64Data = 0;
  bool haveData = false;
  uint64_t offset = 12;
  while (offset + 8 <= static_cast<uint64_t>(fileSize)) {
    uint8_t ch[8];
    if (!SeekFile(f.get(), static_cast<int64_t>(offset)) || std::fread(ch, 1, 8, f.get()) != 8) break;
    const uint32_t size = Le32(ch + 4);
    const uint64_t body = offset + 8;
    if (std::memcmp(ch, "fmt ", 4) == 0 && size >= 16 && size <= 1024) {
      out.fmt.resize(size);
      if (std::fread(out.fmt.data(), 1, size, f.get()) != size) return false;
      out.channels = out.fmt[2] | (out.fmt[3] << 8);
      out.sampleRate = static_cast<int32_t>(Le32(&out.fmt[4]));
      out.blockAlign = out.fmt[12] | (out.fmt[13] << 8);
    } else if (std::memcmp(ch, "ds64", 4) == 0 && size >= 16) {
      uint8_t d[16];
      if (std::fread(d, 1, 16, f.get()) != 16) return false;
      ds64Data = Le64(d + 8);
    } else if (std::memcmp(ch, "bext", 4) == 0 && size >= kBextTimeReference + 8) {
      uint8_t t[8];
      if (!SeekFile(f.get(), static_cast<int64_t>(body + kBextTimeReference)) ||
          std::fread(t, 1, 8, f.get()) != 8)
        return false;
      out.hasTimeReference = true;
      out.timeReference = Le64(t);
    } else if (std::memcmp(ch, "data", 4) == 0 && !haveData) {
      haveData = true;
      out.dataOffset = body;
      out.dataSize = rf64 && size == 0xFFFFFFFFu ? ds64Data : size;
      const uint64_t present = static_cast<uint64_t>(fileSize) - body;
      if (out.dataSize > present) out.dataSize = present;
      if (!out.fmt.empty() && rf64 && size == 0xFFFFFFFFu) break;
    }
    if (rf64 && size == 0xFFFFFFFFu) {
      if (std::memcmp(ch, "data", 4) != 0) break;
      offset = body + out.dataSize + (out.dataSize & 1);
    } else {
      offset = body + size + (size & 1);
    }
  }
  return haveData && !out.fmt.empty() && out.blockAlign > 0 && out.channels > 0 &&
         out.sampleRate > 0;
}

std::vector<uint8_t> WavHeader(const std::vector<uint8_t>& fmt, uint64_t dataSize,
                               uint64_t sampleFrames, uint64_t timeReference,
                               std::optional<uint64_t> sourceOffset) {
  constexpr uint64_t kPage = 4096;
  const uint64_t fmtChunk = 8 + fmt.size() + (fmt.size() & 1);
  const uint64_t bextChunk = 8 + kBextSize;
  const uint64_t ds64Chunk = 8 + 28;
  uint64_t plainRiff = 4 + fmtChunk + bextChunk + 8 + dataSize + (dataSize & 1);
  const bool rf64 = plainRiff > 0xFFFFFFFFull;
  uint64_t junkChunk = 0;
  if (sourceOffset && *sourceOffset % 2 == 0) {
    const uint64_t plainHeader = 12 + (rf64 ? ds64Chunk : 0) + fmtChunk + bextChunk + 8;
    junkChunk = (*sourceOffset % kPage + kPage - plainHeader % kPage) % kPage;
    if (junkChunk > 0 && junkChunk < 8) junkChunk += kPage;
  }
  plainRiff += junkChunk;
  const uint64_t riff = plainRiff + (rf64 ? ds64Chunk : 0);

  std::vector<uint8_t> h;
  PutId(h, rf64 ? "RF64" : "RIFF");
  Put32(h, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(riff));
  PutId(h, "WAVE");
  if (rf64) {
    PutId(h, "ds64");
    Put32(h, 28);
    Put64(h, riff);
    Put64(h, dataSize);
    Put64(h, sampleFrames);
    Put32(h, 0);  // no table of other large chunks
  }
  PutId(h, "fmt ");
  Put32(h, static_cast<uint32_t>(fmt.size()));
  h.insert(h.end(), fmt.begin(), fmt.end());
  if (fmt.size() & 1) h.push_back(0);
  PutId(h, "bext");
  Put32(h, kBextSize);
  const size_t bext = h.size();
  h.resize(bext + kBextSize, 0);
  std::memcpy(&h[bext + 256], "Velmora", 7);  // Originator
  for (int i = 0; i < 8; ++i) h[bext + kBextTimeReference + i] = static_cast<uint8_t>(timeReference >> (8 * i));
  h[bext + kBextTimeReference + 8] = 1;  // Version
  if (junkChunk > 0) {
    PutId(h, "JUNK");
    Put32(h, static_cast<uint32_t>(junkChunk - 8));
    h.resize(h.size() + junkChunk - 8, 0);
  }
  PutId(h, "data");
  Put32(h, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataSize));
  return h;
}

int64_t EvenOffsetFrame(int64_t start, int64_t floor, uint64_t blockAlign) {
  const bool odd = blockAlign % 2 == 1 && start % 2 != 0;
  return odd && start - 1 > floor ? start - 1 : start;
}

}  // namespace velm
