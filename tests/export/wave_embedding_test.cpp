// WAV files with 64-bit sizes (RF64, BW64) travel in the AAF file behind a
// RIFF header whenever they fit 4 GiB, and as RF64 with a new ds64 above.
#include "export/wave_embedding.h"

#include <filesystem>

#include "export_fixtures.h"
#include "support/sparse_file.h"

namespace velm_test {
namespace {

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint64_t Le64At(const std::vector<uint8_t>& b, size_t at) {
  return Le32At(b, at) | (static_cast<uint64_t>(Le32At(b, at + 4)) << 32);
}

// The ids of the chunks of a header, in order.
std::vector<std::string> ChunkIds(const std::vector<uint8_t>& h) {
  std::vector<std::string> ids;
  for (size_t at = 12; at + 8 <= h.size();) {
    ids.emplace_back(h.begin() + at, h.begin() + at + 4);
    const uint32_t size = Le32At(h, at + 4);
    if (ids.back() == "data") break;
    at += 8 + size + (size & 1);
  }
  return ids;
}

// A 64-bit WAV file with a metadata chunk of odd size before the samples
// and a chunk after them.
std::vector<uint8_t> WideWav(const char* magic, int64_t frames, size_t* dataOffset) {
  std::vector<uint8_t> b = WavBytes(48000, 1, 24, frames, true);
  std::copy(magic, magic + 4, b.begin());
  const size_t data = b.size() - static_cast<size_t>(frames) * 3 - 8;
  std::vector<uint8_t> note;
  PutTag(note, "note");
  PutLe(note, 3, 4);
  note.insert(note.end(), {'a', 'b', 'c', 0});
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(data), note.begin(), note.end());
  if (frames % 2) b.push_back(0);  // the pad byte after odd data
  PutTag(b, "LIST");
  PutLe(b, 4, 4);
  PutTag(b, "INFO");
  *dataOffset = data + note.size() + 8;
  return b;
}

TEST(WaveEmbedding, WideFilesUnder4GiBGetARiffHeaderOverTheirSamples) {
  ScratchFolder dir;
  for (const char* magic : {"RF64", "BW64"}) {
    for (int64_t frames : {1000, 1001}) {
      SCOPED_TRACE(std::string(magic) + " " + std::to_string(frames));
      size_t dataOffset = 0;
      const std::vector<uint8_t> file = WideWav(magic, frames, &dataOffset);
      WriteBytes(dir / "wide.wav", file);
      velm::WaveEmbedding plan;
      ASSERT_TRUE(velm::PlanWaveEmbedding(dir / "wide.wav", plan));
      const std::vector<uint8_t>& h = plan.header;
      const uint64_t dataSize = static_cast<uint64_t>(frames) * 3;
      EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
      EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 12), "WAVE");
      EXPECT_EQ(plan.offset, dataOffset);
      EXPECT_EQ(plan.length, dataSize + (dataSize & 1));  // with its pad byte
      // The sizes describe the stream as written: header, then the samples.
      EXPECT_EQ(Le32At(h, 4), h.size() + plan.length - 8);
      EXPECT_EQ(Le32At(h, h.size() - 4), dataSize);
      // ds64 goes, metadata stays; the samples start where the source has them in a page.
      const std::vector<std::string> want = {"fmt ", "note", "JUNK", "data"};
      EXPECT_EQ(ChunkIds(h), want);
      EXPECT_EQ(h.size() % 4096, dataOffset % 4096);
    }
  }
  // A plain RIFF file is embedded as it is; foreign and cut files get no plan.
  velm::WaveEmbedding plan;
  WriteBytes(dir / "riff.wav", WavBytes(48000, 2, 16, 100));
  EXPECT_FALSE(velm::PlanWaveEmbedding(dir / "riff.wav", plan));
  std::vector<uint8_t> noData = WavBytes(48000, 2, 16, 100, true);
  noData.resize(70);  // inside the format chunk
  WriteBytes(dir / "cut.wav", noData);
  EXPECT_FALSE(velm::PlanWaveEmbedding(dir / "cut.wav", plan));
}

TEST(WaveEmbedding, Above4GiBStaysRf64WithANewDs64) {
  ScratchFolder dir;
  const int64_t frames = (int64_t{5} << 30) / 4;  // 5 GiB of 16-bit stereo
  std::vector<uint8_t> head = WavBytes(48000, 2, 16, 0, true);
  const uint64_t dataSize = static_cast<uint64_t>(frames) * 4;
  // ds64 of the header written for 0 frames: patch the sizes.
  for (int i = 0; i < 8; ++i) {
    head[20 + i] = static_cast<uint8_t>((head.size() - 8 + dataSize) >> (8 * i));
    head[28 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    head[36 + i] = static_cast<uint8_t>(static_cast<uint64_t>(frames) >> (8 * i));
  }
  WriteBytes(dir / "long.wav", head);
  ASSERT_TRUE(testsupport::GrowFile(dir / "long.wav", head.size() + dataSize));  // sparse
  velm::WaveEmbedding plan;
  ASSERT_TRUE(velm::PlanWaveEmbedding(dir / "long.wav", plan));
  const std::vector<uint8_t>& h = plan.header;
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
  EXPECT_EQ(Le32At(h, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
  EXPECT_EQ(Le64At(h, 20), h.size() + dataSize - 8);  // RIFF size
  EXPECT_EQ(Le64At(h, 28), dataSize);
  EXPECT_EQ(Le64At(h, 36), static_cast<uint64_t>(frames));
  EXPECT_EQ(Le32At(h, h.size() - 4), 0xFFFFFFFFu);
  EXPECT_EQ(plan.offset, head.size());
  EXPECT_EQ(plan.length, dataSize);
}

}  // namespace
}  // namespace velm_test
