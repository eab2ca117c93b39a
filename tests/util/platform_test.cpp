// The platform layer as the code above relies on it, on whichever
// implementation is built (Linux, portable POSIX, Windows).
#include "util/platform.h"

#include "util/file_copy.h"
#include "util/files.h"
#include "util/paths.h"

#include "support/this_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velm {
namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fd = platform::CreateUniqueFile(platform::TemporaryFolder(), "velm-platform-", root_);
    ASSERT_GE(fd, 0);
    platform::Close(fd);
    ASSERT_TRUE(platform::Remove(root_));
    ASSERT_TRUE(platform::MakeFolder(root_));
  }
  void TearDown() override { RemoveTree(root_); }

  static void RemoveTree(const std::string& path) {
    std::vector<std::string> names;
    std::vector<bool> folders;
    if (platform::ListFolder(path, names, folders))
      for (const std::string& name : names) RemoveTree(JoinPath(path, name));
    platform::Remove(path);
  }
  static std::string Contents(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
  }
  static void Put(const std::string& path, const std::string& bytes) {
    FilePtr f(platform::OpenStream(path, "wb"));
    ASSERT_TRUE(f) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    std::vector<bool> folders;
    EXPECT_TRUE(platform::ListFolder(root_, names, folders));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
};

// Text mode would turn "\n" into "\r\n" and stop reading at 0x1A.
TEST_F(PlatformTest, FilesAreBinary) {
  const std::string bytes("\n\x1a\n\r\0end", 8);
  const std::string viaStream = JoinPath(root_, "stream.bin");
  Put(viaStream, bytes);
  EXPECT_EQ(Contents(viaStream), bytes);

  const std::string viaFd = JoinPath(root_, "fd.bin");
  const int fd = platform::Open(viaFd, platform::OpenFor::kCreateNew);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, bytes.data(), bytes.size()));
  EXPECT_TRUE(platform::Close(fd));
  EXPECT_EQ(platform::Status(viaFd).size, bytes.size());
  EXPECT_EQ(Contents(viaFd), bytes);
}

// Names from Pro Tools and Media Composer sessions in Japanese, French and
// German, and a path longer than Windows' classic 260 characters.
TEST_F(PlatformTest, Utf8AndLongPathsRoundTrip) {
  const std::string names[] = {"café.wav", "ナレーション_01.wav", "Größe Straße.aif"};
  for (const std::string& name : names) Put(JoinPath(root_, name), name);
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(), expected);
  for (const std::string& name : names) {
    EXPECT_TRUE(platform::Status(JoinPath(root_, name)).isRegular) << name;
    EXPECT_EQ(Contents(JoinPath(root_, name)), name);
  }

  std::string deep = root_;
  for (int i = 0; deep.size() < 300; ++i) deep = JoinPath(deep, "Sous-dossier n°" + std::to_string(i));
  ASSERT_TRUE(CreateDirectories(deep)) << deep.size();
  const std::string file = JoinPath(deep, "prise très longue.wav");
  Put(file, "long");
  EXPECT_EQ(Contents(file), "long");
  EXPECT_EQ(FileSize(file), 4);
  EXPECT_TRUE(platform::Replace(file, file + ".2"));
  EXPECT_TRUE(platform::Remove(file + ".2"));
}

// A path the user types or another program hands over names the same file
// whatever form Windows lets it take: backslashes, a drive letter in either
// case, the "\\?\" prefix that lifts the MAX_PATH limit.
TEST_F(PlatformTest, WindowsFormsOfAPathNameOneFile) {
  if (!testsupport::OnWindows())
    GTEST_SKIP() << "on POSIX a backslash is part of a name and there is no drive letter";
  Put(JoinPath(root_, "take.wav"), "take");
  std::string backslashed = root_;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string lowerDrive = backslashed;
  lowerDrive[0] = static_cast<char>(lowerDrive[0] | 0x20);
  for (const std::string& folder : {backslashed, lowerDrive, "\\\\?\\" + backslashed,
                                    backslashed + "\\.\\"}) {
    SCOPED_TRACE(folder);
    const std::string file = folder + (folder.back() == '\\' ? "" : "\\") + "take.wav";
    EXPECT_TRUE(platform::Status(file).isRegular);
    EXPECT_EQ(Contents(file), "take");
    std::vector<std::string> names;
    std::vector<bool> folders;
    EXPECT_TRUE(platform::ListFolder(folder, names, folders));
    EXPECT_EQ(names, std::vector<std::string>{"take.wav"});
  }
  // Made absolute, a path has the separators of the paths the code joins.
  EXPECT_EQ(platform::AbsolutePath(backslashed + "\\.\\take.wav"), JoinPath(root_, "take.wav"));
}

// 32-bit offsets would write the second block over the first.
TEST_F(PlatformTest, PositionalIoBeyondFourGiB) {
  const std::string path = JoinPath(root_, "sparse.bin");
  const int fd = platform::Open(path, platform::OpenFor::kCreateOrTruncate);
  ASSERT_GE(fd, 0);
  const uint64_t far = (uint64_t{5} << 30) + 3;
  ASSERT_EQ(platform::WriteAt(fd, "near", 4, 1), 4);
  ASSERT_EQ(platform::WriteAt(fd, "far!", 4, far), 4);
  ASSERT_TRUE(platform::SetPosition(fd, far + 4));
  EXPECT_EQ(platform::Position(fd), static_cast<int64_t>(far + 4));
  ASSERT_TRUE(platform::Close(fd));
  EXPECT_EQ(platform::Status(path).size, far + 4);

  const int in = platform::Open(path, platform::OpenFor::kRead);
  ASSERT_GE(in, 0);
  char got[5] = {};
  EXPECT_EQ(platform::ReadAt(in, got, 4, far), 4);
  EXPECT_STREQ(got, "far!");
  EXPECT_EQ(platform::ReadAt(in, got, 4, 1), 4);
  EXPECT_STREQ(got, "near");
  EXPECT_EQ(platform::ReadAt(in, got, 4, far + 4), 0);  // the end
  platform::Close(in);
}

TEST_F(PlatformTest, ReplaceAndMoveToNewName) {
  const std::string a = JoinPath(root_, "a"), b = JoinPath(root_, "b"), c = JoinPath(root_, "c");
  Put(a, "new");
  Put(b, "old");
  // Replace puts the new file in the target's place.
  EXPECT_TRUE(platform::Replace(a, b));
  EXPECT_EQ(Contents(b), "new");
  EXPECT_FALSE(platform::Status(a).exists);

  // MoveToNewName never replaces: both files stay as they were.
  Put(a, "second");
  bool taken = false;
  EXPECT_FALSE(platform::MoveToNewName(a, b, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(Contents(a), "second");
  EXPECT_EQ(Contents(b), "new");
  EXPECT_TRUE(platform::MoveToNewName(a, c, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(Contents(c), "second");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"b", "c"}));

  // A missing source is a failure, not "taken".
  EXPECT_FALSE(platform::MoveToNewName(a, JoinPath(root_, "d"), &taken));
  EXPECT_FALSE(taken);
}

// Spill files leave nothing behind, and new unique files never collide.
TEST_F(PlatformTest, TemporaryFiles) {
  {
    const int fd = platform::OpenAnonymousTemporary(root_);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::WriteAt(fd, "spill", 5, 0), 5);
    char got[6] = {};
    EXPECT_EQ(platform::ReadAt(fd, got, 5, 0), 5);
    EXPECT_STREQ(got, "spill");
    EXPECT_TRUE(platform::Close(fd));
  }
  EXPECT_TRUE(Listing().empty());

  std::string first, second;
  const int one = platform::CreateUniqueFile(root_, ".velm-extract-", first);
  const int two = platform::CreateUniqueFile(root_, ".velm-extract-", second);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(DirName(first), root_);
  EXPECT_EQ(FileName(first).rfind(".velm-extract-", 0), 0u);
  platform::Close(one);
  platform::Close(two);
  EXPECT_EQ(Listing().size(), 2u);
}

TEST_F(PlatformTest, StatusAndFolders) {
  const std::string file = JoinPath(root_, "f.wav");
  Put(file, "12345");
  const platform::FileStatus st = platform::Status(file);
  EXPECT_TRUE(st.exists && st.isRegular && !st.isFolder);
  EXPECT_EQ(st.size, 5u);
  const platform::FileStatus folder = platform::Status(root_);
  EXPECT_TRUE(folder.exists && folder.isFolder && !folder.isRegular);
  EXPECT_FALSE(platform::Status(JoinPath(root_, "missing")).exists);
  EXPECT_FALSE(platform::MakeFolder(root_));  // exists already

  const std::string sub = JoinPath(root_, "sub");
  ASSERT_TRUE(platform::MakeFolder(sub));
  std::vector<std::string> names;
  std::vector<bool> folders;
  ASSERT_TRUE(platform::ListFolder(root_, names, folders));
  ASSERT_EQ(names.size(), 2u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(folders[i], names[i] == "sub") << names[i];
  EXPECT_FALSE(platform::ListFolder(JoinPath(root_, "missing"), names, folders));
  EXPECT_GT(platform::AvailableSpace(root_), 0);
  EXPECT_TRUE(IsAbsolutePath(platform::AbsolutePath("x.rpp")));
  EXPECT_EQ(FileName(platform::AbsolutePath("x.rpp")), "x.rpp");
}

TEST(PlatformTimeTest, CalendarInUtc) {
  std::tm t{};
  ASSERT_TRUE(platform::UtcTime(1700000000, t));  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(t.tm_year + 1900, 2023);
  EXPECT_EQ(t.tm_mon + 1, 11);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_hour, 22);
  EXPECT_EQ(t.tm_min, 13);
  EXPECT_EQ(t.tm_sec, 20);
}

}  // namespace
}  // namespace velm
