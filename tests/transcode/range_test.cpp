// Consolidation: planning of the kept ranges, sample-exact copies of WAV
// and AIFF ranges with their time reference, and the unique new names.
#include "transcode/new_file.h"
#include "transcode/range_copy.h"
#include "transcode/range_plan.h"
#include "transcode/wav_layout.h"

#include "transcode_fixtures.h"
#include "util/files.h"

namespace velm_test {
namespace {

using velm::FrameRange;

std::vector<std::pair<int64_t, int64_t>> Pairs(const std::vector<FrameRange>& ranges) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const FrameRange& r : ranges) out.emplace_back(r.start, r.end);
  return out;
}

TEST(RangePlan, WidensClampsAndMerges) {
  using P = std::vector<std::pair<int64_t, int64_t>>;
  struct Case {
    const char* what;
    std::vector<FrameRange> used;
    int64_t handles;
    int64_t length;
    P want;
  };
  const Case cases[] = {
      {"apart", {{1000, 2000}, {5000, 6000}}, 100, 10000, {{900, 2100}, {4900, 6100}}},
      {"handles overlap", {{1000, 2000}, {2150, 3000}}, 100, 10000, {{900, 3100}}},
      {"handles touch", {{1000, 2000}, {2200, 3000}}, 100, 10000, {{900, 3100}}},
      {"one frame apart", {{1000, 2000}, {2201, 3000}}, 100, 10000, {{900, 2100}, {2101, 3100}}},
      {"unsorted, nested", {{5000, 6000}, {100, 9000}, {200, 300}}, 0, 10000, {{100, 9000}}},
      {"clamped at both ends", {{50, 500}, {9900, 12000}}, 100, 10000, {{0, 600}, {9800, 10000}}},
      {"wholly past the end", {{20000, 30000}}, 100, 10000, {}},
      {"empty and negative", {{400, 400}, {-500, -100}}, 100, 10000, {{0, 0}}},
      {"unknown length", {{1000, 2000}}, 5000, -1, {{0, 7000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P want = c.want;
    if (want.size() == 1 && want[0] == std::make_pair<int64_t, int64_t>(0, 0)) want.clear();
    EXPECT_EQ(Pairs(velm::PlanRanges(c.used, c.handles, c.length)), want);
  }
  const std::vector<FrameRange> planned = {{0, 600}, {9800, 10000}};
  EXPECT_EQ(velm::FindRange(planned, 100, 200), 0);
  EXPECT_EQ(velm::FindRange(planned, -40, 200), 0);      // clamped at the start
  EXPECT_EQ(velm::FindRange(planned, 9900, 12000), 1);   // clamped at the end
}

// Frames [start, start + count) of a file, as left-justified integers.
std::vector<int> Frames(const Samples& s, int64_t start, int64_t count) {
  return std::vector<int>(s.ints.begin() + start * s.channels,
                          s.ints.begin() + (start + count) * s.channels);
}

TEST(RangeCopy, CopiesWavAndAiffRangesSampleForSample) {
  Scratch dir;
  struct Case {
    const char* name;
    int format;
    int channels;
    uint64_t timeReference;
    int64_t start, count;
    int64_t wantStart, wantCount;
  };
  const Case cases[] = {
      {"wav24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000ull * 3600, 1000, 5000, 1000, 5000},
      {"wav16-odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0, 3, 4001, 3, 4001},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 777, 0, 100, 0, 100},
      {"tail.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 0, 46000, 9000, 46000, 2000},
      {"aiff24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 0, 2000, 3000, 2000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir / c.name;
    WriteSignal(source, c.format, 48000, c.channels, 48000, c.timeReference);
    const std::string target = dir / (std::string(c.name) + ".part.wav");
    velm::RangeCopyResult result;
    std::string error;
    ASSERT_TRUE(velm::CopyPcmRange(source, target, c.start, c.count, nullptr, result, error))
        << error;
    EXPECT_EQ(result.frames, c.wantCount);
    EXPECT_EQ(result.timeReference, c.timeReference + c.wantStart);
    EXPECT_EQ(result.bytes, static_cast<uint64_t>(velm::FileSize(target)));

    const Samples got = ReadSamples(target);
    const Samples all = ReadSamples(source);
    EXPECT_EQ(got.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(got.format & SF_FORMAT_SUBMASK, all.format & SF_FORMAT_SUBMASK);
    EXPECT_TRUE(got.ints == Frames(all, c.wantStart, c.wantCount));
    velm::SourceFormat written;
    ASSERT_TRUE(velm::ReadSourceFormat(target, written, error));
    EXPECT_TRUE(written.hasTimeReference);
    EXPECT_EQ(written.timeReference, c.timeReference + c.wantStart);
  }
}

TEST(RangeCopy, LargeSizesGetAnRf64Header) {
  const std::vector<uint8_t> fmt = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0x65, 4, 0, 6, 0, 24, 0};
  const uint64_t frames = 1ull << 30;  // 6 GiB of 24-bit stereo
  const std::vector<uint8_t> h = velm::WavHeader(fmt, frames * 6, frames, 5);
  ASSERT_GE(h.size(), 12u);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
  EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
  const std::vector<uint8_t> small = velm::WavHeader(fmt, 600, 100, 5);
  EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "RIFF");
}

// A JUNK chunk puts the data where the copied samples sit in the source's
// pages; an odd source offset cannot be matched (chunks start on even bytes).
TEST(RangeCopy, HeadersLineTheDataUpWithTheSource) {
  const std::vector<uint8_t> fmt = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0x65, 4, 0, 6, 0, 24, 0};
  const uint64_t plain = velm::WavHeader(fmt, 600, 100, 5).size();
  for (uint64_t offset : {44ull, 654ull, 660ull, 4096ull + 650, 1ull << 33}) {
    const std::vector<uint8_t> h = velm::WavHeader(fmt, 600, 100, 5, offset);
    EXPECT_EQ(h.size() % 4096, offset % 4096) << offset;
    EXPECT_EQ(std::string(h.end() - 8, h.end() - 4), "data");
    EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24, h.size() - 8 + 600);
  }
  EXPECT_EQ(velm::WavHeader(fmt, 600, 100, 5, 459).size(), plain);
  // 24-bit mono frames are 3 bytes: an odd start gains one frame of handle,
  // unless that frame belongs to the range before.
  EXPECT_EQ(velm::EvenOffsetFrame(7, -1, 3), 6);
  EXPECT_EQ(velm::EvenOffsetFrame(7, 6, 3), 7);
  EXPECT_EQ(velm::EvenOffsetFrame(7, -1, 6), 7);
  EXPECT_EQ(velm::EvenOffsetFrame(0, -1, 3), 0);
}

TEST(RangeCopy, RefusesCompressedSourcesAndExistingTargets) {
  Scratch dir;
  WriteSignal(dir / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 4800);
  velm::RangeCopyResult result;
  std::string error;
  EXPECT_FALSE(velm::CopyPcmRange(dir / "a.flac", dir / "b.wav", 0, 100, nullptr, result, error));
  EXPECT_FALSE(velm::FileExists(dir / "b.wav"));

  WriteSignal(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 4800);
  { velm::FilePtr f(velm::OpenFile(dir / "taken.wav", "wb")); }
  EXPECT_FALSE(velm::CopyPcmRange(dir / "a.wav", dir / "taken.wav", 0, 100, nullptr, result, error));
  EXPECT_EQ(velm::FileSize(dir / "taken.wav"), 0);
  EXPECT_FALSE(velm::FileExists(dir / "taken.wav.part"));
}

TEST(NewNames, UniqueFilePathSkipsTakenNames) {
  Scratch dir;
  EXPECT_EQ(velm::UniqueFilePath(dir.path(), "take", ".wav"), dir / "take.wav");
  { velm::FilePtr f(velm::OpenFile(dir / "take.wav", "wb")); }
  { velm::FilePtr f(velm::OpenFile(dir / "take (2).wav.part", "wb")); }
  EXPECT_EQ(velm::UniqueFilePath(dir.path(), "take", ".wav"), dir / "take (3).wav");
}

}  // namespace
}  // namespace velm_test
