#include "export/wave_embedding.h"

#include <cstring>

#include "util/files.h"

namespace velm {

namespace {

constexpr uint32_t kSizeUnknown = 0xFFFFFFFFu;
constexpr uint64_t kMax32 = 0xFFFFFFFFull;
// Chunks before the samples are metadata; more than this is not a header.
constexpr uint64_t kMaxHeaderChunks = 16u << 20;
constexpr uint64_t kPage = 4096;

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

bool ReadAt(std::FILE* f, uint64_t offset, void* buffer, size_t size) {
  return SeekFile(f, static_cast<int64_t>(offset)) && std::fread(buffer, 1, size, f) == size;
}

}  // namespace

bool PlanWaveEmbedding(const std::string& path, WaveEmbedding& out) {
  out = WaveEmbedding();
  const int64_t fileSize = FileSize(path);
  FilePtr f(OpenFile(path, "rb"));
  uint8_t head[12];
  if (!f || fileSize < 20 || !ReadAt(f.get(), 0, head, sizeof head)) return false;
  const bool wide = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
  if (!wide || std::memcmp(head + 8, "WAVE", 4) != 0) return false;

  std::vector<uint8_t> chunks;  // the chunks kept, whole and padded
  uint64_t ds64Data = 0;
  uint16_t blockAlign = 0;
  bool haveFormat = false;
  const uint64_t end = static_cast<uint64_t>(fileSize);
  for (uint64_t offset = 12; offset + 8 <= end;) {
    uint8_t ch[8];
    if (!ReadAt(f.get(), offset, ch, sizeof ch)) return false;
    const uint32_t size = Le32(ch + 4);
    if (std::memcmp(ch, "data", 4) == 0) {
      if (!haveFormat) return false;
      uint64_t dataSize = size == kSizeUnknown ? ds64Data : size;
      const uint64_t present = end - offset - 8;
      if (dataSize > present) dataSize = present;
      out.offset = offset + 8;
      // The pad byte after odd data travels with it when the file has it.
      out.length = dataSize + ((dataSize & 1) && dataSize < present ? 1 : 0);
      const uint64_t dataChunk = 8 + dataSize + (dataSize & 1);
      uint64_t junk = 0;
      const uint64_t riff = 4 + chunks.size() + dataChunk;
      const bool rf64 = riff + kPage + 8 > kMax32;  // room for the alignment below
      const uint64_t plainHeader = 12 + (rf64 ? 36 : 0) + chunks.size() + 8;
      // Samples that start where the source has them in a 4 KiB page are
      // copied by the kernel; the stream starts on a page.
      if (out.offset % 2 == 0) {
        junk = (out.offset % kPage + kPage - plainHeader % kPage) % kPage;
        if (junk > 0 && junk < 8) junk += kPage;
      }
      std::vector<uint8_t>& h = out.header;
      PutId(h, rf64 ? "RF64" : "RIFF");
      Put32(h, rf64 ? kSizeUnknown : static_cast<uint32_t>(riff + junk));
      PutId(h, "WAVE");
      if (rf64) {
        PutId(h, "ds64");
        Put32(h, 28);
        Put64(h, riff + junk + 36);
        Put64(h, dataSize);
        Put64(h, blockAlign ? dataSize / blockAlign : 0);
        Put32(h, 0);  // no table of other large chunks
      }
      h.insert(h.end(), chunks.begin(), chunks.end());
      if (junk > 0) {
        PutId(h, "JUNK");
        Put32(h, static_cast<uint32_t>(junk - 8));
        h.resize(h.size() + junk - 8, 0);
      }
      PutId(h, "data");
      Put32(h, rf64 ? kSizeUnknown : static_cast<uint32_t>(dataSize));
      return true;
    }
    if (size == kSizeUnknown) return false;  // only the data chunk may be that large
    const uint64_t whole = 8 + static_cast<uint64_t>(size) + (size & 1);
    if (offset + 8 + size > end) return false;
    if (std::memcmp(ch, "ds64", 4) == 0) {
      uint8_t d[16];
      if (size < 16 || !ReadAt(f.get(), offset + 8, d, sizeof d)) return false;
      ds64Data = Le64(d + 8);
    } else {
      if (chunks.size() + whole > kMaxHeaderChunks) return false;
      const size_t at = chunks.size();
      chunks.resize(at + whole, 0);
      if (!ReadAt(f.get(), offset, &chunks[at], 8 + size)) return false;
      if (std::memcmp(ch, "fmt ", 4) == 0 && size >= 16) {
        haveFormat = true;
        blockAlign = static_cast<uint16_t>(chunks[at + 8 + 12] | (chunks[at + 8 + 13] << 8));
      }
    }
    offset += whole;
  }
  return false;
}

void UseWaveEmbedding(ExportMedia& m) {
  if (!m.embed || m.embedRange || m.format != kMediaWav) return;
  WaveEmbedding plan;
  if (!PlanWaveEmbedding(m.path, plan)) return;
  m.embedRange = true;
  m.embedOffset = plan.offset;
  m.fileSize = static_cast<int64_t>(plan.length);
  m.embedPrefix = std::move(plan.header);
}

}  // namespace velm
