// Opening an AAF file whose media are not where the editor left them: the
// one question, the folder chosen through the host's file dialog, the media
// found there (MXF unwrapped), the folder remembered for the next session,
// and the import as before when the user declines.
#include <map>
#include <optional>

#include "convert/convert.h"
#include "host_fixture.h"
#include "import/aaf_import.h"
#include "missing_media.h"

namespace {

const char kQuestion[] = "AAF import|3 media files were not found. Search a folder for them?|4";
const char kReadTitle[] = "Choose any file in the folder to search for the media";

class MediaSearchTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (!edit.Make(folder)) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(Start(), 1);
  }

  std::vector<std::string> Open() {
    fakehost::RecordingContext context;
    EXPECT_EQ(host.ImportHandler()->LoadProject(edit.aaf.c_str(), &context), 0);
    return context.lines;
  }

  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  std::map<std::string, std::string> RememberedState() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : host.extState)
      if (key.rfind("velmora/media_folder_", 0) == 0) out[key] = value;
    return out;
  }

  MissingMediaEdit edit;
};

TEST_F(MediaSearchTest, FolderChosenOnceIsSearchedAndRememberedForTheNextSession) {
  if (testsupport::OnWindows()) GTEST_SKIP() << kSystemFolderPicker;
  host.messageBoxAnswers = {6};
  host.readAnswers = {edit.audioFiles + "/kickA01.mxf"};
  const std::vector<std::string> lines = Open();
  EXPECT_EQ(host.messageBoxes, std::vector<std::string>{kQuestion});
  // The file dialog opens in the AAF file's folder and takes any file.
  EXPECT_EQ(host.readCalls, std::vector<std::string>{std::string(kReadTitle) + "|" + folder +
                                                     "/edit/|"});
  const std::string text = Text(lines);
  // The MXF files unwrapped (by name, and by identity), the WAV file found.
  for (const char* file : {"/kick.wav\"", "/snare.wav\"", "Audio Files/room.wav\""})
    EXPECT_NE(text.find(file), std::string::npos) << file << "\n" << text;
  EXPECT_EQ(text.find(".mxf"), std::string::npos) << text;
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(RememberedState(), (std::map<std::string, std::string>{
                                   {"velmora/media_folder_1", edit.audioFiles},
                                   {"velmora/media_folder_2", ""},
                                   {"velmora/media_folder_3", ""},
                                   {"velmora/media_folder_4", ""},
                                   {"velmora/media_folder_5", ""}}));

  // REAPER restarted: the folder is searched first, and nothing is asked.
  plugin = std::make_unique<fakehost::LoadedPlugin>(folder + "/plugin");
  ASSERT_TRUE(plugin->ok()) << plugin->error;
  host.registrations.clear();
  ASSERT_EQ(Start(), 1);
  host.messageBoxes.clear();
  host.readCalls.clear();
  EXPECT_EQ(Open(), lines);
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_TRUE(host.readCalls.empty());
}

// No, or no folder: the import goes on as before, media missing, and the
// summary lists them.
TEST_F(MediaSearchTest, DeclinedOrCancelledImportsWithTheMediaMissing) {
  std::vector<std::string> expected;
  struct Lines : velm::RppSink {
    std::vector<std::string>* out;
    void Line(const std::string& l) override { out->push_back(l); }
  } sink;
  sink.out = &expected;
  velm::ConvertReport report;
  std::string error;
  ASSERT_TRUE(velm::ConvertAaf(edit.aaf, sink, {}, report, error)) << error;
  ASSERT_EQ(report.missingMedia.size(), 3u);
  const std::string summary = velm::FormatImportSummary("AAF import", "reel.aaf", report);

  struct Case {
    const char* what;
    std::vector<int> boxes;
    std::vector<std::optional<std::string>> files;
    size_t fileDialogs;
  } cases[] = {
      {"no", {7}, {}, 0},
      {"closed", {2}, {}, 0},
      {"yes, then cancelled", {6}, {std::nullopt}, 1},
      {"a folder without the media", {6}, {edit.aaf}, 1},
  };
  for (const Case& c : cases) {
    // A yes opens the system's picker there.
    if (testsupport::OnWindows() && c.boxes.front() == 6) continue;
    host.messageBoxes.clear();
    host.readCalls.clear();
    host.console.clear();
    host.messageBoxAnswers = c.boxes;
    host.readAnswers = c.files;
    EXPECT_EQ(Open(), expected) << c.what;
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{kQuestion}) << c.what;
    EXPECT_EQ(host.readCalls.size(), c.fileDialogs) << c.what;
    // The same summary; only the folders searched may be more.
    const size_t searched = summary.find("  Searched:");
    ASSERT_NE(searched, std::string::npos);
    EXPECT_EQ(host.console.substr(0, searched), summary.substr(0, searched)) << c.what;
    EXPECT_TRUE(RememberedState().empty()) << c.what;
  }
}

}  // namespace
