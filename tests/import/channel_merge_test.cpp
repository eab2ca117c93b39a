// Merging channels of WAV and AIFF files into one interleaved WAV file.
#include <gtest/gtest.h>

#include "aaf_fixture.h"
#include "support/file_url.h"
#include "import/importer.h"
#include "import/pcm_merge.h"
#include "import/riff_chunks.h"
#include "test_support.h"
#include "wav_files.h"

namespace {

using namespace velm::aafimport;
using testsupport::ReadWav;
using testsupport::WavData;
using velm::aafimport::Importer;

std::vector<int16_t> Ramp(size_t count, int16_t base, int step = 1) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(base + step * static_cast<int>(i));
  return out;
}

int16_t SampleAt(const WavData& wav, size_t frame, int channel) {
  const size_t at = (frame * static_cast<size_t>(wav.channels) + static_cast<size_t>(channel)) * 2;
  return static_cast<int16_t>(wav.data[at] | (wav.data[at + 1] << 8));
}

TEST(PcmMerge, InterleavesChannelsAcrossFormatsAndPadsShortInputs) {
  const std::string dir = testsupport::ScratchDir("merge");
  // Longer than one block so that block boundaries are crossed.
  const size_t longFrames = kMergeBlockFrames + 1000;
  const size_t shortFrames = kMergeBlockFrames - 10;
  std::vector<int16_t> stereo(longFrames * 2);
  for (size_t i = 0; i < longFrames; ++i) {
    stereo[2 * i] = static_cast<int16_t>(i);
    stereo[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i));
  }
  ASSERT_TRUE(testsupport::WriteWav16(dir + "/stereo.wav", 2, 48000, stereo));
  ASSERT_TRUE(testsupport::WriteAiff16(dir + "/mono.aif", 1, 48000, Ramp(shortFrames, 7, 3)));

  std::vector<PcmFile> files(2);
  ASSERT_TRUE(OpenPcmFile(dir + "/stereo.wav", files[0]));
  ASSERT_TRUE(OpenPcmFile(dir + "/mono.aif", files[1]));
  EXPECT_TRUE(files[1].bigEndian);
  EXPECT_EQ(files[1].sampleRate, 48000);
  EXPECT_EQ(files[1].frames, shortFrames);
  // Channels reordered and the AIFF channel in between.
  const std::vector<MergeChannel> channels = {{0, 1}, {1, 0}, {0, 0}};
  ASSERT_TRUE(WriteMergedWav(files, channels, longFrames, dir + "/out.wav"));
  EXPECT_FALSE(velm::FileExists(dir + "/out.wav.part"));

  WavData out;
  ASSERT_TRUE(ReadWav(dir + "/out.wav", out));
  EXPECT_EQ(out.channels, 3);
  EXPECT_EQ(out.sampleRate, 48000);
  ASSERT_EQ(out.data.size(), longFrames * 3 * 2);
  for (size_t f = 0; f < longFrames; ++f) {
    ASSERT_EQ(SampleAt(out, f, 0), static_cast<int16_t>(-static_cast<int>(f))) << f;
    ASSERT_EQ(SampleAt(out, f, 2), static_cast<int16_t>(f)) << f;
    const int16_t mono = f < shortFrames ? static_cast<int16_t>(7 + 3 * static_cast<int>(f)) : 0;
    ASSERT_EQ(SampleAt(out, f, 1), mono) << f;
  }
}

// A master mob combining two mono files into one stereo clip: the import's
// merged file holds the first file on channel 1 and the second on channel 2.
TEST(ChannelMerge, CombinedMonoFilesKeepTheirOrder) {
  const std::string dir = testsupport::ScratchDir("merge-order");
  const int frames = 2000;
  ASSERT_TRUE(testsupport::WriteWav16(dir + "/left.wav", 1, 48000, Ramp(frames, 100, 1)));
  ASSERT_TRUE(testsupport::WriteWav16(dir + "/right.wav", 1, 48000, Ramp(frames, -100, -1)));
  testsupport::AafFixture f;
  velm::MobId left{}, right{};
  f.MasterWithFile(testsupport::FileUrl(dir + "/left.wav"), 1, frames, "left", &left);
  f.MasterWithFile(testsupport::FileUrl(dir + "/right.wav"), 1, frames, "right", &right);
  const velm::MobId pair = f.NewMobId();
  const velm::AafRational rate{48000, 1};
  f.Slot(f.Mob(velm::aaf::MasterMob::kClass, pair, "pair"), 1, rate,
         f.OperationGroup(velm::aaf::kOpAudioChannelCombiner,
                          {f.SourceClip(frames, left, 1), f.SourceClip(frames, right, 1)}, frames));
  f.Slot(f.Composition(f.NewMobId(), "stereo"), 1, rate, f.SourceClip(frames, pair, 1));
  std::string error;
  ASSERT_TRUE(f.Write(dir + "/pair.aaf", error)) << error;

  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = dir + "/media";
  velm::ConvertReport report;
  Importer importer(dir + "/pair.aaf", convertOptions, velm::AafImportOptions(), report);
  std::string xml;
  ASSERT_TRUE(importer.Build(xml, error)) << error;
  ASSERT_EQ(importer.mergedFiles.size(), 1u) << xml;
  WavData merged;
  ASSERT_TRUE(ReadWav(importer.mergedFiles.begin()->second, merged)) << xml;
  ASSERT_EQ(merged.channels, 2);
  ASSERT_EQ(merged.data.size(), static_cast<size_t>(frames) * 4);
  for (size_t frame : {size_t{0}, size_t{1}, static_cast<size_t>(frames - 1)}) {
    EXPECT_EQ(SampleAt(merged, frame, 0), 100 + static_cast<int>(frame)) << frame;
    EXPECT_EQ(SampleAt(merged, frame, 1), -100 - static_cast<int>(frame)) << frame;
  }
}

TEST(PcmMerge, RejectsFilesItCannotMerge) {
  const std::string dir = testsupport::ScratchDir("merge-reject");
  std::vector<uint8_t> eightBit = WavHeader(1, 8000, 8, false, 4);
  eightBit.insert(eightBit.end(), 4, 0x80);
  {
    velm::FilePtr f(velm::OpenFile(dir + "/8bit.wav", "wb"));
    std::fwrite(eightBit.data(), 1, eightBit.size(), f.get());
  }
  std::vector<uint8_t> notAudio(64, 'x');
  {
    velm::FilePtr f(velm::OpenFile(dir + "/text.wav", "wb"));
    std::fwrite(notAudio.data(), 1, notAudio.size(), f.get());
  }
  std::vector<uint8_t> truncated = WavHeader(1, 8000, 16, false, 0);
  truncated.resize(30);
  {
    velm::FilePtr f(velm::OpenFile(dir + "/cut.wav", "wb"));
    std::fwrite(truncated.data(), 1, truncated.size(), f.get());
  }
  for (const char* name : {"8bit.wav", "text.wav", "cut.wav", "missing.wav"}) {
    PcmFile file;
    EXPECT_FALSE(OpenPcmFile(dir + "/" + name, file)) << name;
  }
}

}  // namespace
