#include "util/files.h"

#include "util/paths.h"

#include "support/environment.h"
#include "support/temp_folder.h"
#include "support/this_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velm {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-files-");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    scratch_.reset();
  }
  void Write(const std::string& path, const std::string& bytes) {
    FilePtr f(OpenFile(path, "wb"));
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
  }
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string root_;
};

TEST_F(FilesTest, CreateDirectoriesAndList) {
  const std::string deep = JoinPath(root_, "a/b/c");
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_EQ(FileSize(JoinPath(root_, "a")), -1);  // a folder has no size
  EXPECT_FALSE(FileExists(deep));
  EXPECT_TRUE(CreateDirectories(deep));          // again: already there
  EXPECT_TRUE(CreateDirectories(deep + "/"));    // trailing separator
  EXPECT_TRUE(CreateDirectories(""));

  Write(JoinPath(root_, "a/file.txt"), "hello");
  EXPECT_FALSE(CreateDirectories(JoinPath(root_, "a/file.txt/sub")));

  std::vector<std::string> names;
  std::vector<bool> folders;
  ASSERT_TRUE(ListDirectory(JoinPath(root_, "a"), names, folders));
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(folders.size(), 2u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(folders[i], names[i] == "b") << names[i];

  names.assign(3, "stale");
  folders.assign(3, true);
  EXPECT_FALSE(ListDirectory(JoinPath(root_, "missing"), names, folders));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(folders.empty());
}

TEST_F(FilesTest, ReadSizeRenameRemove) {
  const std::string path = JoinPath(root_, "data.bin");
  std::string bytes(200000, '\0');  // several read chunks
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Write(path, bytes);

  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(FileSize(path), 200000);
  std::vector<uint8_t> read{1, 2, 3};
  ASSERT_TRUE(ReadFileBytes(path, read));
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

  FilePtr f(OpenFile(path, "rb"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(SeekFile(f.get(), 199999));
  EXPECT_EQ(std::fgetc(f.get()), static_cast<uint8_t>(bytes[199999]));
  EXPECT_FALSE(SeekFile(nullptr, 0));
  f.reset();

  const std::string moved = JoinPath(root_, "moved.bin");
  EXPECT_TRUE(RenameFile(path, moved));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(FileSize(path), -1);
  EXPECT_FALSE(ReadFileBytes(path, read));
  EXPECT_TRUE(RemoveFile(moved));
  EXPECT_FALSE(RemoveFile(moved));
  EXPECT_EQ(OpenFile(moved, "rb"), nullptr);
}

// The folder the system names for temporary files (TMPDIR; TMP, then TEMP
// on Windows), with '/' separators like every path the code joins and
// writes, and without GetTempPathW's trailing separator.
TEST(TempDirectory, FollowsTheSystemsVariable) {
  const bool windows = testsupport::OnWindows();
  testsupport::ScopedTemporaryFolder set(windows ? "C:\\Users\\Ana\\Temp" : "/var/tmp/x");
  EXPECT_EQ(TempDirectory(), windows ? "C:/Users/Ana/Temp" : "/var/tmp/x");
}

TEST(TempDirectory, FallsBackToTmp) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "GetTempPathW falls back to TEMP, USERPROFILE and the Windows folder";
  for (const std::optional<std::string>& value : {std::optional<std::string>(""),
                                                   std::optional<std::string>()}) {
    testsupport::ScopedEnvironment set("TMPDIR", value);
    EXPECT_EQ(TempDirectory(), "/tmp") << (value ? "empty" : "unset");
  }
}

}  // namespace
}  // namespace velm
