#include "export/media_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/files.h"

namespace velm {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;
constexpr uint32_t kSizeUnknown = 0xFFFFFFFFu;
constexpr uint32_t kMaxFormatChunk = 4096;

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t Le64(const uint8_t* p) {
  return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
void PutLe32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBe32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool ReadAt(std::FILE* f, int64_t offset, void* buffer, size_t size) {
  return SeekFile(f, offset) && std::fread(buffer, 1, size, f) == size;
}

// The chunks that a WAV or AIFF header scan collects.
struct ChunkScan {
  bool aiff = false;
  bool aifc = false;
  std::vector<uint8_t> format;  // "fmt " or "COMM"
  bool hasFormat = false;
  std::vector<uint8_t> version;  // "FVER"
  bool hasVersion = false;
  bool hasData = false;
  uint64_t dataSize = 0;
  uint64_t ds64DataSize = 0;
};

// Handles one chunk; false when the walk ends after it.
bool HandleChunk(std::FILE* f, int64_t fileSize, int64_t offset, const char* id,
                 uint32_t size, ChunkScan& scan) {
  auto readWhole = [&](std::vector<uint8_t>& into, bool& flag) {
    into.assign(size, 0);
    flag = size == 0 || ReadAt(f, offset + 8, into.data(), size);
    if (!flag) into.clear();
  };
  uint64_t following = static_cast<uint64_t>(std::max<int64_t>(fileSize - offset - 8, 0));
  if (!scan.aiff) {
    if (std::memcmp(id, "fmt ", 4) == 0 && size < kMaxFormatChunk) {
      readWhole(scan.format, scan.hasFormat);
    } else if (std::memcmp(id, "ds64", 4) == 0 && size >= 16) {
      uint8_t ds64[16];
      if (ReadAt(f, offset + 8, ds64, sizeof ds64)) scan.ds64DataSize = Le64(ds64 + 8);
    } else if (std::memcmp(id, "data", 4) == 0) {
      uint64_t dataSize = size == kSizeUnknown ? scan.ds64DataSize : size;
      scan.dataSize = std::min(dataSize, following);
      scan.hasData = true;
      if (scan.hasFormat) return false;
    }
  } else {
    if (std::memcmp(id, "COMM", 4) == 0 && size < kMaxFormatChunk) {
      readWhole(scan.format, scan.hasFormat);
    } else if (std::memcmp(id, "FVER", 4) == 0 && size < kMaxFormatChunk) {
      readWhole(scan.version, scan.hasVersion);
    } else if (std::memcmp(id, "SSND", 4) == 0) {
      uint64_t dataSize = size >= 8 ? size - 8 : 0;
      uint64_t available = static_cast<uint64_t>(std::max<int64_t>(fileSize - offset - 16, 0));
      scan.dataSize = std::min(dataSize, available);
      scan.hasData = true;
      if (scan.hasFormat) return false;
    }
  }
  return size != kSizeUnknown;
}

void WalkChunks(std::FILE* f, int64_t fileSize, ChunkScan& scan) {
  int64_t offset = 12;
  while (offset + 8 <= fileSize) {
    uint8_t header[8];
    if (!ReadAt(f, offset, header, sizeof header)) break;
    char id[4];
    std::memcpy(id, header, 4);
    uint32_t size = scan.aiff ? Be32(header + 4) : Le32(header + 4);
    if (!HandleChunk(f, fileSize, offset, id, size, scan)) break;
    offset += 8 + static_cast<int64_t>(size) + (size % 2);
  }
}

// An 80-bit IEEE extended float (big-endian), as AIFF stores its sample rate.
double Extended80(const uint8_t* p) {
  bool negative = (p[0] & 0x80) != 0;
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = (static_cast<uint64_t>(Be32(p + 2)) << 32) | Be32(p + 6);
  if (exponent == 0 && mantissa == 0) return 0;
  double value = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
  return negative ? -value : value;
}

int32_t RoundedRate(double rate) {
  if (!(rate > 0)) return 0;
  if (rate >= 2147483647.0) return 0;
  return static_cast<int32_t>(std::llround(rate));
}

void WavResult(const ChunkScan& scan, MediaHeader& out) {
  if (!scan.hasFormat || scan.format.size() < 16 || !scan.hasData) return;
  DescribeWav(scan.format, scan.dataSize, out);
}

void AiffResult(const ChunkScan& scan, MediaHeader& out) {
  if (!scan.hasFormat || scan.format.size() < 18 || !scan.hasData) return;
  const uint8_t* comm = scan.format.data();
  out.channels = Be16(comm);
  out.length = Be32(comm + 2);
  out.bits = Be16(comm + 6);
  out.sampleRate = RoundedRate(Extended80(comm + 8));
  if (out.sampleRate <= 0 || out.channels == 0) return;
  out.format = 2;
  std::vector<uint8_t> rest;
  PutTag(rest, scan.aifc ? "AIFC" : "AIFF");
  if (scan.aifc && scan.hasVersion && scan.version.size() == 4) {
    PutTag(rest, "FVER");
    PutBe32(rest, 4);
    rest.insert(rest.end(), scan.version.begin(), scan.version.end());
  }
  uint64_t commSize = scan.format.size();
  PutTag(rest, "COMM");
  PutBe32(rest, commSize);
  rest.insert(rest.end(), scan.format.begin(), scan.format.end());
  if (commSize % 2) rest.push_back(0);
  PutTag(rest, "SSND");
  PutBe32(rest, std::min(scan.dataSize + 8, kMax32));
  PutBe32(rest, 0);
  PutBe32(rest, 0);
  PutTag(out.summary, "FORM");
  PutBe32(out.summary, std::min(scan.dataSize + rest.size(), kMax32));
  out.summary.insert(out.summary.end(), rest.begin(), rest.end());
}

}  // namespace

void DescribeWav(const std::vector<uint8_t>& format, uint64_t dataSize, MediaHeader& out) {
  if (format.size() < 16) return;
  const uint8_t* fmt = format.data();
  out.channels = Le16(fmt + 2);
  uint32_t rate = Le32(fmt + 4);
  uint16_t blockAlign = Le16(fmt + 12);
  out.bits = Le16(fmt + 14);
  out.sampleRate = rate <= 0x7FFFFFFFu ? static_cast<int32_t>(rate) : 0;
  if (blockAlign == 0 || out.sampleRate <= 0 || out.channels == 0) return;
  out.format = 1;
  out.length = static_cast<int64_t>(dataSize / blockAlign);
  uint64_t fmtSize = format.size();
  std::vector<uint8_t>& s = out.summary;
  s.clear();
  PutTag(s, "RIFF");
  PutLe32(s, std::min(fmtSize + (fmtSize % 2) + dataSize + 20, kMax32));
  PutTag(s, "WAVE");
  PutTag(s, "fmt ");
  PutLe32(s, fmtSize);
  s.insert(s.end(), format.begin(), format.end());
  if (fmtSize % 2) s.push_back(0);
  PutTag(s, "data");
  PutLe32(s, std::min(dataSize, kMax32));
}

void ScanMediaHeader(const std::string& path, MediaHeader& out) {
  out = MediaHeader();
  int64_t fileSize = FileSize(path);
  if (fileSize <= 11) return;
  FilePtr f(OpenFile(path, "rb"));
  if (!f) return;
  uint8_t head[12];
  if (!ReadAt(f.get(), 0, head, sizeof head)) return;
  ChunkScan scan;
  bool wav = (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0 ||
              std::memcmp(head, "BW64", 4) == 0) &&
             std::memcmp(head + 8, "WAVE", 4) == 0;
  scan.aifc = std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFC", 4) == 0;
  scan.aiff = scan.aifc ||
              (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0);
  if (!wav && !scan.aiff) return;
  if (fileSize > 19) WalkChunks(f.get(), fileSize, scan);
  if (wav)
    WavResult(scan, out);
  else
    AiffResult(scan, out);
}

std::string FileUrl(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string url = "file://";
  if (p.size() >= 2 && p[0] == '/' && p[1] == '/')
    p.erase(0, 2);
  else if (p.empty() || p[0] != '/')
    url += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : p) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::strchr("-._~/:", c) != nullptr;
    if (plain && c != 0) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

void TakeMediaHeader(MediaHeader&& header, ExportMedia& m) {
  m.format = header.format;
  m.sampleRate = header.sampleRate;
  m.channels = header.channels;
  m.bits = header.bits;
  m.length = header.length;
  m.summary = std::move(header.summary);
}

}  // namespace velm
