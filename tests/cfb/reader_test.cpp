// CfbReader on files written by CfbWriter, on a hand-made version 3 file and
// on the corpus.
#include <algorithm>
#include <map>

#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "cfb_test_support.h"

using namespace cfbtest;
using velm::CfbReader;
using velm::CfbWriter;

namespace {

std::vector<std::u16string> ChildNames(const CfbReader& r, int entry) {
  std::vector<std::u16string> names;
  for (uint32_t c : r.Children(entry)) names.push_back(r.GetEntry(int(c)).name);
  return names;
}

TEST(CfbReader, ReadsBackWhatTheWriterWrote) {
  TempFile src("rt_source.bin"), out("rt.cfb");
  std::vector<uint8_t> source = Pattern(3 * 1048576 + 11, 8);
  ASSERT_TRUE(WriteBytes(src.path, source));

  CfbWriter w;
  w.nodes[0].clsid = MakeClsid(50);
  std::map<int, std::vector<uint8_t>> content;
  int top = w.AddStorage(0, u"Header-2", MakeClsid(1));
  int inner = w.AddStorage(top, u"Mob-7", MakeClsid(2));
  // The sizes sit on both sides of the 64-byte mini sector and of the 4096-byte cutoff; 70000
  // bytes need 18 sectors of 4096. Odd sizes go to inner and even ones to top, so both depths get
  // mini and regular streams.
  for (size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000}) {
    int parent = size % 2 ? inner : top;
    int s = w.AddStream(parent, U("stream " + std::to_string(size)), Pattern(size, 3));
    content[s] = Pattern(size, 3);
  }
  int essence = w.AddFileStream(inner, u"essence", src.path, 99, 3 * 1048576 - 99);
  content[essence].assign(source.begin() + 99, source.begin() + 3 * 1048576);
  int tiny = w.AddFileStream(0, u"tiny", src.path, 1, 10);
  content[tiny].assign(source.begin() + 1, source.begin() + 11);
  std::vector<CfbWriter::Node> before = w.nodes;
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;

  CfbReader r;
  ASSERT_TRUE(r.Open(out.path, error)) << error;
  EXPECT_EQ(r.sectorSize, 4096u);
  EXPECT_EQ(r.GetEntry(0).name, u"Root Entry");
  EXPECT_EQ(r.GetEntry(0).clsid, MakeClsid(50));
  // Find every node through the lookup by name, from the root down.
  std::vector<int> entryOf(before.size(), 0);
  // A parent must be resolved before its children: entryOf of an unresolved parent is still 0 and
  // would send the lookup to the root. Index 0 is the root on both sides.
  for (size_t i = 1; i < before.size(); ++i) {
    const CfbWriter::Node& n = before[i];
    SCOPED_TRACE(velm::Utf16ToUtf8(n.name));
    entryOf[i] = r.Child(entryOf[static_cast<size_t>(n.parent)], n.name);
    ASSERT_GE(entryOf[i], 0);
    const CfbReader::Entry e = r.GetEntry(entryOf[i]);
    EXPECT_EQ(e.name, n.name);
    EXPECT_EQ(e.type, static_cast<int>(n.type));
    EXPECT_EQ(e.clsid, n.clsid);
    EXPECT_EQ(e.size, n.size);
    if (n.type == 2) {
      // The three stale bytes show that ReadStream replaces the vector's content; for the
      // zero-length stream the result must be empty.
      std::vector<uint8_t> got = {1, 2, 3};
      EXPECT_TRUE(r.ReadStream(entryOf[i], got));
      EXPECT_TRUE(got == content[static_cast<int>(i)]);
    }
  }
  // Children come out in directory order.
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].type == 2) continue;
    std::vector<std::u16string> expected;
    for (int c : before[i].children) expected.push_back(before[c].name);
    std::stable_sort(expected.begin(), expected.end(), ExpectedBefore);
    EXPECT_EQ(ChildNames(r, entryOf[i]), expected);
  }

  // Ranged reads, in an order that jumps back and forth, across sector,
  // mini sector and copy-chunk boundaries.
  for (const auto& kv : content) {
    const std::vector<uint8_t>& data = kv.second;
    const int entry = entryOf[static_cast<size_t>(kv.first)];
    const uint64_t size = data.size();
    SCOPED_TRACE(size);
    // Offsets and lengths are formed for any size, so small streams give ones that wrap: with size
    // 0, {1, size - 1} has length UINT64_MAX. The filter below drops these. {63, 2} straddles a
    // mini sector boundary, {4095, 2} a sector boundary, and {1048570, 1048600} runs from 6 bytes
    // before 1 MiB to 18 bytes past 2 MiB.
    const std::pair<uint64_t, uint64_t> ranges[] = {
        {0, 1},        {63, 2},       {64, 64},          {4095, 2},      {size / 2, size / 3},
        {1, size - 1}, {size - 1, 1}, {4096 * 2 - 5, 10}, {0, size},     {8191, 4097},
        {size / 3, 1}, {size, 0},     {1048570, 1048600}, {5, size - 10},
    };
    for (const auto& range : ranges) {
      uint64_t off = range.first, len = range.second;
      // The order of the tests matters: size - off cannot wrap once off > size has been ruled out.
      // An empty range is kept only at the very end of the stream.
      if (off > size || len > size - off || (len == 0 && off != size)) continue;
      std::vector<uint8_t> got(len + 1, 0xAA);
      ASSERT_TRUE(r.ReadStreamRange(entry, off, len, got.data())) << off << "+" << len;
      EXPECT_TRUE(std::equal(data.begin() + off, data.begin() + off + len, got.begin()))
          << off << "+" << len;
      EXPECT_EQ(got[len], 0xAA);  // nothing written past the range
    }
    uint8_t byte;
    EXPECT_FALSE(r.ReadStreamRange(entry, size, 1, &byte));           // one byte past the end
    // A plain sum would wrap: UINT64_MAX - 1 + 4 gives 2, which a check of offset + length against
    // the size would accept for a stream of 2 bytes or more.
    EXPECT_FALSE(r.ReadStreamRange(entry, UINT64_MAX - 1, 4, &byte));  // offset + length overflows
    EXPECT_TRUE(r.ReadStreamRange(entry, size, 0, &byte));
  }

  // A large stream read piece by piece, as media extraction does.
  const std::vector<uint8_t>& data = content[essence];
  std::vector<uint8_t> piece(1048576);
  for (uint64_t off = 0; off < data.size(); off += piece.size()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), data.size() - off));
    ASSERT_TRUE(r.ReadStreamRange(entryOf[essence], off, n, piece.data()));
    ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + n, data.begin() + off)) << off;
  }
}

// A version 3 file (512-byte sectors) made by hand: a fragmented regular
// stream, a mini stream, and size fields whose high 32 bits hold garbage.
std::vector<uint8_t> MakeVersion3File(const std::vector<uint8_t>& mini,
                                      const std::vector<uint8_t>& regular) {
  // Sectors 0 to 3 hold the FAT, directory, mini FAT and mini stream, so the regular stream gets 4
  // to 11. In chain order only 6, 7 and 10, 11 are neighbours in the file; a reader that ignored
  // the links would return blocks out of order.
  const uint32_t chain[] = {5, 4, 6, 7, 9, 8, 10, 11};  // the regular stream's sectors
  // The header takes one 512-byte block ahead of the 12 sectors, which is why sector(n) adds 1:
  // sector 3 starts at byte 2048.
  std::vector<uint8_t> b(512 * 13, 0);
  auto sector = [](uint32_t n) { return 512 * (n + 1); };
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, b.begin());
  SetU16(b, 0x18, 0x3E);
  SetU16(b, 0x1A, 3);
  SetU16(b, 0x1C, 0xFFFE);
  SetU16(b, 0x1E, 9);
  SetU16(b, 0x20, 6);
  SetU32(b, 0x2C, 1);     // FAT sectors
  SetU32(b, 0x30, 1);     // directory
  SetU32(b, 0x38, 4096);  // mini cutoff
  SetU32(b, 0x3C, 2);     // mini FAT
  SetU32(b, 0x40, 1);
  SetU32(b, 0x44, 0xFFFFFFFE);
  SetU32(b, 0x4C, 0);  // FAT in sector 0
  for (int k = 1; k < 109; ++k) SetU32(b, 0x4C + 4 * k, 0xFFFFFFFF);
  // FAT
  for (int k = 0; k < 128; ++k) SetU32(b, sector(0) + 4 * k, 0xFFFFFFFF);
  SetU32(b, sector(0) + 0, 0xFFFFFFFD);
  SetU32(b, sector(0) + 4, 0xFFFFFFFE);   // directory
  SetU32(b, sector(0) + 8, 0xFFFFFFFE);   // mini FAT
  SetU32(b, sector(0) + 12, 0xFFFFFFFE);  // mini stream
  // Each sector's FAT slot names the next sector of the stream: slot 5 holds 4, slot 4 holds 6,
  // and slot 11 ends the chain.
  for (int i = 0; i < 8; ++i) SetU32(b, sector(0) + 4 * chain[i], i < 7 ? chain[i + 1] : 0xFFFFFFFE);
  // Directory: root, "Mini", "Data" (storage), "Regular".
  auto entry = [&](int i, const std::u16string& name, int type, uint32_t left, uint32_t right,
                   uint32_t child, uint32_t start, uint64_t size) {
    size_t e = sector(1) + 128 * i;
    for (size_t k = 0; k < name.size(); ++k) SetU16(b, e + 2 * k, name[k]);
    // The stored length is in bytes and counts the terminator, which is already zero in b: "Mini"
    // gives 2 * 5 = 10.
    SetU16(b, e + 0x40, static_cast<uint16_t>(2 * (name.size() + 1)));
    b[e + 0x42] = static_cast<uint8_t>(type);
    SetU32(b, e + 0x44, left);
    SetU32(b, e + 0x48, right);
    SetU32(b, e + 0x4C, child);
    for (int k = 0; k < 16; ++k) b[e + 0x50 + k] = static_cast<uint8_t>(type * 16 + k);
    SetU32(b, e + 0x74, start);
    SetU64(b, e + 0x78, size);
  };
  const uint32_t none = 0xFFFFFFFF;
  // The root's start and size describe the mini stream: sector 3, with 512 bytes in the low half
  // of the size. Its child is entry 1, whose left and right links reach the other two.
  entry(0, u"Root Entry", 5, none, none, 1, 3, 0xFFFFFFFF00000200ull);
  entry(1, u"Mini", 2, 2, 3, none, 0, 0xDEADBEEF00000000ull | mini.size());
  entry(2, u"Data", 1, none, none, none, 0, 0);
  entry(3, u"Regular", 2, none, none, none, chain[0], 0x0000000100000000ull | regular.size());
  // Mini FAT: two mini sectors.
  for (int k = 0; k < 128; ++k) SetU32(b, sector(2) + 4 * k, 0xFFFFFFFF);
  // Mini sector 0 links to 1 and 1 ends the chain, enough for 100 bytes; mini may hold at most 128
  // bytes to match it.
  SetU32(b, sector(2), 1);
  SetU32(b, sector(2) + 4, 0xFFFFFFFE);
  std::copy(mini.begin(), mini.end(), b.begin() + sector(3));
  // regular must hold at least 8 * 512 = 4096 bytes, or this reads past its end.
  for (int i = 0; i < 8; ++i)
    std::copy(regular.begin() + 512 * i, regular.begin() + 512 * (i + 1), b.begin() + sector(chain[i]));
  return b;
}

TEST(CfbReader, ReadsVersion3Files) {
  std::vector<uint8_t> mini = Pattern(100, 1), regular = Pattern(4096, 2);
  TempFile file("v3.cfb");
  ASSERT_TRUE(WriteBytes(file.path, MakeVersion3File(mini, regular)));
  CfbReader r;
  std::string error;
  ASSERT_TRUE(r.Open(file.path, error)) << error;
  EXPECT_EQ(r.sectorSize, 512u);
  // The order is that of the tree links, entries 2, 1, 3, and shows the name rule: shorter names
  // come first, so both four-letter names precede "Regular".
  EXPECT_EQ(ChildNames(r, 0), (std::vector<std::u16string>{u"Data", u"Mini", u"Regular"}));
  EXPECT_EQ(r.GetEntry(0).size, 512u);
  EXPECT_EQ(r.GetEntry(1).size, 100u);   // high 32 bits ignored
  EXPECT_EQ(r.GetEntry(3).size, 4096u);  // exactly the cutoff: regular sectors
  EXPECT_EQ(r.GetEntry(2).clsid[0], 16);
  std::vector<uint8_t> got;
  ASSERT_TRUE(r.ReadStream(1, got));
  EXPECT_TRUE(got == mini);
  ASSERT_TRUE(r.ReadStream(3, got));
  EXPECT_TRUE(got == regular);
  // Ranges over the fragmented chain: runs of one and two sectors.
  for (uint64_t off : {0, 500, 511, 512, 1000, 1536, 2047, 3000}) {
    // Offset 500 with length 1100 takes 12 bytes from sector 5, 512 from sector 4 and 576 from the
    // adjacent sectors 6 and 7.
    for (size_t len : {1, 13, 600, 1100}) {
      if (off + len > regular.size()) continue;
      std::vector<uint8_t> part(len);
      ASSERT_TRUE(r.ReadStreamRange(3, off, len, part.data())) << off << "+" << len;
      EXPECT_TRUE(std::equal(part.begin(), part.end(), regular.begin() + off)) << off << "+" << len;
    }
  }
  // Copies of ranges to a file, appended to bytes still in its stdio buffer:
  // runs of the fragmented chain, a piece of the mini stream, and a range
  // beyond the end, which is refused.
  struct Copy {
    int entry;
    uint64_t offset, length;
    const std::vector<uint8_t>& source;
  } copies[] = {{3, 0, 4096, regular}, {3, 500, 1100, regular}, {3, 1536, 1, regular},
                {1, 10, 90, mini}};
  TempFile copy("v3_copy.bin");
  std::vector<uint8_t> buffer(100);
  for (const Copy& c : copies) {
    velm::FilePtr f(velm::OpenFile(copy.path, "wb"));
    ASSERT_TRUE(f);
    // If the copy went to the file ahead of these buffered bytes, "head" would end up behind the
    // data; "tail" in turn shows that later stdio writes continue after the copy.
    std::fputs("head", f.get());
    ASSERT_TRUE(r.CopyStreamRange(c.entry, c.offset, c.length, f.get(), buffer)) << c.offset;
    std::fputs("tail", f.get());
    f.reset();
    std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), c.source.begin() + c.offset,
                    c.source.begin() + c.offset + c.length);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    EXPECT_TRUE(ReadBytes(copy.path) == expected) << c.entry << " " << c.offset;
  }
  velm::FilePtr f(velm::OpenFile(copy.path, "wb"));
  EXPECT_FALSE(r.CopyStreamRange(3, 4000, 100, f.get(), buffer));
}

TEST(CfbReader, ChildLookupIgnoresCase) {
  TempFile out("lookup.cfb");
  CfbWriter w;
  w.AddStream(0, u"PROPERTIES", {});
  w.AddStream(0, U("\u00c9b\u00e8ne"), {});
  w.AddStream(0, U("x\u00f7"), {});
  w.AddStream(0, u"", Pattern(5, 1));
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  CfbReader r;
  ASSERT_TRUE(r.Open(out.path, error)) << error;
  auto name = [&](int entry) { return entry < 0 ? std::string("-") : velm::Utf16ToUtf8(r.GetEntry(entry).name); };
  EXPECT_EQ(name(r.Child(0, "properties")), "PROPERTIES");
  EXPECT_EQ(name(r.Child(0, u"Properties")), "PROPERTIES");
  EXPECT_EQ(name(r.Child(0, "propertie")), "-");
  EXPECT_EQ(name(r.Child(0, "propertiess")), "-");
  EXPECT_EQ(name(r.Child(0, U("\u00e9B\u00c8NE"))), "\u00c9b\u00e8ne");
  // The literal is split after \xe9 because b is a hex digit and would become part of the escape.
  EXPECT_EQ(name(r.Child(0, std::string("\xe9" "b\xe8ne"))), "\u00c9b\u00e8ne");  // bytes are units
  EXPECT_EQ(name(r.Child(0, std::string("\u00e9b\u00e8ne"))), "-");             // UTF-8 is not decoded
  EXPECT_EQ(name(r.Child(0, U("X\u00f7"))), "x\u00f7");
  // Subtracting 0x20 turns U+00E9 into U+00C9, but the same step on U+00F7 would give U+00D7, a
  // different sign.
  EXPECT_EQ(name(r.Child(0, U("x\u00d7"))), "-");  // U+00F7 does not fold onto U+00D7
  EXPECT_EQ(r.GetEntry(r.Child(0, "")).size, 5u);
  // The -1 of a failed lookup is accepted as a parent and gives -1 again, so lookups can be
  // chained.
  EXPECT_EQ(r.Child(-1, "properties"), -1);
  EXPECT_EQ(r.Child(1, "properties"), -1);  // a stream has no children
}

TEST(CfbReader, OpensEveryCorpusFileAndReadsEveryStream) {
  const std::string folder = std::string(VELM_CORPUS_DIR) + "/aaf";
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!velm::ListDirectory(folder, names, isFolder)) GTEST_SKIP() << "no corpus at " << folder;
  int files = 0;
  for (const std::string& name : names) {
    // The length test comes first because size() - 4 would wrap for shorter names and substr would
    // throw. The match is case-sensitive.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".aaf") continue;
    SCOPED_TRACE(name);
    ++files;
    CfbReader r;
    std::string error;
    ASSERT_TRUE(r.Open(folder + "/" + name, error)) << error;
    EXPECT_FALSE(r.Children(0).empty());
    std::vector<uint8_t> data;
    for (size_t i = 0; i < r.EntryCount(); ++i) {
      if (r.Type(int(i)) != 2) continue;
      EXPECT_TRUE(r.ReadStream(static_cast<int>(i), data)) << velm::Utf16ToUtf8(r.GetEntry(int(i)).name);
    }
  }
  // A folder that exists but holds no .aaf file fails here instead of passing with nothing read.
  EXPECT_GT(files, 0);
}

}  // namespace
