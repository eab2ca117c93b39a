// The imported project is set up like the session it came from: REAPER's
// project sample rate (used, not only stored) and the timecode frame rate
// with its drop-frame flag.
#include <gtest/gtest.h>

#include <algorithm>

#include "aaf_fixture.h"
#include "support/file_url.h"
#include "convert/convert.h"
#include "import/aaf_import.h"
#include "rpp/rpp.h"
#include "test_support.h"
#include "wav_files.h"

namespace {

using testsupport::AafFixture;

struct Lines : velm::RppSink {
  std::vector<std::string> lines;
  void Line(const std::string& line) override { lines.push_back(line); }
};

// The project's SAMPLERATE and TIMEMODE lines ("" when absent).
std::pair<std::string, std::string> SetupLines(const std::string& aaf, const std::string& media) {
  velm::ConvertOptions options;
  options.mediaFolder = media;
  velm::ConvertReport report;
  Lines rpp;
  std::string error;
  EXPECT_TRUE(velm::ConvertAaf(aaf, rpp, options, report, error, velm::AafImportOptions()))
      << error;
  std::pair<std::string, std::string> out;
  for (const std::string& line : rpp.lines) {
    if (line.rfind("SAMPLERATE ", 0) == 0) out.first = line;
    if (line.rfind("TIMEMODE ", 0) == 0) out.second = line;
  }
  return out;
}

TEST(ProjectSetup, CorpusFramesRatesAndSampleRates) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available";
  struct Case {
    const char* file;
    const char* sampleRate;
    const char* timeMode;
  };
  // Media Composer's sound slots count video frames: the rate is the media's.
  const Case cases[] = {
      {"MC_TC_29.97_DF.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 29.97 1 0 -1"},
      {"MC_TC_29.97_NDF.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 29.97 0 0 -1"},
      {"MC_TC_24.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 24 0 0 -1"},
      {"MC_TC_25.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 25 0 0 -1"},
      {"MC_TC_59.94_DF.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 59.94 1 0 -1"},
      {"MC_TC_119.88_NDF.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 119.88 0 0 -1"},
      {"PR_Fades.aaf", "SAMPLERATE 22050 1 0", "TIMEMODE 1 5 -1 29.97 1 0 -1"},
      {"PT_PCM_Internal.aaf", "SAMPLERATE 16000 1 0", "TIMEMODE 1 5 -1 30 0 0 -1"},
      {"DR_Mono_Clip_Positioning.aaf", "SAMPLERATE 48000 1 0", "TIMEMODE 1 5 -1 24 0 0 -1"},
  };
  const std::string media = testsupport::ScratchDir("project-setup-corpus");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto lines = SetupLines(velm::JoinPath(velm::JoinPath(corpus, "aaf"), c.file), media);
    EXPECT_EQ(lines.first, c.sampleRate);
    EXPECT_EQ(lines.second, c.timeMode);
  }
}

// Sound slots at a frame rate and no timecode: the rate of the media that
// plays longest, and no frame rate at all; sound slots at an audio rate win
// over the media.
TEST(ProjectSetup, SampleRateFromSlotsOrTheMediaThatPlaysLongest) {
  const std::string dir = testsupport::ScratchDir("project-setup");
  const std::string shortFile = velm::JoinPath(dir, "short.wav");
  const std::string longFile = velm::JoinPath(dir, "long.wav");
  ASSERT_TRUE(testsupport::WriteWav16(shortFile, 1, 44100, std::vector<int16_t>(44100)));
  ASSERT_TRUE(testsupport::WriteWav16(longFile, 1, 96000, std::vector<int16_t>(96000 * 3)));
  for (const velm::AafRational slotRate : {velm::AafRational{25, 1}, velm::AafRational{88200, 1}}) {
    SCOPED_TRACE(slotRate.numerator);
    AafFixture f;
    const velm::MobId a = f.MasterWithFile(testsupport::FileUrl(shortFile), 1, 48000, "short");
    const velm::MobId b = f.MasterWithFile(testsupport::FileUrl(longFile), 1, 48000, "long");
    const velm::MobId c = f.MasterWithFile(testsupport::FileUrl(shortFile), 1, 48000, "short again");
    const int comp = f.Composition(f.NewMobId(), "edit", velm::aaf::UsageType::Usage_TopLevel);
    const int64_t second = slotRate.numerator;
    f.Slot(comp, 1, slotRate,
           f.Sequence({f.SourceClip(second / 2, a, 1), f.SourceClip(2 * second, b, 1),
                       f.SourceClip(second / 2, c, 1)},
                      3 * second));
    const std::string aaf = velm::JoinPath(dir, "edit.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(aaf, error)) << error;
    const auto lines = SetupLines(aaf, velm::JoinPath(dir, "media"));
    EXPECT_EQ(lines.first, slotRate.numerator == 25 ? "SAMPLERATE 96000 1 0" : "SAMPLERATE 88200 1 0");
    EXPECT_EQ(lines.second, "");
  }
}

}  // namespace
