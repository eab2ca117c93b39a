// Layout of the files CfbWriter produces, checked on the raw bytes.
#include <algorithm>
#include <functional>

#include "cfb/cfb_format.h"
#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "cfb_test_support.h"
#include "util/platform.h"

using namespace cfbtest;
using velm::CfbWriter;

namespace {

constexpr uint32_t kFree = 0xFFFFFFFFu, kEnd = 0xFFFFFFFEu, kFatSect = 0xFFFFFFFDu;

TEST(CfbWriter, RootOnlyFileHasHeaderDirectoryAndFat) {
  TempFile out("root_only.cfb");
  CfbWriter w;
  w.headerClsid = MakeClsid(3);
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  std::vector<uint8_t> b = ReadBytes(out.path);
  ASSERT_EQ(b.size(), 3u * 4096);

  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  EXPECT_TRUE(std::equal(sig, sig + 8, b.begin()));
  EXPECT_TRUE(std::equal(w.headerClsid.begin(), w.headerClsid.end(), b.begin() + 8));
  EXPECT_EQ(U16(b, 0x18), 0x3E);
  EXPECT_EQ(U16(b, 0x1A), 4);
  EXPECT_EQ(U16(b, 0x1C), 0xFFFE);
  EXPECT_EQ(U16(b, 0x1E), 12);
  EXPECT_EQ(U16(b, 0x20), 6);
  EXPECT_EQ(U32(b, 0x28), 1u);     // directory sectors
  EXPECT_EQ(U32(b, 0x2C), 1u);     // FAT sectors
  EXPECT_EQ(U32(b, 0x30), 0u);     // first directory sector
  EXPECT_EQ(U32(b, 0x38), 4096u);  // mini cutoff
  EXPECT_EQ(U32(b, 0x3C), kEnd);   // no mini FAT
  EXPECT_EQ(U32(b, 0x40), 0u);
  EXPECT_EQ(U32(b, 0x44), kEnd);   // no DIFAT sector
  EXPECT_EQ(U32(b, 0x48), 0u);
  EXPECT_EQ(U32(b, 0x4C), 1u);     // FAT sector 0 is sector 1
  EXPECT_EQ(U32(b, 0x50), kFree);
  for (size_t i = 0x200; i < 4096; ++i) ASSERT_EQ(b[i], 0) << i;

  const size_t root = 4096;
  EXPECT_EQ(std::u16string(u"Root Entry"),
            std::u16string(reinterpret_cast<const char16_t*>(&b[root]), 10));
  EXPECT_EQ(U16(b, root + 0x40), 22);
  EXPECT_EQ(b[root + 0x42], 5);
  EXPECT_EQ(b[root + 0x43], 1);  // black
  EXPECT_EQ(U32(b, root + 0x4C), kFree);
  EXPECT_EQ(U32(b, root + 0x74), kEnd);
  EXPECT_EQ(U32(b, root + 0x78), 0u);
  const size_t unused = root + 128;
  EXPECT_EQ(b[unused + 0x42], 0);
  EXPECT_EQ(b[unused + 0x43], 0);
  EXPECT_EQ(U32(b, unused + 0x44), kFree);
  EXPECT_EQ(U32(b, unused + 0x4C), kFree);

  EXPECT_EQ(U32(b, 8192), kEnd);        // directory
  EXPECT_EQ(U32(b, 8192 + 4), kFatSect);  // the FAT itself
  EXPECT_EQ(U32(b, 8192 + 8), kFree);
}

// Each stream's place: zero-length streams take no sector, streams below
// 4096 bytes go to the mini stream, the rest to regular sectors.
TEST(CfbWriter, StreamsArePlacedByTheMiniCutoff) {
  struct Case {
    size_t size;
    bool mini;
    size_t fileSectors;  // sectors after the header
  };
  const Case cases[] = {
      {0, false, 2},     // directory + FAT
      {1, true, 4},      // + mini stream container + mini FAT
      {64, true, 4},
      {65, true, 4},
      {4095, true, 4},
      {4096, false, 3},  // one regular sector
      {4097, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempFile out("placement.cfb");
    CfbWriter w;
    int s = w.AddStream(0, u"s", Pattern(c.size, 1));
    std::string error;
    ASSERT_TRUE(w.Write(out.path, error)) << error;
    EXPECT_EQ(w.nodes[s].inMiniStream, c.mini);
    EXPECT_EQ(velm::FileSize(out.path), static_cast<int64_t>(4096 * (1 + c.fileSectors)));
    if (c.size == 0) {
      EXPECT_EQ(w.nodes[s].startSector, kEnd);
    }
    std::vector<uint8_t> b = ReadBytes(out.path);
    if (c.mini) {
      // Mini FAT: one chain of ceil(size / 64) entries starting at 0.
      size_t miniSectors = (c.size + 63) / 64;
      size_t miniFat = 4096 * (1 + U32(b, 0x3C));
      EXPECT_EQ(w.nodes[s].startSector, 0u);
      for (size_t i = 0; i + 1 < miniSectors; ++i) ASSERT_EQ(U32(b, miniFat + 4 * i), i + 1);
      EXPECT_EQ(U32(b, miniFat + 4 * (miniSectors - 1)), kEnd);
      EXPECT_EQ(U32(b, miniFat + 4 * miniSectors), kFree);
      size_t rootEntry = 4096 * (1 + U32(b, 0x30));
      EXPECT_EQ(U32(b, rootEntry + 0x78), miniSectors * 64);  // root size = mini stream size
    } else if (c.size > 0) {
      EXPECT_EQ(w.nodes[s].startSector, 0u);
      std::vector<uint8_t> expected = Pattern(c.size, 1);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.begin() + 4096));
    }
  }
}

// Regular streams in node order, then the mini stream, mini FAT, directory, FAT.
TEST(CfbWriter, SectorsFollowTheDocumentedOrder) {
  TempFile out("order.cfb");
  CfbWriter w;
  int st = w.AddStorage(0, u"st", MakeClsid(1));
  int a = w.AddStream(st, u"a", Pattern(10000, 2));  // 3 sectors
  int m = w.AddStream(0, u"m", Pattern(100, 3));     // 2 mini sectors
  int b = w.AddStream(0, u"b", Pattern(4096, 4));    // 1 sector
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  EXPECT_EQ(w.nodes[a].startSector, 0u);
  EXPECT_EQ(w.nodes[b].startSector, 3u);
  EXPECT_EQ(w.nodes[m].startSector, 0u);
  std::vector<uint8_t> bytes = ReadBytes(out.path);
  ASSERT_EQ(bytes.size(), 4096u * 9);
  EXPECT_EQ(U32(bytes, 4096 * 7 + 0x74), 4u);  // mini stream container
  EXPECT_EQ(U32(bytes, 0x3C), 5u);         // mini FAT
  EXPECT_EQ(U32(bytes, 0x30), 6u);         // directory
  EXPECT_EQ(U32(bytes, 0x4C), 7u);         // FAT
  const uint32_t fat[] = {1, 2, kEnd, kEnd, kEnd, kEnd, kEnd, kFatSect, kFree};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(U32(bytes, 4096 * 8 + 4 * i), fat[i]) << i;
  // Mini stream: 100 bytes, padded to 128 with zeros, then to the sector end.
  std::vector<uint8_t> mini = Pattern(100, 3);
  EXPECT_TRUE(std::equal(mini.begin(), mini.end(), bytes.begin() + 4096 * 5));
  for (size_t i = 100; i < 4096; ++i) ASSERT_EQ(bytes[4096 * 5 + i], 0) << i;
  // Mini FAT padding is 0xFF.
  EXPECT_EQ(U32(bytes, 4096 * 6 + 8), kFree);
  // Storages store start 0 and size 0; streams their own.
  EXPECT_EQ(U32(bytes, 4096 * 7 + 128 * st + 0x74), 0u);
  EXPECT_EQ(U32(bytes, 4096 * 7 + 128 * a + 0x78), 10000u);
  EXPECT_EQ(U16(bytes, 4096 * 7 + 128 * st + 0x40), 6);  // "st" + terminator
}

TEST(CfbWriter, NamesAreCutTo31Units) {
  TempFile out("longname.cfb");
  CfbWriter w;
  std::u16string longName(40, u'x');
  for (size_t i = 0; i < longName.size(); ++i) longName[i] = static_cast<char16_t>(u'A' + i % 26);
  int s = w.AddStorage(0, longName, MakeClsid(0));
  EXPECT_EQ(w.nodes[s].name, longName.substr(0, 31));
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  std::vector<uint8_t> b = ReadBytes(out.path);
  size_t e = 4096 * (1 + U32(b, 0x30)) + 128 * s;
  EXPECT_EQ(U16(b, e + 0x40), 64);
  EXPECT_EQ(U16(b, e + 2 * 30), longName[30]);
  EXPECT_EQ(U16(b, e + 2 * 31), 0);
}

std::vector<std::u16string> InOrder(const CfbWriter& w, uint32_t node) {
  if (node == kFree) return {};
  std::vector<std::u16string> out = InOrder(w, w.nodes[node].left);
  out.push_back(w.nodes[node].name);
  std::vector<std::u16string> right = InOrder(w, w.nodes[node].right);
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

TEST(CfbWriter, SiblingOrderExamples) {
  struct Case {
    std::vector<std::u16string> names;
    std::vector<std::u16string> sorted;
    std::u16string root;
    std::vector<std::u16string> red;
  };
  const Case cases[] = {
      {{u"properties", u"Header-2", u"MetaDictionary-1"},
       {u"Header-2", u"properties", u"MetaDictionary-1"}, u"properties", {}},
      {{u"b", u"A"}, {u"A", u"b"}, u"b", {u"A"}},
      {{u"c", u"B", u"a"}, {u"a", u"B", u"c"}, u"B", {}},
      // U+00E9 folds onto U+00C9, so the second unit decides.
      {{u"\u00e9y", u"\u00c9x"}, {u"\u00c9x", u"\u00e9y"}, u"\u00e9y", {u"\u00c9x"}},
      // The division sign U+00F7 is not folded and sorts after U+00D8.
      {{u"\u00f7", u"\u00d8"}, {u"\u00d8", u"\u00f7"}, u"\u00f7", {u"\u00d8"}},
  };
  for (const Case& c : cases) {
    CfbWriter w;
    for (const auto& n : c.names) w.AddStream(0, n, {});
    TempFile out("order_examples.cfb");
    std::string error;
    ASSERT_TRUE(w.Write(out.path, error)) << error;
    EXPECT_EQ(InOrder(w, w.nodes[0].child), c.sorted);
    EXPECT_EQ(w.nodes[w.nodes[0].child].name, c.root);
    std::vector<std::u16string> red;
    for (const auto& n : w.nodes)
      if (n.red) red.push_back(n.name);
    EXPECT_EQ(red, c.red);
  }
}

// For any number of siblings the tree is in name order and a valid red-black
// tree: black root, no red node with a red child, equal black height.
TEST(CfbWriter, SiblingTreesAreValidRedBlackTrees) {
  for (int count = 1; count <= 70; ++count) {
    SCOPED_TRACE(count);
    CfbWriter w;
    int st = w.AddStorage(0, u"st", MakeClsid(0));
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
      // Mixed lengths and cases, added in a scrambled order.
      int k = (i * 37) % count;
      std::u16string name = U(std::string(1 + k % 3, "aBc"[k % 3]) + std::to_string(k));
      names.push_back(name);
      w.AddStream(st, name, {});
    }
    TempFile out("rb.cfb");
    std::string error;
    ASSERT_TRUE(w.Write(out.path, error)) << error;
    std::stable_sort(names.begin(), names.end(), ExpectedBefore);
    uint32_t root = w.nodes[st].child;
    ASSERT_NE(root, kFree);
    EXPECT_EQ(InOrder(w, root), names);
    EXPECT_FALSE(w.nodes[root].red);
    int blackHeight = -1;
    std::function<void(uint32_t, int, bool)> walk = [&](uint32_t n, int blacks, bool parentRed) {
      if (n == kFree) {
        if (blackHeight < 0) blackHeight = blacks;
        EXPECT_EQ(blacks, blackHeight);
        return;
      }
      const CfbWriter::Node& node = w.nodes[n];
      EXPECT_FALSE(parentRed && node.red);
      walk(node.left, blacks + (node.red ? 0 : 1), node.red);
      walk(node.right, blacks + (node.red ? 0 : 1), node.red);
    };
    walk(root, 0, false);
  }
}

// The copy is done by the kernel where it can; a source on another kind of
// file system (tmpfs) takes the plain read and write path. Same bytes either way.
TEST(CfbWriter, FileBackedStreamsCopyTheSourceBytes) {
  std::vector<std::string> sources = {TempPath("source.bin")};
  if (velm::platform::Status("/dev/shm").isFolder)  // tmpfs, on Linux
    sources.push_back("/dev/shm/velm_cfb_" + std::to_string(velm::platform::ProcessId()) +
                      "_source.bin");
  std::vector<uint8_t> source = Pattern(3 * 1048576 + 123, 9);
  for (const std::string& srcPath : sources) {
    SCOPED_TRACE(srcPath);
    TempFile out("filebacked.cfb");
    ASSERT_TRUE(WriteBytes(srcPath, source));
    CfbWriter w;
    // Both large streams start off a 64 KiB boundary: a first copy reaches it.
    const uint64_t offset = 777, length = 2 * 1048576 + 5;
    w.AddFileStream(0, u"big", srcPath, offset, length);
    int small = w.AddFileStream(0, u"small", srcPath, 5, 100);
    w.AddFileStream(0, u"tail", srcPath, source.size() - 5000, 5000);
    std::string error;
    bool written = w.Write(out.path, error);
    velm::RemoveFile(srcPath);
    ASSERT_TRUE(written) << error;
    std::vector<uint8_t> b = ReadBytes(out.path);
    EXPECT_TRUE(std::equal(source.begin() + offset, source.begin() + offset + length, b.begin() + 4096));
    size_t tail = 4096 + (length + 4095) / 4096 * 4096;
    for (size_t i = 4096 + length; i < tail; ++i) ASSERT_EQ(b[i], 0);
    EXPECT_TRUE(std::equal(source.end() - 5000, source.end(), b.begin() + tail));
    // The small one was loaded and lives in the mini stream.
    EXPECT_TRUE(w.nodes[small].inMiniStream);
    size_t miniStream = 4096 * (1 + U32(b, 4096 * (1 + U32(b, 0x30)) + 0x74));
    EXPECT_TRUE(std::equal(source.begin() + 5, source.begin() + 105, b.begin() + miniStream));
  }
}

// A file stream with a prefix (a new header before a range of a file) holds
// the prefix then the range, in a regular stream and in the mini stream, and
// reports the copy of the file's bytes as progress.
TEST(CfbWriter, FileStreamsWithAPrefix) {
  TempFile src("prefixed.bin"), out("prefixed.cfb");
  const std::vector<uint8_t> source = Pattern(300000, 9);
  ASSERT_TRUE(WriteBytes(src.path, source));
  const std::vector<uint8_t> prefix = Pattern(655, 3);
  CfbWriter w;
  w.AddFileStream(0, u"big", src.path, 1001, 200000, prefix);
  const int small = w.AddFileStream(0, u"small", src.path, 7, 100, prefix);
  uint64_t lastDone = 0, lastTotal = 0;
  w.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  EXPECT_EQ(lastDone, 200000u);
  EXPECT_EQ(lastTotal, 200000u);
  const std::vector<uint8_t> b = ReadBytes(out.path);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), b.begin() + 4096));
  EXPECT_TRUE(std::equal(source.begin() + 1001, source.begin() + 201001, b.begin() + 4096 + 655));
  EXPECT_EQ(w.nodes[small].size, 755u);
  EXPECT_TRUE(w.nodes[small].inMiniStream);
  const size_t miniStream = 4096 * (1 + U32(b, 4096 * (1 + U32(b, 0x30)) + 0x74));
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), b.begin() + miniStream));
  EXPECT_TRUE(std::equal(source.begin() + 7, source.begin() + 107, b.begin() + miniStream + 655));
}

// A source that shrank after it was registered cannot be copied whole: the
// write fails naming it, large or small, instead of padding with zeros.
TEST(CfbWriter, ShrunkSources) {
  TempFile src("shrunk.bin"), out("shrunk.cfb");
  std::vector<uint8_t> source = Pattern(10000, 4);
  ASSERT_TRUE(WriteBytes(src.path, source));
  CfbWriter w;
  w.AddFileStream(0, u"s", src.path, 0, 10000);
  ASSERT_TRUE(WriteBytes(src.path, std::vector<uint8_t>(source.begin(), source.begin() + 6000)));
  std::string error;
  EXPECT_FALSE(w.Write(out.path, error));
  EXPECT_EQ(error, "cannot read " + src.path);

  CfbWriter small;
  small.AddFileStream(0, u"s", src.path, 5990, 100);
  TempFile out2("shrunk_small.cfb");
  EXPECT_FALSE(small.Write(out2.path, error));
  EXPECT_EQ(error, "cannot read " + src.path);
  EXPECT_FALSE(velm::FileExists(out2.path));
}

TEST(CfbWriter, FailuresNameThePath) {
  const std::string missing = TempPath("no_such_source.bin");
  struct Case {
    uint64_t length;
    bool outputCreated;  // small sources are read before the output is opened
  };
  for (Case c : {Case{100, false}, Case{8192, true}}) {
    SCOPED_TRACE(c.length);
    TempFile out("fail.cfb");
    CfbWriter w;
    w.AddFileStream(0, u"s", missing, 0, c.length);
    std::string error = "old text";
    EXPECT_FALSE(w.Write(out.path, error));
    EXPECT_EQ(error, "cannot read " + missing);
    EXPECT_EQ(velm::FileExists(out.path), c.outputCreated);
  }

  const std::string unwritable = TempPath("no_such_folder") + "/out.cfb";
  CfbWriter w;
  std::string error;
  EXPECT_FALSE(w.Write(unwritable, error));
  EXPECT_EQ(error, "cannot write " + unwritable);

  if (velm::FileExists("/dev/full")) {
    CfbWriter full;
    full.AddStream(0, u"s", Pattern(100000, 1));
    EXPECT_FALSE(full.Write("/dev/full", error));
    EXPECT_EQ(error, "write error on /dev/full");
  }
}

}  // namespace
