// Extraction of embedded audio under failing file systems: the import warns
// with the system's message, leaves no partial file and does not touch files
// already in the media folder.
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "export/aaf_export.h"
#include "fault_support.h"
#include "import/aaf_import.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/file_access.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

using faults::ScratchDir;

// An AAF file embedding a 400 KB WAV file, written by the export.
std::string MakeEmbeddedAaf(const ScratchDir& dir) {
  EXPECT_TRUE(faults::WriteAll(dir.File("take.wav"), faults::WavBytes(200000)));
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0\" 0\n  <TRACK\n    <ITEM\n      POSITION 0\n"
      "      LENGTH 4\n      <SOURCE WAVE\n        FILE \"take.wav\"\n      >\n    >\n  >\n>\n";
  velm::AafExportOptions options;
  options.embedMedia = true;
  options.searchFolders = {dir.path};
  velm::AafExportReport report;
  std::string error;
  const std::string aaf = dir.File("song.aaf");
  EXPECT_TRUE(velm::ExportAaf(project, aaf, options, report, error)) << error;
  EXPECT_EQ(report.embeddedFiles, 1);
  velm::RemoveFile(dir.File("take.wav"));
  return aaf;
}

// Imports and returns "ok" or "failed: <error>", then the warnings, one a line.
std::string Import(const std::string& aaf, const std::string& mediaFolder) {
  velm::ConvertOptions options;
  options.mediaFolder = mediaFolder;
  velm::ConvertReport report;
  std::string xml, error;
  std::string text = velm::AafToProjectXml(aaf, options, velm::AafImportOptions(), xml, report, error)
                         ? "ok\n"
                         : "failed: " + error + "\n";
  for (const std::string& w : report.warnings) text += w + "\n";
  return text;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  return names;
}

// A file from elsewhere under the name the extraction would like to use.
const std::vector<uint8_t> kOldTake = {'k', 'e', 'e', 'p'};

// The media folder "media" of dir, holding kOldTake as take.wav.
std::string MediaFolderWithOldTake(const ScratchDir& dir) {
  const std::string media = dir.File("media");
  EXPECT_TRUE(velm::CreateDirectories(media));
  EXPECT_TRUE(faults::WriteAll(velm::JoinPath(media, "take.wav"), kOldTake));
  return media;
}

TEST(ImportFaults, FileSizeLimitDuringExtraction) {
  if (!testsupport::CanFork()) GTEST_SKIP() << testsupport::kNoForkedChild;
  ScratchDir dir("import-fsize");
  const std::string aaf = MakeEmbeddedAaf(dir);
  const std::string media = MediaFolderWithOldTake(dir);
  const std::vector<uint8_t>& old = kOldTake;

  const std::string result =
      faults::RunWithFileSizeLimit(64 * 1024, [&] { return Import(aaf, media); });
  EXPECT_EQ(result.rfind("ok\n", 0), 0u) << result;
  EXPECT_NE(result.find("Could not extract embedded audio: "), std::string::npos) << result;
  EXPECT_EQ(FilesIn(media), std::vector<std::string>{"take.wav"});
  EXPECT_EQ(faults::ReadAll(velm::JoinPath(media, "take.wav")), old);

  // Without the limit the same import extracts beside the old file.
  const std::string again = Import(aaf, media);
  EXPECT_EQ(again.find("Could not extract"), std::string::npos) << again;
  EXPECT_EQ(FilesIn(media).size(), 2u);
  EXPECT_EQ(faults::ReadAll(velm::JoinPath(media, "take.wav")), old);
}

// Every candidate media folder blocked by a regular file in its path: the
// import warns once and goes on without the embedded audio.
TEST(ImportFaults, NoMediaFolderCanBeCreated) {
  ScratchDir dir("import-nofolder");
  const std::string aaf = MakeEmbeddedAaf(dir);
  const std::vector<uint8_t> blocker = {'x'};
  ASSERT_TRUE(faults::WriteAll(dir.File("plain"), blocker));
  ASSERT_TRUE(faults::WriteAll(dir.File("song-media"), blocker));  // beside the AAF file
  // The temporary-folder candidate is blocked too.
  const testsupport::ScopedTemporaryFolder temporary(dir.File("plain"));
  const std::string result = Import(aaf, velm::JoinPath(dir.File("plain"), "media"));
  EXPECT_EQ(result.rfind("ok\n", 0), 0u) << result;
  EXPECT_NE(result.find("Could not create a folder for the extracted audio files"),
            std::string::npos)
      << result;
  EXPECT_EQ(faults::ReadAll(dir.File("song-media")), blocker);
  EXPECT_EQ(faults::ReadAll(dir.File("plain")), blocker);
}

// A media folder without write permission, holding a file from elsewhere:
// the import (run as an ordinary user, since root writes anyway) warns, goes
// on without the embedded audio and leaves the folder as it was.
TEST(ImportFaults, ReadOnlyMediaFolder) {
  ScratchDir dir("import-readonly");
  const std::string aaf = MakeEmbeddedAaf(dir);
  const std::string media = MediaFolderWithOldTake(dir);
  const std::vector<uint8_t>& old = kOldTake;
  if (!testsupport::SetFolderWritable(media, false))
    GTEST_SKIP() << "folders have no write permission to take away here (Windows ignores a "
                    "folder's read-only attribute)";
  const std::string result = faults::RunAsOrdinaryUser([&] { return Import(aaf, media); });
  testsupport::SetFolderWritable(media, true);
  if (result == testsupport::kNoOrdinaryUser) GTEST_SKIP() << result;
  EXPECT_EQ(result.rfind("ok\n", 0), 0u) << result;
  EXPECT_NE(result.find("Could not write extracted audio: " + media + "/take_2.wav"),
            std::string::npos)
      << result;
  EXPECT_EQ(FilesIn(media), std::vector<std::string>{"take.wav"});
  EXPECT_EQ(faults::ReadAll(velm::JoinPath(media, "take.wav")), old);
}

}  // namespace
