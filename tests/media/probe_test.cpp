#include "media/probe.h"

#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace velm {
namespace {

using Bytes = std::string;

Bytes Le(uint64_t v, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

Bytes Be(uint64_t v, int n) {
  Bytes b;
  for (int i = n - 1; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

Bytes Chunk(const char* id, const Bytes& body) { return id + Le(body.size(), 4) + body; }

Bytes Fmt(int channels, int rate, int blockAlign) {
  return Chunk("fmt ", Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * blockAlign, 4) +
                           Le(blockAlign, 2) + Le(16, 2));
}

Bytes Riff(const Bytes& chunks, const char* magic = "RIFF") {
  return magic + Le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

// 80-bit extended rates as they are stored in AIFF files.
const Bytes k44100 = Bytes("\x40\x0E\xAC\x44", 4) + Bytes(6, '\0');
const Bytes k48000 = Bytes("\x40\x0E\xBB\x80", 4) + Bytes(6, '\0');

Bytes Comm(int channels, uint32_t frames, const Bytes& rate) {
  return Bytes("COMM") + Be(18, 4) + Be(channels, 2) + Be(frames, 4) + Be(16, 2) + rate;
}

Bytes Form(const char* kind, const Bytes& chunks) {
  return "FORM" + Be(4 + chunks.size(), 4) + kind + chunks;
}

Bytes Flac(int rate, int channels, uint64_t total, int firstBlockType = 0) {
  Bytes b = "fLaC";
  b += static_cast<char>(0x80 | firstBlockType);
  b += Be(34, 3);
  b += Be(4096, 2) + Be(4096, 2) + Be(0, 3) + Be(0, 3);  // block and frame sizes
  uint64_t packed = (static_cast<uint64_t>(rate) << 44) |
                    (static_cast<uint64_t>(channels - 1) << 41) |
                    (static_cast<uint64_t>(15) << 36) | (total & 0xFFFFFFFFFull);
  b += Be(packed, 8);
  b += Bytes(16, '\x11');  // MD5
  return b;
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-probe-");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    scratch_.reset();
  }
  std::string Write(const Bytes& bytes, const std::string& name = "f") {
    const std::string path = JoinPath(dir_, name);
    FilePtr f(OpenFile(path, "wb"));
    EXPECT_TRUE(f);
    if (f) std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    return path;
  }
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string dir_;
};

struct Case {
  const char* name;
  Bytes bytes;
  bool ok;
  double seconds;
  int rate;
  int channels;
};

std::vector<Case> Fixtures() {
  const Bytes pcm48k1s(48000 * 4, '\0');
  return {
      {"wav", Riff(Fmt(2, 48000, 4) + Chunk("data", pcm48k1s)), true, 1.0, 48000, 2},
      {"wav with odd chunk and padding",
       Riff(Fmt(1, 44100, 3) + Chunk("LIST", "abc") + Bytes(1, '\0') +
            Chunk("data", Bytes(44100 * 3 / 2, '\0'))),
       true, 0.5, 44100, 1},
      {"data before fmt", Riff(Chunk("data", Bytes(9600, '\0')) + Fmt(1, 48000, 2)), true, 0.1,
       48000, 1},
      {"data size past the end of the file",
       Riff(Fmt(1, 8000, 2) + "data" + Le(1000000, 4) + Bytes(4000, '\0')), true, 0.25, 8000, 1},
      {"block align 0", Riff(Fmt(2, 48000, 0) + Chunk("data", pcm48k1s)), false, 0, 0, 0},
      {"sample rate 0", Riff(Fmt(2, 0, 4) + Chunk("data", pcm48k1s)), false, 0, 0, 0},
      {"no data chunk", Riff(Fmt(2, 48000, 4)), false, 0, 0, 0},
      {"no fmt chunk", Riff(Chunk("data", pcm48k1s)), false, 0, 0, 0},
      {"short fmt chunk", Riff(Chunk("fmt ", Bytes(14, '\1')) + Chunk("data", pcm48k1s)), false,
       0, 0, 0},
      {"rf64 size from ds64",
       Riff(Chunk("ds64", Le(0, 8) + Le(96000, 8) + Le(0, 8) + Le(0, 4)) + Fmt(2, 48000, 4) +
                "data" + Le(0xFFFFFFFFu, 4) + Bytes(192000, '\0'),
            "RF64"),
       true, 0.5, 48000, 2},
      {"rf64 ds64 size limited to the bytes present",
       Riff(Chunk("ds64", Le(0, 8) + Le(1ull << 40, 8) + Le(0, 8)) + Fmt(1, 48000, 2) + "data" +
                Le(0xFFFFFFFFu, 4) + Bytes(48000, '\0'),
            "RF64"),
       true, 0.5, 48000, 1},
      {"rf64 with fmt after an unknown-size chunk",
       Riff(Chunk("ds64", Le(0, 8) + Le(4, 8) + Le(0, 8)) + "data" + Le(0xFFFFFFFFu, 4) +
                Bytes(4, '\0') + Fmt(1, 48000, 2),
            "RF64"),
       false, 0, 0, 0},
      {"aiff 44100", Form("AIFF", Comm(2, 88200, k44100) + Chunk("SSND", Bytes(16, '\0'))), true,
       2.0, 44100, 2},
      {"aifc 48000 after another chunk",
       Form("AIFC", Bytes("FVER") + Be(4, 4) + Be(0xA2805140u, 4) + Comm(1, 12000, k48000)),
       true, 0.25, 48000, 1},
      {"aiff negative rate",
       Form("AIFF", Comm(1, 100, Bytes("\xC0\x0E\xAC\x44", 4) + Bytes(6, '\0'))), false, 0, 0, 0},
      {"aiff zero rate", Form("AIFF", Comm(1, 100, Bytes(10, '\0'))), false, 0, 0, 0},
      {"aiff huge rate", Form("AIFF", Comm(1, 100, Bytes("\x7F\xFF\xFF", 3) + Bytes(7, '\xFF'))),
       false, 0, 0, 0},
      {"aiff without COMM", Form("AIFF", Chunk("SSND", Bytes(16, '\0'))), false, 0, 0, 0},
      {"flac", Flac(44100, 2, 441000), true, 10.0, 44100, 2},
      {"flac 96k mono 36-bit total", Flac(96000, 1, 96000ull * 600000), true, 600000.0, 96000,
       1},
      {"flac with 0 samples", Flac(44100, 2, 0), false, 0, 0, 0},
      {"flac rate 0", Flac(0, 2, 1000), false, 0, 0, 0},
      {"flac first block not stream info", Flac(44100, 2, 1000, 4), false, 0, 0, 0},
      {"mp3", Bytes("ID3\x04\0\0\0\0\0\x21", 10) + Bytes(100, '\xFF'), false, 0, 0, 0},
      {"ogg", Bytes("OggS\0\x02", 6) + Bytes(100, '\0'), false, 0, 0, 0},
      {"text", "just some notes, not audio\n", false, 0, 0, 0},
      {"RIFF but not WAVE", "RIFF" + Le(4, 4) + "AVI " + Bytes(64, '\0'), false, 0, 0, 0},
      {"shorter than 12 bytes", "RIFF\0\0\0\0WAV", false, 0, 0, 0},
  };
}

TEST_F(ProbeTest, Fixtures) {
  for (const Case& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    MediaInfo info;
    const bool ok = ProbeAudioFile(Write(c.bytes), info);
    EXPECT_EQ(ok, c.ok);
    if (!ok || !c.ok) continue;
    EXPECT_DOUBLE_EQ(info.lengthSeconds, c.seconds);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
  }
}

TEST_F(ProbeTest, MissingFilesAndFolders) {
  MediaInfo info;
  EXPECT_FALSE(ProbeAudioFile(JoinPath(dir_, "missing.wav"), info));
  EXPECT_FALSE(ProbeAudioFile(dir_, info));
  EXPECT_FALSE(ProbeAudioFile("", info));
}

// Every prefix of every fixture, and random bytes behind each magic, give an
// answer without crashing (the sanitizer build checks the reads).
TEST_F(ProbeTest, TruncatedAndRandomFilesNeverCrash) {
  for (const Case& c : Fixtures()) {
    // Every cut inside the headers, then a few further in.
    for (size_t n = 0; n < c.bytes.size() && n < 400; n += n < 80 ? 1 : 13) {
      MediaInfo info;
      const bool ok = ProbeAudioFile(Write(c.bytes.substr(0, n)), info);
      if (ok) {
        EXPECT_GT(info.sampleRate, 0) << c.name << " cut at " << n;
      }
    }
  }
  std::mt19937 rng(5);
  const char* magics[] = {"RIFF", "RF64", "FORM", "fLaC", ""};
  const char* kinds[] = {"WAVE", "AIFF", "AIFC"};
  for (int round = 0; round < 1000; ++round) {
    Bytes b(rng() % 200, '\0');
    for (char& ch : b) ch = static_cast<char>(rng() % 4 == 0 ? rng() : rng() % 4);
    Bytes head = magics[round % 5];
    if (!head.empty() && head != "fLaC") head += Le(rng(), 4) + kinds[rng() % 3];
    MediaInfo info;
    if (ProbeAudioFile(Write(head + b), info)) {
      EXPECT_GT(info.sampleRate, 0);
    }
  }
}

}  // namespace
}  // namespace velm
