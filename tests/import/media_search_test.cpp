// Finding missing media: the remembered folders searched silently, the one
// question with the count of missing files, the second import with the
// chosen folder, and which folders are remembered afterwards.
#include <gtest/gtest.h>

#include "aaf_fixture.h"
#include "import/media_search.h"
#include "support/temp_folder.h"
#include "support/this_process.h"
#include "test_support.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"
#include "wav_files.h"

namespace {

using velm::JoinPath;

constexpr velm::AafRational k48k{48000, 1};

TEST(WithFolderFirst, PutsTheFolderFirstOnceAndKeepsFive) {
  using List = std::vector<std::string>;
  struct Case {
    const char* what;
    List folders;
    std::string folder;
    List expected;
  } cases[] = {
      {"first folder", {}, "/a", {"/a"}},
      {"moved to the front", {"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
      {"a trailing separator is the same folder", {"/a", "/b/"}, "/b", {"/b", "/a"}},
      {"the oldest goes past five", {"/1", "/2", "/3", "/4", "/5"}, "/6",
       {"/6", "/1", "/2", "/3", "/4"}},
      {"no folder keeps the list", {"/a", "", "/b"}, "", {"/a", "/b"}},
      // Windows' file names ignore case; POSIX file systems mostly do not.
      {"another case", {"/Media"}, "/media",
       testsupport::OnWindows() ? List{"/media"} : List{"/media", "/Media"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velm::WithFolderFirst(c.folders, c.folder), c.expected) << c.what;
}

class MediaSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::ScratchDir("media-search-" + std::to_string(velm::platform::ProcessId()));
    drive = JoinPath(dir, "drive");
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(drive, "Project/Audio Files")));
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(dir, "edit")));
    // Two files at the editor's paths, one of them played twice; a third
    // that is nowhere.
    testsupport::AafFixture f("Avid Technology, Inc.", "Pro Tools");
    const velm::MobId dialog = f.MasterWithFile("file:///Volumes/Edit/Audio/Dialog_01.wav", 1, 4800, "Dialog_01");
    const velm::MobId fx = f.MasterWithFile("file:///C:/Users/ed/Audio/FX%20door.wav", 1, 4800, "FX door");
    const velm::MobId gone = f.MasterWithFile("file:///C:/Users/ed/Audio/gone.wav", 1, 4800, "gone");
    const int comp = f.Composition(f.NewMobId(), "reel", velm::aaf::UsageType::Usage_TopLevel);
    f.Slot(comp, 1, k48k,
           f.Sequence({f.SourceClip(4800, dialog, 1), f.SourceClip(4800, fx, 1),
                       f.SourceClip(4800, dialog, 1), f.SourceClip(4800, gone, 1)},
                      19200));
    aaf = JoinPath(dir, "edit/reel.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(aaf, error)) << error;
    const std::vector<int16_t> samples(4800, 100);
    for (const char* name : {"Project/Audio Files/Dialog_01.wav", "Project/fx door.WAV"})
      ASSERT_TRUE(testsupport::WriteWav16(JoinPath(drive, name), 1, 48000, samples));
  }
  void TearDown() override { testsupport::RemoveTree(dir); }

  // Imports with the remembered folders; every question is logged and
  // answered with answer.
  velm::MediaSearchResult Import(const std::vector<std::string>& remembered,
                                 const std::string& answer) {
    velm::MediaSearchResult result;
    std::string error;
    const velm::AskForMediaFolder ask = [&](size_t missing) {
      questions.push_back(missing);
      return answer;
    };
    EXPECT_TRUE(velm::ImportAafFindingMedia(aaf, velm::ConvertOptions(), velm::AafImportOptions(),
                                            remembered, ask, result, error))
        << error;
    return result;
  }

  static std::string Lines(const velm::MediaSearchResult& r) {
    std::string text;
    for (const std::string& line : r.lines) text += line + "\n";
    return text;
  }

  std::string dir, drive, aaf;
  std::vector<size_t> questions;
};

TEST_F(MediaSearch, AsksOnceWithTheCountAndImportsAgainWithTheFolder) {
  const velm::MediaSearchResult r = Import({}, drive);
  // Dialog_01 counts once although two clips play it.
  EXPECT_EQ(questions, std::vector<size_t>{3});
  EXPECT_EQ(r.chosenFolder, drive);
  EXPECT_TRUE(r.chosenFolderHelped);
  EXPECT_EQ(r.remembered, std::vector<std::string>{drive});
  // By name, in any case and at any depth below the folder.
  const std::string lines = Lines(r);
  EXPECT_NE(lines.find("FILE \"" + JoinPath(drive, "Project/Audio Files/Dialog_01.wav") + "\""),
            std::string::npos) << lines;
  EXPECT_NE(lines.find("FILE \"" + JoinPath(drive, "Project/fx door.WAV") + "\""),
            std::string::npos) << lines;
  EXPECT_EQ(r.report.missingMedia, std::vector<std::string>{"C:/Users/ed/Audio/gone.wav"});
  EXPECT_NE(std::find_if(r.report.searchedFolders.begin(), r.report.searchedFolders.end(),
                         [&](const std::string& f) { return f.rfind(drive, 0) == 0; }),
            r.report.searchedFolders.end());
}

TEST_F(MediaSearch, RememberedFoldersAreSearchedFirstWithoutAsking) {
  const velm::MediaSearchResult first = Import({}, drive);
  questions.clear();
  // Only gone.wav is missing now: the question comes, for one file, and a
  // folder that holds nothing is not remembered.
  const std::string empty = JoinPath(dir, "empty");
  ASSERT_TRUE(velm::CreateDirectories(empty));
  const std::string vanished = JoinPath(dir, "unplugged drive");
  const velm::MediaSearchResult again = Import({drive, vanished}, empty);
  EXPECT_EQ(questions, std::vector<size_t>{1});
  EXPECT_FALSE(again.chosenFolderHelped);
  EXPECT_EQ(again.remembered, (std::vector<std::string>{drive, vanished}));
  EXPECT_EQ(Lines(again), Lines(first));
  // A remembered folder that is not there is not listed as searched.
  for (const std::string& folder : again.report.searchedFolders)
    EXPECT_EQ(folder.find("unplugged"), std::string::npos) << folder;
}

TEST_F(MediaSearch, NoFolderOrNothingMissingImportsOnce) {
  const velm::MediaSearchResult declined = Import({}, "");
  EXPECT_EQ(questions, std::vector<size_t>{3});
  EXPECT_EQ(declined.report.missingMedia.size(), 3u);
  EXPECT_TRUE(declined.chosenFolder.empty());
  EXPECT_TRUE(declined.remembered.empty());

  // Every file there: no question at all.
  questions.clear();
  const std::vector<int16_t> samples(4800, 100);
  ASSERT_TRUE(testsupport::WriteWav16(JoinPath(drive, "gone.wav"), 1, 48000, samples));
  const velm::MediaSearchResult complete = Import({drive}, "/never/asked");
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(complete.report.missingMedia.empty());
  EXPECT_EQ(complete.remembered, std::vector<std::string>{drive});
}

}  // namespace
