// Runs the built velmora command on small files and checks its output.
#include "run_velmora.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Only standard output counts: the listing is compared line for line.
constexpr StandardError kListingOnly = StandardError::kDropped;

std::string Le(uint32_t v, int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

class ProbeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-probe-cli-");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
    // 1.5 s of 48 kHz stereo 16-bit silence.
    const std::string data(48000 * 4 * 3 / 2, '\0');
    const std::string fmt = "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(48000, 4) +
                            Le(192000, 4) + Le(4, 2) + Le(16, 2);
    Write("kick.wav", "RIFF" + Le(4 + 24 + 8 + data.size(), 4) + "WAVE" + fmt + "data" +
                          Le(data.size(), 4) + data);
    Write("notes.txt", "not audio at all\n");
  }
  void Write(const std::string& name, const std::string& bytes) {
    velm::FilePtr f(velm::OpenFile(velm::JoinPath(dir_, name), "wb"));
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  }
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string dir_;
};

TEST_F(ProbeCommand, ListsFilesAndReportsFailures) {
  const std::string kick = dir_ + "/kick.wav", notes = dir_ + "/notes.txt";
  CommandRun ok = Velmora({"probe", kick}, kListingOnly);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, kick + ": WAV, 48000 Hz, 2 ch, 1.5 s\n");

  CommandRun mixed =
      Velmora({"probe", notes, kick, dir_ + "/missing.wav"}, kListingOnly);
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, notes + ": not a readable audio file\n" + kick +
                           ": WAV, 48000 Hz, 2 ch, 1.5 s\n" + dir_ +
                           "/missing.wav: not a readable audio file\n");
}

TEST_F(ProbeCommand, Usage) {
  CommandRun help = Velmora({"probe", "--help"}, kListingOnly);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: velmora probe"), std::string::npos);
  EXPECT_EQ(Velmora({"probe"}, kListingOnly).status, 2);
  EXPECT_EQ(Velmora({"probe", "--bogus", "x.wav"}, kListingOnly).status, 2);
}

}  // namespace
