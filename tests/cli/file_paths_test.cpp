// Paths as users have them, through the command line: folder and file names
// in Japanese, French and German, folders nested past Windows' classic 260
// characters, and on Windows the system's own forms of a folder (backslashes,
// a drive letter in either case, the "\\?\" prefix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run_velmora.h"
#include "support/temp_folder.h"
#include "support/this_process.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

void Put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One second of a mono 16-bit WAV at 48 kHz.
void WriteWav(const std::string& path) {
  const uint32_t frames = 48000;
  std::string b = "RIFF";
  Put(b, 36 + frames * 2, 4);
  b += "WAVEfmt ";
  Put(b, 16, 4), Put(b, 1, 2), Put(b, 1, 2), Put(b, 48000, 4), Put(b, 96000, 4), Put(b, 2, 2);
  Put(b, 16, 2);
  b += "data";
  Put(b, frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) Put(b, i * 29, 2);
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  ASSERT_TRUE(f) << path;
  std::fwrite(b.data(), 1, b.size(), f.get());
}

void WriteText(const std::string& path, const std::string& text) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  ASSERT_TRUE(f) << path;
  std::fwrite(text.data(), 1, text.size(), f.get());
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// One track with one item playing file (relative to the project's folder, or
// to a --media-dir).
std::string ProjectPlaying(const std::string& file) {
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Dialogue\n"
         "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
         file + "\"\n      >\n    >\n  >\n>\n";
}

class CliPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-cli-paths-");
    dir = scratch_->path();
    ASSERT_FALSE(dir.empty());
  }

  // A project in folder playing media beside it, exported referenced and
  // embedded and imported back: the media is found, embedded, extracted and
  // referenced under its own name every time.
  void ExportAndImportIn(const std::string& folder, const std::string& project,
                         const std::string& media) {
    ASSERT_TRUE(velm::CreateDirectories(folder)) << folder;
    WriteWav(velm::JoinPath(folder, media));
    WriteText(velm::JoinPath(folder, project + ".rpp"), ProjectPlaying(media));
    const CommandRun probe = Velmora({"probe", velm::JoinPath(folder, media)}, StandardError::kDropped);
    EXPECT_EQ(probe.out, velm::JoinPath(folder, media) + ": WAV, 48000 Hz, 1 ch, 1 s\n");
    for (bool embed : {false, true}) {
      SCOPED_TRACE(embed ? "embedded" : "referenced");
      const std::string aaf = velm::JoinPath(folder, project + (embed ? " embedded.aaf" : ".aaf"));
      std::vector<std::string> args = {"export", velm::JoinPath(folder, project + ".rpp"), "-o", aaf};
      if (embed) args.push_back("--embed");
      const CommandRun exported = Velmora(args);
      ASSERT_EQ(exported.status, 0) << exported.out;
      EXPECT_NE(exported.out.find("AAF export: saved " + aaf + "\n"), std::string::npos)
          << exported.out;
      EXPECT_NE(exported.out.find(embed ? "1 media files (1 embedded)" : "1 media files (0 embedded)"),
                std::string::npos)
          << exported.out;

      const std::string back = velm::JoinPath(folder, embed ? "back embedded.RPP" : "back.RPP");
      const std::string extracted = velm::JoinPath(folder, "extrait");
      const CommandRun imported =
          Velmora({"import", aaf, "-o", back, "--media-folder", extracted});
      ASSERT_EQ(imported.status, 0) << imported.out;
      const std::string played =
          velm::JoinPath(embed ? extracted : folder, media);
      EXPECT_NE(ReadText(back).find("FILE \"" + played + "\""), std::string::npos)
          << ReadText(back);
      EXPECT_EQ(velm::FileSize(played), 44 + 96000) << played;
    }
  }

  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string dir;
};

TEST_F(CliPaths, FolderAndFileNamesInOtherScripts) {
  ExportAndImportIn(dir + "/Gr\xC3\xB6\xC3\x9F" "e Stra\xC3\x9F" "e/\xE3\x83\x8A\xE3\x83\xAC\xE3\x83\xBC\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3",
                    "caf\xC3\xA9", "prise tr\xC3\xA8s longue.wav");
}

TEST_F(CliPaths, FoldersNestedPastTheClassicWindowsLimit) {
  std::string folder = dir;
  for (int i = 0; folder.size() < 300; ++i) folder += "/Sous-dossier n\xC2\xB0" + std::to_string(i);
  ExportAndImportIn(folder, "session", "take.wav");
}

// The same media folder in each form Windows takes: the export finds the
// media through it, the import extracts into it.
TEST_F(CliPaths, WindowsFormsOfAFolder) {
  if (!testsupport::OnWindows())
    GTEST_SKIP() << "on POSIX a backslash is part of a name and there is no drive letter";
  const std::string media = dir + "/media";
  ASSERT_TRUE(velm::CreateDirectories(media));
  WriteWav(media + "/take.wav");
  ASSERT_TRUE(velm::CreateDirectories(dir + "/session"));
  WriteText(dir + "/session/p.rpp", ProjectPlaying("take.wav"));
  std::string backslashed = media;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string lowerDrive = backslashed;
  lowerDrive[0] = static_cast<char>(lowerDrive[0] | 0x20);
  const std::string forms[] = {media, backslashed, lowerDrive, "\\\\?\\" + backslashed,
                               backslashed + "\\"};
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    const std::string aaf = dir + "/session/p.aaf";
    velm::RemoveFile(aaf);
    const CommandRun exported = Velmora({"export", dir + "/session/p.rpp", "-o", aaf, "--embed",
                                         "--media-dir", form});
    ASSERT_EQ(exported.status, 0) << exported.out;
    EXPECT_NE(exported.out.find("1 media files (1 embedded)"), std::string::npos) << exported.out;

    const std::string extracted = form + (form.back() == '\\' ? "" : "\\") + "extracted";
    const CommandRun imported =
        Velmora({"import", aaf, "-o", dir + "/session/back.RPP", "--media-folder", extracted});
    ASSERT_EQ(imported.status, 0) << imported.out;
    EXPECT_EQ(velm::FileSize(media + "/extracted/take.wav"), 44 + 96000);
    velm::RemoveFile(media + "/extracted/take.wav");
  }
}

}  // namespace
