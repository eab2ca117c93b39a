#include "media/probe.h"

#include "util/files.h"

#include <cmath>
#include <cstring>

namespace velm {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint64_t Be64(const uint8_t* p) {
  return (static_cast<uint64_t>(Be32(p)) << 32) | static_cast<uint64_t>(Be32(p + 4));
}

bool Is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// Reads exactly n bytes at an absolute offset.
bool ReadAt(std::FILE* f, uint64_t offset, uint8_t* buf, size_t n) {
  return SeekFile(f, static_cast<int64_t>(offset)) && std::fread(buf, 1, n, f) == n;
}

// An 80-bit IEEE extended float (AIFF sample rate), rounded to an integer.
// Rates that do not fit an int32 come back as 0, which the caller rejects.
int32_t ExtendedToRate(const uint8_t* p) {
  bool negative = (p[0] & 0x80) != 0;
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = Be64(p + 2);
  if (exponent == 0 && mantissa == 0) return 0;
  double value = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
  if (negative) value = -value;
  value = std::round(value);
  if (!std::isfinite(value) || value > 2147483647.0 || value < -2147483648.0) return 0;
  return static_cast<int32_t>(value);
}

bool ProbeWav(std::FILE* f, uint64_t fileSize, bool rf64, MediaInfo& out) {
  constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
  bool haveFormat = false, haveData = false;
  uint32_t blockAlign = 0;
  uint64_t rf64DataSize = 0, dataSize = 0;
  uint64_t offset = 12;
  while (fileSize - offset >= 8) {
    uint8_t header[8];
    if (!ReadAt(f, offset, header, 8)) break;
    uint32_t size = Le32(header + 4);
    bool last = false;
    if (Is(header, "fmt ") && size >= 16) {
      uint8_t fmt[16];
      if (std::fread(fmt, 1, 16, f) != 16) return false;
      out.channels = Le16(fmt + 2);
      out.sampleRate = static_cast<int32_t>(Le32(fmt + 4));
      blockAlign = Le16(fmt + 12);
      haveFormat = true;
    } else if (Is(header, "ds64") && size >= 16) {
      uint8_t ds64[16];
      if (std::fread(ds64, 1, 16, f) != 16) return false;
      rf64DataSize = Le64(ds64 + 8);
    } else if (Is(header, "data")) {
      dataSize = (rf64 && size == kUnknownSize) ? rf64DataSize : size;
      uint64_t present = fileSize - 8 - offset;
      if (dataSize > present) dataSize = present;
      haveData = true;
      last = haveFormat;
    }
    if (rf64 && size == kUnknownSize) last = true;
    if (last) break;
    uint64_t next = offset + 8 + size + (size % 2);
    if (next > fileSize) break;
    offset = next;
  }
  if (!haveFormat) return false;
  if (!haveData || blockAlign == 0 || out.sampleRate <= 0) return false;
  out.lengthSeconds = static_cast<double>(dataSize / blockAlign) / out.sampleRate;
  return true;
}

bool ProbeAiff(std::FILE* f, uint64_t fileSize, MediaInfo& out) {
  uint64_t offset = 12;
  while (fileSize - offset >= 8) {
    uint8_t header[8];
    if (!ReadAt(f, offset, header, 8)) return false;
    uint32_t size = Be32(header + 4);
    if (Is(header, "COMM") && size >= 18) {
      uint8_t comm[18];
      if (std::fread(comm, 1, 18, f) != 18) return false;
      out.channels = Be16(comm);
      uint32_t frames = Be32(comm + 2);
      out.sampleRate = ExtendedToRate(comm + 8);
      if (out.sampleRate <= 0) return false;
      out.lengthSeconds = static_cast<double>(frames) / out.sampleRate;
      return true;
    }
    uint64_t next = offset + 8 + size + (size % 2);
    if (next > fileSize) return false;
    offset = next;
  }
  return false;
}

bool ProbeFlac(std::FILE* f, MediaInfo& out) {
  uint8_t h[26];
  if (!ReadAt(f, 0, h, sizeof h)) return false;
  if ((h[4] & 0x7F) != 0) return false;  // the first block must be the stream information
  out.sampleRate = static_cast<int32_t>((h[18] << 12) | (h[19] << 4) | (h[20] >> 4));
  out.channels = ((h[20] >> 1) & 7) + 1;
  uint64_t total = (static_cast<uint64_t>(h[21] & 0x0F) << 32) | Be32(h + 22);
  if (out.sampleRate == 0) return false;
  out.lengthSeconds = static_cast<double>(total) / out.sampleRate;
  return total != 0;
}

}  // namespace

bool ProbeAudioFile(const std::string& path, MediaInfo& out) {
  int64_t size = FileSize(path);
  if (size < 12) return false;
  FilePtr f(OpenFile(path, "rb"));
  if (!f) return false;
  uint8_t head[12];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
  const uint64_t fileSize = static_cast<uint64_t>(size);
  bool riff = Is(head, "RIFF"), rf64 = Is(head, "RF64") || Is(head, "BW64");
  if ((riff || rf64) && Is(head + 8, "WAVE")) return ProbeWav(f.get(), fileSize, rf64, out);
  if (Is(head, "FORM") && (Is(head + 8, "AIFF") || Is(head + 8, "AIFC")))
    return fileSize >= 20 && ProbeAiff(f.get(), fileSize, out);
  if (Is(head, "fLaC")) return ProbeFlac(f.get(), out);
  return false;
}

}  // namespace velm
