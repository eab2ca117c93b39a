#include "wav_files.h"

#include <cmath>
#include <cstring>

#include "import/riff_chunks.h"
#include "util/files.h"

namespace testsupport {

bool WriteWav16(const std::string& path, int channels, int sampleRate,
                const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes =
      velm::aafimport::WavHeader(channels, sampleRate, 16, false, samples.size() * 2);
  for (int16_t s : samples) velm::aafimport::PutLe16(bytes, static_cast<uint16_t>(s));
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

bool WriteAiff16(const std::string& path, int channels, int sampleRate,
                 const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F',
                            'C', 'O', 'M', 'M', 0, 0, 0, 18};
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(channels));
  velm::aafimport::PutBe32(b, static_cast<uint32_t>(samples.size() / channels));
  b.push_back(0);
  b.push_back(16);
  // 80-bit extended sample rate.
  int exponent = 0;
  const double mantissa = std::frexp(static_cast<double>(sampleRate), &exponent);
  const uint16_t e = static_cast<uint16_t>(exponent - 1 + 16383);
  b.push_back(static_cast<uint8_t>(e >> 8));
  b.push_back(static_cast<uint8_t>(e));
  const uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 64));
  for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(m >> (8 * i)));
  b.insert(b.end(), {'S', 'S', 'N', 'D'});
  velm::aafimport::PutBe32(b, static_cast<uint32_t>(samples.size() * 2 + 8));
  b.insert(b.end(), 8, 0);
  for (int16_t s : samples) {
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    b.push_back(static_cast<uint8_t>(s));
  }
  const uint32_t formSize = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(formSize >> (24 - 8 * i));
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(b.data(), 1, b.size(), f.get()) == b.size();
}

bool ReadWav(const std::string& path, WavData& out) {
  std::vector<uint8_t> bytes;
  if (!velm::ReadFileBytes(path, bytes) || bytes.size() < 12) return false;
  velm::aafimport::ChunkRef fmt, data;
  if (!velm::aafimport::FindChunk(bytes, "fmt ", false, 16, fmt) ||
      !velm::aafimport::FindChunk(bytes, "data", false, -1, data)) {
    return false;
  }
  out.channels = velm::aafimport::ReadLe16(&bytes[fmt.start + 10]);
  out.sampleRate = static_cast<int>(velm::aafimport::ReadLe32(&bytes[fmt.start + 12]));
  out.bits = velm::aafimport::ReadLe16(&bytes[fmt.start + 22]);
  out.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data.start + 8),
                  bytes.begin() + static_cast<std::ptrdiff_t>(data.start + 8 + data.size));
  return true;
}

}  // namespace testsupport
