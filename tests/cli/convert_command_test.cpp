// Runs the built velmora convert command and checks its output files and
// messages.
#include <gtest/gtest.h>

#include "run_velmora.h"

#include <cstdio>
#include <memory>
#include <string>

#include "archive/zip_writer.h"
#include "support/file_access.h"
#include "support/temp_folder.h"
#include "support/this_process.h"
#include "util/files.h"

namespace {

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f.get());
}

class ConvertCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
    scratch_ = std::make_unique<testsupport::TempFolder>("velm_convert_cli_");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
  }
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string dir_;
};

}  // namespace

TEST_F(ConvertCommand, WritesTheProjectNextToTheDocument) {
  WriteText(dir_ + "/song.xml",
            "<Project><Structure><Track id=\"t\"/></Structure><Arrangement><Lanes "
            "timeUnit=\"seconds\" track=\"t\"><Audio duration=\"2\"><File path=\"a.wav\" "
            "external=\"true\"/></Audio><Lanes track=\"x\"/></Lanes></Arrangement></Project>");
  CommandRun run = Velmora({"convert", dir_ + "/song.xml"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Converted: 1 tracks, 1 items.\nMedia not found (relink in REAPER): 1 file\n  " +
                         dir_ + "/a.wav\nNot converted:\n- Lanes refer to an unknown track\n");
  const std::string rpp = ReadText(dir_ + "/song.RPP");
  EXPECT_EQ(rpp.compare(0, 34, "<REAPER_PROJECT 0.1 \"7.0/win64\" 0\n"), 0);
  EXPECT_EQ(rpp.substr(rpp.size() - 4), ">\n>\n");
  EXPECT_NE(rpp.find("FILE \"" + dir_ + "/a.wav\"\n"), std::string::npos);
  EXPECT_FALSE(velm::FileExists(dir_ + "/song.RPP.tmp"));

  run = Velmora({"convert", dir_ + "/song.xml", "-o", dir_ + "/other.rpp"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadText(dir_ + "/other.rpp"), rpp);
}

TEST_F(ConvertCommand, FailuresLeaveNoOutput) {
  WriteText(dir_ + "/bad.xml", "<Song/>");
  WriteText(dir_ + "/broken.xml", "<Project><a></Project>");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"convert", dir_ + "/bad.xml"}, 1, "velmora: project.xml has no <Project> element\n"},
      {{"convert", dir_ + "/missing.xml"}, 1, "velmora: cannot read " + dir_ + "/missing.xml\n"},
      {{"convert", dir_ + "/broken.xml"}, 1, "velmora: project.xml could not be parsed: "},
      {{"convert", dir_ + "/bad.xml", "-o"}, 2, "velmora: convert: -o needs a value\n"},
  };
  for (const auto& c : cases) {
    CommandRun run = Velmora(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.out.compare(0, c.message.size(), c.message), 0) << run.out;
  }
  EXPECT_FALSE(velm::FileExists(dir_ + "/bad.RPP"));
  EXPECT_FALSE(velm::FileExists(dir_ + "/bad.RPP.tmp"));
  EXPECT_FALSE(velm::FileExists(dir_ + "/broken.RPP"));
  EXPECT_EQ(Velmora({"convert", "--help"}).status, 0);

  // A conversion that fails while the project is being written leaves a
  // project already at the target as it was.
  const std::string kept = "<REAPER_PROJECT 0.1 \"kept\" 0\n>\n";
  WriteText(dir_ + "/broken.dawproject", "PK not really an archive");
  for (const char* source : {"/broken.xml", "/broken.dawproject"}) {
    WriteText(dir_ + "/kept.RPP", kept);
    EXPECT_EQ(Velmora({"convert", dir_ + source, "-o", dir_ + "/kept.RPP"}).status, 1) << source;
    EXPECT_EQ(ReadText(dir_ + "/kept.RPP"), kept) << source;
    EXPECT_FALSE(velm::FileExists(dir_ + "/kept.RPP.tmp")) << source;
  }
}

// A project another program has open: Windows will not replace it, so the
// command says why and the project stays as it was; POSIX replaces it.
TEST_F(ConvertCommand, TargetOpenInAnotherProgram) {
  WriteText(dir_ + "/song.xml", "<Project><Structure><Track id=\"t\"/></Structure></Project>");
  const std::string kept = "<REAPER_PROJECT 0.1 \"kept\" 0\n>\n";
  WriteText(dir_ + "/open.RPP", kept);
  CommandRun run;
  {
    const testsupport::HeldOpen holder(dir_ + "/open.RPP");
    ASSERT_TRUE(holder.held());
    run = Velmora({"convert", dir_ + "/song.xml", "-o", dir_ + "/open.RPP"});
  }
  EXPECT_FALSE(velm::FileExists(dir_ + "/open.RPP.tmp"));
  if (testsupport::OnWindows()) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "velmora: cannot move the project into place: " + dir_ +
                           "/open.RPP: the file is open in another program\n");
    EXPECT_EQ(ReadText(dir_ + "/open.RPP"), kept);
  } else {
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(ReadText(dir_ + "/open.RPP"), kept);
  }
}

TEST_F(ConvertCommand, DawProjectArchiveWithEmbeddedAudio) {
  WriteText(dir_ + "/take.wav", "RIFF-take");
  {
    velm::ZipWriter zip;
    std::string error;
    ASSERT_TRUE(zip.Create(dir_ + "/song.dawproject", error)) << error;
    ASSERT_TRUE(zip.AddBytes(
        "project.xml",
        "<Project><Structure><Track id=\"t\"/></Structure><Arrangement><Lanes "
        "timeUnit=\"seconds\" track=\"t\"><Audio duration=\"2\"><File path=\"audio/take.wav\" "
        "external=\"false\"/></Audio></Lanes></Arrangement></Project>",
        error));
    ASSERT_TRUE(zip.AddBytes("metadata.xml", "<MetaData><Artist>Band</Artist></MetaData>", error));
    ASSERT_TRUE(zip.AddFile("audio/take.wav", dir_ + "/take.wav", error));
    ASSERT_TRUE(zip.Commit(error)) << error;
  }
  CommandRun run = Velmora({"convert", dir_ + "/song.dawproject"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Converted: 1 tracks, 1 items.\nEmbedded media extracted to: " + dir_ +
                         "/song-media\n");
  const std::string rpp = ReadText(dir_ + "/song.RPP");
  EXPECT_NE(rpp.find("FILE \"" + dir_ + "/song-media/take.wav\"\n"), std::string::npos);
  EXPECT_NE(rpp.find("AUTHOR \"Band\""), std::string::npos) << rpp;
  EXPECT_EQ(ReadText(dir_ + "/song-media/take.wav"), "RIFF-take");

  run = Velmora({"convert", dir_ + "/song.dawproject", "-o", dir_ + "/b.rpp", "--media-folder",
                 dir_ + "/elsewhere"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadText(dir_ + "/elsewhere/take.wav"), "RIFF-take");
  EXPECT_EQ(Velmora({"convert", dir_ + "/song.dawproject", "--media-folder"}).status, 2);

  WriteText(dir_ + "/empty.dawproject", "PK");
  run = Velmora({"convert", dir_ + "/empty.dawproject"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.compare(0, 35, "velmora: not a ZIP archive (or its "), 0) << run.out;
  EXPECT_FALSE(velm::FileExists(dir_ + "/empty.RPP"));
}
