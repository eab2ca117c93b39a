// Conversion to WAV: lossless sources keep their samples exactly, other
// rates match an independent high-quality resample, lossy sources become
// 24-bit, time references follow the rate, and bad input fails cleanly.
#include "transcode/wav_convert.h"

#include "transcode_fixtures.h"
#include "util/files.h"

namespace velm_test {
namespace {

using velm::ConvertRequest;
using velm::ConvertResult;
using velm::ConvertToWav;
using velm::SampleEncoding;

constexpr int64_t kFrames = 48000;  // one second at 48 kHz

ConvertResult Convert(const std::string& source, const std::string& target, int rate) {
  ConvertRequest request;
  request.source = source;
  request.target = target;
  request.targetRate = rate;
  ConvertResult result;
  std::string error;
  EXPECT_TRUE(ConvertToWav(request, result, error)) << source << ": " << error;
  return result;
}

TEST(Convert, LosslessSourcesAtTheProjectRateKeepEverySample) {
  Scratch dir;
  struct Case {
    const char* name;
    int format;
    const char* tool;     // encoder needed, or null
    std::vector<std::string> encode;  // command from {src} to the source {out}, or none
    SampleEncoding encoding;
  };
  const Case cases[] = {
      {"flac24.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "flac", {"flac", "-s", "-f", "-o", "{out}", "{src}"},
       SampleEncoding::kPcm24},
      {"flac16.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "flac", {"flac", "-s", "-f", "-o", "{out}", "{src}"},
       SampleEncoding::kPcm16},
      {"aiff16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, nullptr, {}, SampleEncoding::kPcm16},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr, {}, SampleEncoding::kFloat32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tool && !HaveTool(c.tool)) continue;
    const std::string src = dir / (std::string("src-") + c.name + ".wav");
    std::string source = dir / c.name;
    if (!c.encode.empty()) {
      WriteSignal(src, c.format, 48000, 2, kFrames);
      std::vector<std::string> cmd = c.encode;
      for (std::string& arg : cmd) arg = arg == "{out}" ? source : arg == "{src}" ? src : arg;
      ASSERT_TRUE(RunTool(cmd));
    } else {
      WriteSignal(source, c.format, 48000, 2, kFrames);
    }
    const std::string out = dir / (std::string(c.name) + ".out.wav");
    const ConvertResult r = Convert(source, out, 48000);
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(r.frames, kFrames);
    // The independent decoder: flac -d for FLAC, the source itself otherwise.
    std::string reference = source;
    if (std::string(c.tool ? c.tool : "") == "flac") {
      reference = dir / (std::string(c.name) + ".ref.wav");
      ASSERT_TRUE(RunTool({"flac", "-s", "-d", "-f", "-o", reference, source}));
    }
    const Samples got = ReadSamples(out);
    const Samples want = ReadSamples(reference);
    EXPECT_EQ(got.rate, 48000);
    EXPECT_EQ(got.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    ASSERT_EQ(got.ints.size(), want.ints.size());
    EXPECT_TRUE(got.ints == want.ints);
  }
}

TEST(Convert, OtherRatesMatchAnIndependentHighQualityResample) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  Scratch dir;
  struct Case {
    const char* name;
    int rate;
    int format;
    bool flac;
  };
  const Case cases[] = {
      {"wav96k24", 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, false},
      {"flac44k16", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"float44k", 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.flac && !HaveTool("flac")) continue;
    std::string source = dir / (std::string(c.name) + ".wav");
    WriteSignal(source, c.format, c.rate, 2, c.rate);
    if (c.flac) {
      const std::string flac = dir / (std::string(c.name) + ".flac");
      ASSERT_TRUE(RunTool({"flac", "-s", "-f", "-o", flac, source}));
      source = flac;
    }
    const std::string out = dir / (std::string(c.name) + ".out.wav");
    const ConvertResult r = Convert(source, out, 48000);
    EXPECT_EQ(r.sampleRate, 48000);
    EXPECT_NEAR(static_cast<double>(r.frames), 48000, 2);
    const std::string reference = dir / (std::string(c.name) + ".sox.wav");
    ASSERT_TRUE(RunTool({"sox", "-D", source, "-e", "floating-point", "-b", "32", reference, "rate", "-v",
                         "48000"}));
    const Samples got = ReadSamples(out);
    const Samples want = ReadSamples(reference);
    EXPECT_EQ(got.rate, 48000);
    const double db = DifferenceDb(got, want, 2000);
    EXPECT_LT(db, -90.0);
    RecordProperty(c.name, std::to_string(db));
  }
}

TEST(Convert, LossySourcesBecome24BitAtTheProjectRate) {
  Scratch dir;
  const std::string src = dir / "src.wav";
  WriteSignal(src, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100);
  struct Case {
    const char* tool;
    const char* name;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"lame", "a.mp3", {"lame", "--quiet", "-b", "192", src, dir / "a.mp3"}},
      {"oggenc", "a.ogg", {"oggenc", "-Q", "-o", dir / "a.ogg", src}},
      {"opusenc", "a.opus", {"opusenc", "--quiet", src, dir / "a.opus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!HaveTool(c.tool)) continue;
    ASSERT_TRUE(RunTool(c.command));
    const std::string out = dir / (std::string(c.name) + ".wav");
    const ConvertResult r = Convert(dir / c.name, out, 48000);
    EXPECT_TRUE(r.source.lossy);
    EXPECT_EQ(r.encoding, SampleEncoding::kPcm24);
    const Samples got = ReadSamples(out);
    EXPECT_EQ(got.rate, 48000);
    EXPECT_EQ(got.channels, 2);
    EXPECT_EQ(got.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    // About one second (codecs pad a little), and the tones came through.
    EXPECT_NEAR(static_cast<double>(got.values.size() / 2), 48000, 3000);
    double energy = 0;
    for (double v : got.values) energy += v * v;
    EXPECT_GT(energy / got.values.size(), 0.05);
  }
}

TEST(Convert, BroadcastTimeReferenceFollowsTheRate) {
  Scratch dir;
  const std::string source = dir / "stamped.wav";
  WriteSignal(source, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 1, 9600, 96000ull * 3600 * 10);
  const ConvertResult r = Convert(source, dir / "out.wav", 48000);
  ASSERT_TRUE(r.hasTimeReference);
  EXPECT_EQ(r.timeReference, 48000ull * 3600 * 10);
  velm::SourceFormat written;
  std::string error;
  ASSERT_TRUE(velm::ReadSourceFormat(dir / "out.wav", written, error));
  EXPECT_TRUE(written.hasTimeReference);
  EXPECT_EQ(written.timeReference, 48000ull * 3600 * 10);

  // A file without one gets none.
  WriteSignal(dir / "plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 4410);
  EXPECT_FALSE(Convert(dir / "plain.wav", dir / "plain.out.wav", 48000).hasTimeReference);
}

TEST(Convert, ProgressEndsAtTheTotal) {
  Scratch dir;
  WriteSignal(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 100000);
  ConvertRequest request;
  request.source = dir / "a.wav";
  request.target = dir / "b.wav";
  request.targetRate = 48000;
  uint64_t lastDone = 0, lastTotal = 0;
  int calls = 0;
  request.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_GE(done, lastDone);
    EXPECT_LE(done, total);
    lastDone = done;
    lastTotal = total;
    ++calls;
  };
  ConvertResult result;
  std::string error;
  ASSERT_TRUE(ConvertToWav(request, result, error)) << error;
  EXPECT_GT(calls, 1);
  EXPECT_GT(lastDone, 0u);
  EXPECT_NEAR(static_cast<double>(lastDone), static_cast<double>(lastTotal), 4 * 64.0);
}

TEST(Convert, UndecodableOrExistingTargetsFailWithoutLeavingFiles) {
  Scratch dir;
  {
    velm::FilePtr f(velm::OpenFile(dir / "junk.mp3", "wb"));
    std::fputs("this is not audio at all, only text that looks nothing like a frame", f.get());
  }
  ConvertRequest request;
  request.source = dir / "junk.mp3";
  request.target = dir / "junk.wav";
  request.targetRate = 48000;
  ConvertResult result;
  std::string error;
  EXPECT_FALSE(ConvertToWav(request, result, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(velm::FileExists(dir / "junk.wav"));

  // An existing target is never replaced.
  WriteSignal(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 480);
  {
    velm::FilePtr f(velm::OpenFile(dir / "taken.wav", "wb"));
    std::fputs("keep me", f.get());
  }
  request.source = dir / "a.wav";
  request.target = dir / "taken.wav";
  error.clear();
  EXPECT_FALSE(ConvertToWav(request, result, error));
  EXPECT_EQ(velm::FileSize(dir / "taken.wav"), 7);
  EXPECT_FALSE(velm::FileExists(dir / "taken.wav.part"));
}

}  // namespace
}  // namespace velm_test
