#include "util/paths.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(Paths, TakingApart) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    const char* stem;
    const char* ext;
  } cases[] = {
      {"/a/b", "/a", "b", "b", ""},
      {"/a", "/", "a", "a", ""},
      {"/", "/", "", "", ""},
      {"a", "", "a", "a", ""},
      {"a/b/", "a/b", "", "", ""},
      {"C:\\x", "C:\\", "x", "x", ""},
      {"C:\\Media\\Song.WAV", "C:\\Media", "Song.WAV", "Song", "wav"},
      {"\\\\server\\share\\kick.Aif", "\\\\server\\share", "kick.Aif", "kick", "aif"},
      {"dir/mixed\\take.b.c", "dir/mixed", "take.b.c", "take.b", "c"},
      {"home/.hidden", "home", ".hidden", ".hidden", ""},
      {".bashrc", "", ".bashrc", ".bashrc", ""},
      {"README", "", "README", "README", ""},
      {"x/name.", "x", "name.", "name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirName(c.path), c.dir);
    EXPECT_EQ(FileName(c.path), c.name);
    EXPECT_EQ(FileStem(c.path), c.stem);
    EXPECT_EQ(LowerExtension(c.path), c.ext);
  }
}

TEST(Paths, JoinAbsoluteSeparatorsCase) {
  EXPECT_EQ(JoinPath("dir/", "x"), "dir/x");
  EXPECT_EQ(JoinPath("dir\\", "x"), "dir\\x");
  EXPECT_EQ(JoinPath("dir", "x"), "dir/x");
  EXPECT_EQ(JoinPath("", "x"), "x");

  for (const char* p : {"/x", "\\x", "c:x", "C:\\x", "Z:"}) EXPECT_TRUE(IsAbsolutePath(p)) << p;
  for (const char* p : {"1:x", "x/y", "", "c", ":x", "ab:c"}) EXPECT_FALSE(IsAbsolutePath(p)) << p;

  EXPECT_EQ(NativeSeparators("C:\\a\\b/c"), "C:/a/b/c");

  const struct {
    const char* path;
    const char* tidy;
  } trailing[] = {
      {"/a/b/", "/a/b"},     {"/a/b/.", "/a/b"},  {"/a/././/", "/a"},
      {"/", "/"},            {"/.", "/"},         {"C:/", "C:/"},
      {"C:/.", "C:/"},       {"C:/Media/", "C:/Media"},
      {"//server/share/", "//server/share"},    {"a", "a"},
  };
  for (const auto& c : trailing) EXPECT_EQ(WithoutTrailingSeparators(c.path), c.tidy) << c.path;
  EXPECT_EQ(ToLower("MiXeD \xC3\x84 Z"), "mixed \xC3\x84 z");
}

}  // namespace
}  // namespace velm
