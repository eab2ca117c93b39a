// Export under failing file systems: the call reports the failure with the
// system's message, leaves no ".tmp" file and leaves an existing target file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "export/aaf_export.h"
#include "fault_support.h"
#include "support/child_process.h"
#include "support/file_access.h"
#include "support/this_process.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace {

using faults::ScratchDir;

const std::vector<uint8_t> kOldTarget = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// One track playing a.wav; a second one playing other.bin, a file no reader
// knows, so that the export asks the probe hook about it after a.wav has
// been registered: the hook is where the file system changes under the export.
std::string Project() {
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n"
         "  <TRACK\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
         "      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n"
         "  <TRACK\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
         "      <SOURCE WAVE\n        FILE \"other.bin\"\n      >\n    >\n  >\n>\n";
}

struct Export {
  bool ok = false;
  std::string error;
};

Export RunExport(const ScratchDir& dir, const std::string& target,
           const std::function<void()>& afterRegistration = {}) {
  velm::AafExportOptions options;
  options.embedMedia = true;
  options.searchFolders = {dir.path};
  options.probe = [&](const std::string&, velm::MediaInfo&) {
    if (afterRegistration) afterRegistration();
    return false;
  };
  velm::AafExportReport report;
  Export result;
  result.ok = velm::ExportAaf(Project(), target, options, report, result.error);
  return result;
}

void MakeMedia(const ScratchDir& dir, uint32_t frames) {
  ASSERT_TRUE(faults::WriteAll(dir.File("a.wav"), faults::WavBytes(frames)));
  ASSERT_TRUE(faults::WriteAll(dir.File("other.bin"), std::vector<uint8_t>(64, 0x5A)));
}

// Media that change between registration and writing, small (read before the
// output is opened) and large (copied while writing): both fail naming the file.
TEST(ExportFaults, MediaRemovedOrTruncatedAfterRegistration) {
  struct Case {
    const char* name;
    uint32_t frames;
    std::function<void(const std::string&)> change;
  };
  const Case cases[] = {
      {"small file removed", 500, [](const std::string& p) { ASSERT_TRUE(velm::RemoveFile(p)); }},
      {"large file removed", 200000, [](const std::string& p) { ASSERT_TRUE(velm::RemoveFile(p)); }},
      {"small file truncated", 500, [](const std::string& p) { ASSERT_TRUE(faults::Truncate(p, 300)); }},
      {"large file truncated", 200000,
       [](const std::string& p) { ASSERT_TRUE(faults::Truncate(p, 100000)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("media");
    MakeMedia(dir, c.frames);
    const std::string target = dir.File("out.aaf");
    ASSERT_TRUE(faults::WriteAll(target, kOldTarget));
    const std::string media = dir.File("a.wav");
    Export e = RunExport(dir, target, [&] { c.change(media); });
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "cannot read " + media);
    EXPECT_EQ(faults::ReadAll(target), kOldTarget);
    EXPECT_FALSE(velm::FileExists(target + ".tmp"));
  }
}

// The file-size limit cuts the output short: the short write is reported,
// the partial file removed, the old target kept.
TEST(ExportFaults, FileSizeLimitCutsTheOutputShort) {
  if (!testsupport::CanFork()) GTEST_SKIP() << testsupport::kNoForkedChild;
  ScratchDir dir("fsize");
  MakeMedia(dir, 200000);
  const std::string target = dir.File("out.aaf");
  ASSERT_TRUE(faults::WriteAll(target, kOldTarget));
  const std::string error = faults::RunWithFileSizeLimit(64 * 1024, [&] {
    Export e = RunExport(dir, target);
    return e.ok ? std::string("succeeded") : e.error;
  });
  EXPECT_EQ(error, "write error on " + target + ".tmp");
  EXPECT_EQ(faults::ReadAll(target), kOldTarget);
  EXPECT_FALSE(velm::FileExists(target + ".tmp"));
}

// Targets that cannot be written: inside a "folder" that is a regular file,
// a target that is a folder, and a temporary name taken by a folder.
TEST(ExportFaults, TargetsThatCannotBeWritten) {
  ScratchDir dir("targets");
  MakeMedia(dir, 500);
  ASSERT_TRUE(faults::WriteAll(dir.File("plain"), kOldTarget));
  {
    const std::string target = velm::JoinPath(dir.File("plain"), "out.aaf");
    Export e = RunExport(dir, target);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "cannot write " + target + ".tmp");
    EXPECT_EQ(faults::ReadAll(dir.File("plain")), kOldTarget);
  }
  {
    const std::string target = dir.File("folder.aaf");
    ASSERT_TRUE(velm::CreateDirectories(target));
    ASSERT_TRUE(faults::WriteAll(velm::JoinPath(target, "inside"), kOldTarget));
    Export e = RunExport(dir, target);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "Could not write " + target + ": " + velm::platform::ErrorText(EISDIR));
    EXPECT_EQ(faults::ReadAll(velm::JoinPath(target, "inside")), kOldTarget);
    EXPECT_FALSE(velm::FileExists(target + ".tmp"));
  }
  {
    const std::string target = dir.File("blocked.aaf");
    ASSERT_TRUE(faults::WriteAll(target, kOldTarget));
    ASSERT_TRUE(velm::CreateDirectories(velm::JoinPath(target + ".tmp", "inside")));
    Export e = RunExport(dir, target);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "cannot write " + target + ".tmp");
    EXPECT_EQ(faults::ReadAll(target), kOldTarget);
  }
}

// A target another program has open, or that is read-only: Windows refuses
// to replace it, and the export says why and leaves it as it was; POSIX
// replaces it (a program that has it open keeps reading the old file). Wine
// replaces a read-only file too: a refusal, where there is one, must name
// the right reason.
TEST(ExportFaults, TargetOpenElsewhereOrReadOnly) {
  struct Case {
    const char* what;
    bool heldOpen;  // else read-only
    std::string windowsReason;
  };
  const Case cases[] = {
      {"open in another program", true, velm::platform::ErrorText(EBUSY)},
      {"read-only", false, velm::platform::ErrorText(EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("protected");
    MakeMedia(dir, 500);
    const std::string target = dir.File("out.aaf");
    ASSERT_TRUE(faults::WriteAll(target, kOldTarget));
    std::optional<testsupport::HeldOpen> holder;
    if (c.heldOpen) {
      holder.emplace(target);
      ASSERT_TRUE(holder->held());
    } else {
      ASSERT_TRUE(testsupport::SetReadOnly(target, true));
    }
    const Export e = RunExport(dir, target);
    holder.reset();
    testsupport::SetReadOnly(target, false);
    EXPECT_FALSE(velm::FileExists(target + ".tmp"));
    if (testsupport::OnWindows() && (c.heldOpen || !e.ok)) {
      EXPECT_FALSE(e.ok);
      EXPECT_EQ(e.error, "Could not write " + target + ": " + c.windowsReason);
      EXPECT_EQ(faults::ReadAll(target), kOldTarget);
    } else {
      EXPECT_TRUE(e.ok) << e.error;
      EXPECT_NE(faults::ReadAll(target), kOldTarget);
    }
  }
}

// A folder without write permission, holding an old target. Root writes
// there anyway, so the export runs as an ordinary user.
TEST(ExportFaults, ReadOnlyOutputFolder) {
  ScratchDir dir("readonly");
  MakeMedia(dir, 500);
  const std::string out = dir.File("out");
  ASSERT_TRUE(velm::CreateDirectories(out));
  const std::string target = velm::JoinPath(out, "song.aaf");
  ASSERT_TRUE(faults::WriteAll(target, kOldTarget));
  if (!testsupport::SetFolderWritable(out, false))
    GTEST_SKIP() << "folders have no write permission to take away here (Windows ignores a "
                    "folder's read-only attribute)";
  const std::string result = faults::RunAsOrdinaryUser([&] {
    const Export e = RunExport(dir, target);
    return e.ok ? std::string("ok") : "failed: " + e.error;
  });
  testsupport::SetFolderWritable(out, true);
  if (result == testsupport::kNoOrdinaryUser) GTEST_SKIP() << result;
  EXPECT_EQ(result, "failed: cannot write " + target + ".tmp");
  EXPECT_EQ(faults::ReadAll(target), kOldTarget);
  EXPECT_EQ(faults::ReadAll(target + ".tmp").size(), 0u);
}

}  // namespace
