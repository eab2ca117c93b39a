// Unwrapping MXF sound essence written by ffmpeg: OP-Atom and OP1a, 16 and
// 24 bits, BWF and AES3 elements; damaged files give a problem, never a crash.
#include <gtest/gtest.h>

#include <map>

#include "mxf/mxf_fixtures.h"
#include "mxf/mxf_header.h"
#include "mxf/mxf_unwrap.h"
#include "support/temp_folder.h"
#include "util/platform.h"

namespace {

using velm::JoinPath;
using velm::mxf::MxfAudioUnwrapper;
using velm::mxf::MxfProblem;
using velm::mxf::SoundCoding;

std::string Scratch(const std::string& name) {
  const std::string dir = JoinPath(velm::TempDirectory(),
                                   "velm-mxf-" + std::to_string(velm::platform::ProcessId()) + "-" + name);
  testsupport::RemoveTree(dir);
  velm::CreateDirectories(dir);
  return dir;
}

class MxfUnwrap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mxftest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    dir_ = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    if (!dir_.empty()) testsupport::RemoveTree(dir_);
  }
  std::string Path(const std::string& name) const { return JoinPath(dir_, name); }
  std::string dir_;
};

struct Case {
  const char* name;
  const char* codec;
  bool op1a;
  uint32_t bits;
  uint32_t channels;
};

TEST_F(MxfUnwrap, PcmSamplesEqualTheSourceForEachLayout) {
  const Case cases[] = {
      {"opatom16", "pcm_s16le", false, 16, 1},
      {"opatom24", "pcm_s24le", false, 24, 1},
      {"op1a16", "pcm_s16le", true, 16, 1},
      {"op1a24", "pcm_s24le", true, 24, 1},
      {"op1a24stereo", "pcm_s24le", true, 24, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mxf = Path(std::string(c.name) + ".mxf");
    const std::string raw = Path(std::string(c.name) + ".pcm");
    ASSERT_TRUE(c.op1a ? mxftest::Op1a(mxf, c.codec, 0.4, static_cast<int>(c.channels))
                       : mxftest::OpAtom(mxf, c.codec, 0.4));
    ASSERT_TRUE(mxftest::RawPcm(raw, c.codec, 0.4, 440, static_cast<int>(c.channels)));

    MxfAudioUnwrapper unwrapper;
    ASSERT_TRUE(unwrapper.Open(mxf)) << velm::mxf::ProblemText(unwrapper.Problem());
    const auto& info = unwrapper.Info();
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.coding, SoundCoding::kPcm);
    EXPECT_TRUE(info.hasPackageUid);
    EXPECT_FALSE(unwrapper.Truncated());

    const std::string wav = Path(std::string(c.name) + ".wav");
    std::string error;
    ASSERT_TRUE(unwrapper.WriteWav(wav, error)) << error;
    EXPECT_EQ(velm::FileSize(wav), static_cast<int64_t>(unwrapper.WavBytes()));
    EXPECT_FALSE(velm::FileExists(wav + ".part"));
    const std::vector<uint8_t> data = mxftest::WavData(wav);
    const std::vector<uint8_t> expected = mxftest::Bytes(raw);
    ASSERT_FALSE(data.empty());
    // OP1a pads the last picture's worth of sound; the samples must agree
    // over the source's length and the file carries no less.
    ASSERT_GE(data.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin()));
    if (!c.op1a) {
      EXPECT_EQ(data.size(), expected.size());
      EXPECT_EQ(info.duration * info.blockAlign, static_cast<int64_t>(data.size()));
    }
  }
}

TEST_F(MxfUnwrap, Aes3SubframesBecomePcm) {
  const std::string mxf = Path("d10.mxf"), raw = Path("d10.pcm");
  if (!mxftest::D10(mxf, 0.12)) GTEST_SKIP() << "this ffmpeg cannot write D-10";
  ASSERT_TRUE(mxftest::RawPcm(raw, "pcm_s16le", 0.12));
  MxfAudioUnwrapper unwrapper;
  ASSERT_TRUE(unwrapper.Open(mxf)) << velm::mxf::ProblemText(unwrapper.Problem());
  EXPECT_EQ(unwrapper.Info().coding, SoundCoding::kAes3Subframes);
  EXPECT_EQ(unwrapper.Info().bits, 16u);
  const uint32_t channels = unwrapper.Info().channels;
  ASSERT_GE(channels, 1u);
  std::string error;
  const std::string wav = Path("d10.wav");
  ASSERT_TRUE(unwrapper.WriteWav(wav, error)) << error;
  const std::vector<uint8_t> data = mxftest::WavData(wav);
  const std::vector<uint8_t> expected = mxftest::Bytes(raw);
  // The sine is on the first channel; the others are silent.
  ASSERT_GE(data.size() / channels, expected.size());
  for (size_t i = 0; i < expected.size() / 2; ++i) {
    ASSERT_EQ(data[i * 2 * channels], expected[i * 2]) << i;
    ASSERT_EQ(data[i * 2 * channels + 1], expected[i * 2 + 1]) << i;
    for (uint32_t c = 1; c < channels; ++c) ASSERT_EQ(data[(i * channels + c) * 2], 0) << i;
  }
}

// Byte-level damage to a clip-wrapped file; each case names what it expects.
TEST_F(MxfUnwrap, DamagedFilesGiveAProblemOrWhatCanBeSaved) {
  const std::string good = Path("good.mxf");
  ASSERT_TRUE(mxftest::OpAtom(good, "pcm_s16le", 0.5));
  const std::vector<uint8_t> bytes = mxftest::Bytes(good);
  const std::vector<uint8_t> essenceKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                           0x0D, 0x01, 0x03, 0x01, 0x16};
  const size_t essence = mxftest::Find(bytes, essenceKey);
  ASSERT_NE(essence, std::string::npos);
  const size_t primer = mxftest::Find(bytes, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D,
                                              0x01, 0x02, 0x01, 0x01, 0x05, 0x01});
  ASSERT_NE(primer, std::string::npos);

  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;      // unwrapping still possible
    bool truncated;  // and only part of the sound is there
  };
  std::vector<Damage> damages;
  damages.push_back({"cut inside the sound", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(essence + 30001)), true, true});
  damages.push_back({"cut inside the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(primer + 300)), false, false});
  damages.push_back({"empty", {}, false, false});
  damages.push_back({"not MXF", std::vector<uint8_t>(100000, 0x06), false, false});
  {
    // Essence length of 2^63 - 1: only the bytes in the file are copied.
    std::vector<uint8_t> b = bytes;
    ASSERT_EQ(b[essence + 16], 0x88);
    b[essence + 17] = 0x7F;
    std::fill(b.begin() + static_cast<long>(essence + 18), b.begin() + static_cast<long>(essence + 25), 0xFF);
    damages.push_back({"huge essence length", b, true, true});
  }
  {
    // Header byte count, partition offsets and set lengths of all ones.
    std::vector<uint8_t> b = bytes;
    std::fill(b.begin() + 20 + 16, b.begin() + 20 + 48, 0xFF);
    damages.push_back({"huge partition sizes", b, true, false});
    std::vector<uint8_t> c = bytes;
    const size_t set = mxftest::Find(c, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53}, primer);
    ASSERT_NE(set, std::string::npos);
    c[set + 16] = 0x88;
    std::fill(c.begin() + static_cast<long>(set + 17), c.begin() + static_cast<long>(set + 20), 0xFF);
    damages.push_back({"huge set length", c, false, false});
  }
  {
    // Every essence container label made the encrypted one.
    std::vector<uint8_t> b = bytes;
    const std::vector<uint8_t> label = {0x0D, 0x01, 0x03, 0x01, 0x02, 0x06};
    for (size_t at = mxftest::Find(b, label); at != std::string::npos; at = mxftest::Find(b, label, at + 1)) {
      b[at + 5] = 0x0B;
    }
    damages.push_back({"encrypted", b, false, false});
    // A generic sound descriptor over an MPEG audio container.
    std::vector<uint8_t> c = bytes;
    const std::vector<uint8_t> wave = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                       0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x48, 0x00};
    const size_t desc = mxftest::Find(c, wave);
    ASSERT_NE(desc, std::string::npos);
    c[desc + 14] = 0x42;
    for (size_t at = mxftest::Find(c, label); at != std::string::npos; at = mxftest::Find(c, label, at + 1)) {
      c[at + 5] = 0x04;
      c[at + 6] = 0x40;
    }
    damages.push_back({"compressed", c, false, false});
  }
  const std::map<std::string, MxfProblem> problems = {
      {"encrypted", MxfProblem::kEncrypted}, {"compressed", MxfProblem::kCompressed},
      {"not MXF", MxfProblem::kNotMxf}, {"empty", MxfProblem::kNotMxf}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string path = Path("damaged.mxf");
    ASSERT_TRUE(mxftest::Store(path, d.bytes));
    MxfAudioUnwrapper unwrapper;
    const bool opened = unwrapper.Open(path);
    EXPECT_EQ(opened, d.opens) << velm::mxf::ProblemText(unwrapper.Problem());
    if (!opened) {
      EXPECT_NE(unwrapper.Problem(), MxfProblem::kNone);
      const auto expected = problems.find(d.name);
      if (expected != problems.end()) EXPECT_EQ(unwrapper.Problem(), expected->second);
      continue;
    }
    EXPECT_EQ(unwrapper.Truncated(), d.truncated);
    EXPECT_LE(unwrapper.DataBytes(), d.bytes.size());
    EXPECT_EQ(unwrapper.DataBytes() % 2, 0u);
    std::string error;
    ASSERT_TRUE(unwrapper.WriteWav(Path("out.wav"), error)) << error;
    EXPECT_EQ(velm::FileSize(Path("out.wav")), static_cast<int64_t>(unwrapper.WavBytes()));
  }
}

TEST_F(MxfUnwrap, AFailedWriteLeavesNoFile) {
  const std::string mxf = Path("a.mxf");
  ASSERT_TRUE(mxftest::OpAtom(mxf, "pcm_s16le", 0.2));
  MxfAudioUnwrapper unwrapper;
  ASSERT_TRUE(unwrapper.Open(mxf));
  std::string error;
  const std::string missing = Path("no-such-folder/a.wav");
  EXPECT_FALSE(unwrapper.WriteWav(missing, error));
  EXPECT_FALSE(error.empty());
  // Truncated between measuring and writing: the short copy is removed.
  std::vector<uint8_t> bytes = mxftest::Bytes(mxf);
  bytes.resize(bytes.size() - 12000);
  MxfAudioUnwrapper changing;
  ASSERT_TRUE(changing.Open(mxf));
  ASSERT_TRUE(mxftest::Store(mxf, bytes));
  EXPECT_FALSE(changing.WriteWav(Path("b.wav"), error));
  EXPECT_FALSE(velm::FileExists(Path("b.wav")));
  EXPECT_FALSE(velm::FileExists(Path("b.wav.part")));
}

}  // namespace
