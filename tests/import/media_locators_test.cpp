// Locators written on other machines: a drive letter, a server share, a Mac
// volume, a user folder with accents. The files travel with the AAF file in
// a folder beside it, and the import finds each there by the end of its
// path, on every system; a share on a server that does not exist is given up
// on, not waited for.
#include <gtest/gtest.h>

#include <vector>

#include "aaf/model_ids.h"
#include "aaf_fixture.h"
#include "import/importer.h"
#include "test_support.h"
#include "wav_files.h"
#include "util/platform.h"

namespace {

using testsupport::AafFixture;
using velm::JoinPath;

TEST(MediaLocators, ForeignLocationsAreFoundBesideTheAafFile) {
  const struct {
    const char* url;
    const char* beside;  // where the file is, relative to the AAF file; empty: nowhere
    const char* missing;  // the path a missing file is listed under
  } cases[] = {
      {"file:///D%3A/Sessions/Audio%20Files/drive.wav", "Audio Files/drive.wav", ""},
      {"file://velmora-no-such-server.invalid/Projects/Audio%20Files/share.wav",
       "Audio Files/share.wav", ""},
      {"file:///Volumes/Media/Audio%20Files/volume.wav", "Audio Files/volume.wav", ""},
      {"file:///C:/Users/J%C3%A9r%C3%B4me/Audio%20Files/caf%C3%A9.wav",
       "Audio Files/caf\xC3\xA9.wav", ""},
      {"file://velmora-no-such-server.invalid/Projects/gone.wav", "",
       "//velmora-no-such-server.invalid/Projects/gone.wav"},
  };
  const std::string dir =
      testsupport::ScratchDir("locators-" + std::to_string(velm::platform::ProcessId()));
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(velm::CreateDirectories(JoinPath(dir, "Audio Files")));
  AafFixture f;
  std::vector<int> clips;
  for (const auto& c : cases) {
    if (*c.beside) {
      ASSERT_TRUE(testsupport::WriteWav16(JoinPath(dir, c.beside), 1, 48000,
                                          std::vector<int16_t>(4800, 100)));
    }
    clips.push_back(f.SourceClip(4800, f.MasterWithFile(c.url, 1, 4800), 1));
  }
  const int comp = f.Composition(f.NewMobId(), "edit", velm::aaf::UsageType::Usage_TopLevel);
  f.Slot(comp, 1, velm::AafRational{48000, 1}, f.Sequence(clips, 4800 * 5));
  const std::string aaf = JoinPath(dir, "edit.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(aaf, error)) << error;

  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = JoinPath(dir, "media");
  velm::ConvertReport report;
  velm::aafimport::Importer importer(aaf, convertOptions, velm::AafImportOptions(), report);
  std::string xml;
  ASSERT_TRUE(importer.Build(xml, error)) << error;
  ASSERT_EQ(importer.essences.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string expected = *c.beside ? JoinPath(dir, c.beside) : c.missing;
    EXPECT_EQ(importer.essences[i]->path, expected) << c.url;
  }
}

}  // namespace
