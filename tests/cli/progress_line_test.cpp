// The progress line of long media work is drawn on a terminal only: a log or
// a pipe that collects standard error gets the messages and no redrawn lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "run_velmora.h"
#include "support/temp_folder.h"
#include "support/terminal.h"
#include "util/files.h"

namespace {

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit WAV of frames frames at 48 kHz.
bool WriteWav(const std::string& path, uint32_t frames) {
  std::vector<uint8_t> b;
  const uint32_t data = frames * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4), Put(b, 1, 2), Put(b, 1, 2), Put(b, 48000, 4), Put(b, 96000, 4), Put(b, 2, 2);
  Put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, data, 4);
  for (uint32_t i = 0; i < frames; ++i) Put(b, i * 37, 2);
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(b.data(), 1, b.size(), f.get()) == b.size();
}

// A project playing four seconds of tone, embedded by the export: enough
// media work for a progress line.
class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
    scratch_ = std::make_unique<testsupport::TempFolder>("velm_progress_");
    dir = scratch_->path();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(WriteWav(dir + "/tone.wav", 48000 * 4));
    const std::string rpp =
        "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME A\n"
        "    <ITEM\n      POSITION 0\n      LENGTH 4\n      <SOURCE WAVE\n        FILE \"" +
        dir + "/tone.wav\"\n      >\n    >\n  >\n>\n";
    velm::FilePtr f(velm::OpenFile(dir + "/p.rpp", "wb"));
    ASSERT_TRUE(f);
    std::fputs(rpp.c_str(), f.get());
  }
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string dir;
};

TEST_F(ProgressLine, DrawnOnATerminal) {
  const testsupport::TerminalRun run = testsupport::RunWithErrorsOnTerminal(
      {VELMORA_PATH, "export", dir + "/p.rpp", "--embed", "-o", dir + "/t.aaf"});
  if (!run.ran) GTEST_SKIP() << run.whyNot;
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_NE(run.shown.find("\rEmbedding media: 100% ("), std::string::npos) << run.shown;
}

TEST_F(ProgressLine, NotDrawnOnAPipe) {
  const CommandRun piped = Velmora({"export", dir + "/p.rpp", "--embed", "-o", dir + "/p.aaf"});
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(piped.out.find("Embedding media"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
}

}  // namespace
