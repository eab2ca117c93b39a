#include "import/pcm_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "import/riff_chunks.h"
#include "util/pending_file.h"

namespace velm {
namespace aafimport {
namespace {

// 80-bit IEEE extended (big-endian), as AIFF stores the sample rate.
double ReadExtended(const uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | p[2 + i];
  if (exponent == 0 && mantissa == 0) return 0;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -value : value;
}

bool ReadExact(std::FILE* f, void* dest, size_t size) {
  return std::fread(dest, 1, size, f) == size;
}

}  // namespace

bool OpenPcmFile(const std::string& path, PcmFile& out) {
  out.file.reset(OpenFile(path, "rb"));
  if (!out.file) return false;
  std::FILE* f = out.file.get();
  uint8_t head[12];
  if (!ReadExact(f, head, 12)) return false;
  // RF64 and BW64 are WAV files with 64-bit sizes in a "ds64" chunk.
  const bool wide = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
  const bool wav = (wide || std::memcmp(head, "RIFF", 4) == 0) &&
                   std::memcmp(head + 8, "WAVE", 4) == 0;
  const bool aiff = std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0;
  const bool aifc = std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFC", 4) == 0;
  if (!wav && !aiff && !aifc) return false;
  out.bigEndian = !wav;
  bool haveFormat = false;
  bool haveData = false;
  uint64_t dataSize = 0;
  uint64_t ds64DataSize = 0;
  uint64_t pos = 12;
  while (!(haveFormat && haveData)) {
    uint8_t chunk[8];
    if (!SeekFile(f, static_cast<int64_t>(pos)) || !ReadExact(f, chunk, 8)) return false;
    const uint32_t size = wav ? ReadLe32(chunk + 4) : ReadBe32(chunk + 4);
    if (wav && std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      const size_t want = size < 40 ? size : 40;
      if (size < 16 || !ReadExact(f, fmt, want)) return false;
      int tag = ReadLe16(fmt);
      if (size >= 26 && tag == 0xFFFE) tag = ReadLe16(fmt + 24);
      if (tag != 1 && tag != 3) return false;
      out.channels = ReadLe16(fmt + 2);
      out.sampleRate = static_cast<int>(ReadLe32(fmt + 4));
      out.bits = ReadLe16(fmt + 14);
      out.isFloat = tag == 3;
      haveFormat = true;
    } else if (wide && std::memcmp(chunk, "ds64", 4) == 0) {
      uint8_t ds64[16];
      if (size < 16 || !ReadExact(f, ds64, 16)) return false;
      ds64DataSize = ReadLe32(ds64 + 8) | (static_cast<uint64_t>(ReadLe32(ds64 + 12)) << 32);
    } else if (wav && std::memcmp(chunk, "data", 4) == 0) {
      out.dataOffset = pos + 8;
      dataSize = wide && size == 0xFFFFFFFFu ? ds64DataSize : size;
      haveData = true;
      if (!haveFormat && wide && size == 0xFFFFFFFFu) return false;  // no way past it
    } else if (!wav && std::memcmp(chunk, "COMM", 4) == 0) {
      uint8_t comm[40] = {};
      const size_t want = size < 40 ? size : 40;
      if (size < 18 || !ReadExact(f, comm, want)) return false;
      out.channels = ReadBe16(comm);
      out.bits = ReadBe16(comm + 6);
      const double rate = ReadExtended(comm + 8);
      // A damaged rate (infinite, NaN, absurd) is kept out of the integer.
      out.sampleRate = rate > 0 && rate < 1e9 ? static_cast<int>(std::lround(rate)) : 0;
      if (aifc && size > 21) {
        if (std::memcmp(comm + 18, "sowt", 4) == 0) {
          out.bigEndian = false;
        } else if (std::memcmp(comm + 18, "fl32", 4) == 0 ||
                   std::memcmp(comm + 18, "FL32", 4) == 0) {
          out.isFloat = true;
        } else if (std::memcmp(comm + 18, "NONE", 4) != 0) {
          return false;
        }
      }
      haveFormat = true;
    } else if (!wav && std::memcmp(chunk, "SSND", 4) == 0) {
      uint8_t ssnd[8];
      if (!ReadExact(f, ssnd, 8)) return false;
      const uint32_t offset = ReadBe32(ssnd);
      out.dataOffset = pos + 16 + offset;
      const int64_t remaining = static_cast<int64_t>(size) - offset - 8;
      dataSize = remaining > 0 ? static_cast<uint64_t>(remaining) : 0;
      haveData = true;
    }
    pos += 8 + static_cast<uint64_t>(size) + (size & 1u);
  }
  if (out.channels < 1 || (out.bits != 16 && out.bits != 24 && out.bits != 32)) return false;
  out.frames = dataSize / (static_cast<uint64_t>(out.channels) * (out.bits / 8));
  return true;
}

bool WriteMergedWav(std::vector<PcmFile>& files,
                    const std::vector<MergeChannel>& channels, uint64_t frames,
                    const std::string& path) {
  if (files.empty() || channels.empty()) return false;
  const PcmFile& first = files.front();
  const size_t bps = static_cast<size_t>(first.bits / 8);
  const size_t outFrameSize = bps * channels.size();
  const uint64_t dataSize = frames * outFrameSize;
  // Written under a temporary name so that an interrupted merge never leaves
  // a file that a later import would take for a finished one.
  PendingFile pending(path, ".part");
  std::FILE* out = pending.Open();
  if (!out) return false;
  const std::vector<uint8_t> header =
      WavHeader(static_cast<int>(channels.size()), first.sampleRate, first.bits,
                first.isFloat, dataSize);
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  std::vector<std::vector<uint8_t>> blocks(files.size());
  std::vector<uint8_t> outBlock;
  for (uint64_t done = 0; ok && done < frames; done += kMergeBlockFrames) {
    const uint64_t count = std::min<uint64_t>(kMergeBlockFrames, frames - done);
    for (size_t i = 0; ok && i < files.size(); ++i) {
      PcmFile& in = files[i];
      const size_t frameSize = bps * static_cast<size_t>(in.channels);
      blocks[i].assign(static_cast<size_t>(count) * frameSize, 0);
      const uint64_t have = in.frames > done ? std::min(count, in.frames - done) : 0;
      if (have == 0) continue;
      ok = SeekFile(in.file.get(), static_cast<int64_t>(in.dataOffset + done * frameSize)) &&
           ReadExact(in.file.get(), blocks[i].data(), static_cast<size_t>(have) * frameSize);
    }
    if (!ok) break;
    outBlock.resize(static_cast<size_t>(count) * outFrameSize);
    uint8_t* dest = outBlock.data();
    for (uint64_t frame = 0; frame < count; ++frame) {
      for (const MergeChannel& ch : channels) {
        const PcmFile& in = files[static_cast<size_t>(ch.file)];
        const uint8_t* src = blocks[static_cast<size_t>(ch.file)].data() +
                             (frame * static_cast<size_t>(in.channels) +
                              static_cast<size_t>(ch.channel)) * bps;
        if (in.bigEndian) {
          for (size_t b = 0; b < bps; ++b) dest[b] = src[bps - 1 - b];
        } else {
          std::memcpy(dest, src, bps);
        }
        dest += bps;
      }
    }
    ok = std::fwrite(outBlock.data(), 1, outBlock.size(), out) == outBlock.size();
  }
  return ok && pending.Commit();
}

}  // namespace aafimport
}  // namespace velm
