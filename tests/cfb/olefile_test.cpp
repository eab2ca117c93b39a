// Files written by CfbWriter, read back by olefile (an independent reader).
#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "cfb_test_support.h"
#include "support/sparse_file.h"
#include "support/this_process.h"

using namespace cfbtest;
using velm::CfbWriter;

namespace {

#define SKIP_WITHOUT_OLEFILE() \
  if (!HaveOlefile()) GTEST_SKIP() << "no python3 that can import olefile"

struct ContentFiles {
  std::vector<std::string> paths;
  ~ContentFiles() {
    for (const auto& p : paths) velm::RemoveFile(p);
  }
};

TEST(CfbOlefile, AgreesOnTreeNamesClsidsSizesAndContents) {
  SKIP_WITHOUT_OLEFILE();
  TempFile src("ole_source.bin"), out("ole.cfb");
  ASSERT_TRUE(WriteBytes(src.path, Pattern(2 * 1048576 + 77, 5)));

  CfbWriter w;
  w.headerClsid = MakeClsid(200);
  w.nodes[0].clsid = MakeClsid(100);
  int header = w.AddStorage(0, u"Header-1", MakeClsid(1));
  w.AddStream(header, u"properties", Pattern(300, 1));
  int deep = w.AddStorage(header, u"Content-3b02", MakeClsid(2));
  int deeper = w.AddStorage(deep, U("\u00dcberspur \u00e9"), MakeClsid(3));
  const size_t sizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 70000};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i)
    w.AddStream(deeper, U("s" + std::to_string(sizes[i])), Pattern(sizes[i], static_cast<uint32_t>(i)));
  for (int i = 0; i < 40; ++i) w.AddStorage(deep, U("Mob-" + std::to_string(i * 7919 % 1000)), MakeClsid(i));
  w.AddFileStream(0, u"essence", src.path, 1000, 1048576 + 3);
  w.AddFileStream(0, u"small essence", src.path, 17, 999);
  w.AddFileStream(0, u"up to the end", src.path, 2 * 1048576, 77);  // the last bytes of the source
  w.AddStream(0, std::u16string(40, u'N'), Pattern(10, 1));

  ContentFiles content;
  std::string manifest = Manifest(w, TempPath("ole_content_"), content.paths);
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  EXPECT_EQ(RunOlefileCheck(out.path, manifest), "olefile: OK\n");

  // The check is not vacuous: a changed expectation is reported.
  std::vector<uint8_t> changed = ReadBytes(content.paths.at(0));
  changed.at(changed.size() / 2) ^= 1;
  ASSERT_TRUE(WriteBytes(content.paths[0], changed));
  EXPECT_NE(RunOlefileCheck(out.path, manifest).find("content differs"), std::string::npos);
}

// Faults in the mini stream and the header of a written file, each made by
// hand in the bytes: the cross-check reports every one. olefile finds a cut
// mini-FAT chain only while reading the stream.
TEST(CfbOlefile, ReportsMiniStreamAndHeaderFaults) {
  SKIP_WITHOUT_OLEFILE();
  TempFile out("ole_faults.cfb"), damaged("ole_faults_damaged.cfb");
  CfbWriter w;
  w.AddStream(0, u"first", Pattern(200, 1));  // four mini sectors
  w.AddStream(0, u"second", Pattern(100, 2));
  w.AddStream(0, u"large", Pattern(5000, 3));
  ContentFiles content;
  const std::string manifest = Manifest(w, TempPath("ole_faults_content_"), content.paths);
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  ASSERT_EQ(RunOlefileCheck(out.path, manifest), "olefile: OK\n");

  const std::vector<uint8_t> good = ReadBytes(out.path);
  const size_t sector = size_t{1} << U16(good, 0x1E);
  const size_t root = (U32(good, 0x30) + 1) * sector;  // the first directory entry
  const size_t miniFat = (U32(good, 0x3C) + 1) * sector;
  ASSERT_EQ(U32(good, miniFat), 1u);  // "first" goes on from mini sector 0 to 1
  const struct {
    const char* fault;
    void (*apply)(std::vector<uint8_t>& b, size_t root, size_t miniFat);
    const char* reported;
  } cases[] = {
      {"mini stream one mini sector short",
       [](std::vector<uint8_t>& b, size_t root, size_t) { SetU64(b, root + 0x78, U32(b, root + 0x78) - 64); },
       "mini stream size"},
      {"mini-FAT chain ended early",
       [](std::vector<uint8_t>& b, size_t, size_t miniFat) { SetU32(b, miniFat, 0xFFFFFFFEu); },
       "defect"},
      {"mini-FAT chain beyond the mini stream",
       [](std::vector<uint8_t>& b, size_t, size_t miniFat) { SetU32(b, miniFat, 1000); },
       "defect"},
      {"mini-FAT sector count big-endian",
       [](std::vector<uint8_t>& b, size_t, size_t) { SetU32(b, 0x40, __builtin_bswap32(U32(b, 0x40))); },
       "header num_mini_fat_sectors"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.apply(bytes, root, miniFat);
    ASSERT_TRUE(WriteBytes(damaged.path, bytes));
    const std::string report = RunOlefileCheck(damaged.path, manifest);
    EXPECT_NE(report.find(c.reported), std::string::npos) << c.fault << ":\n" << report;
    EXPECT_EQ(report.find("olefile: OK"), std::string::npos) << c.fault;
  }
}

// A stream of a little over 436 MiB needs more than 109 FAT sectors, so the
// file has DIFAT sectors. The source is sparse, with markers, to stay fast.
TEST(CfbOlefile, FileNeedingDifatSectorsSlow) {
  SKIP_WITHOUT_OLEFILE();
  TempFile src("difat_source.bin"), out("difat.cfb");
  const uint64_t size = 440ull * 1048576 + 12345;
  const uint64_t markers[] = {0, 4090, 8184, 200ull * 1048576 + 1, size - 16};
  ASSERT_TRUE(testsupport::GrowFile(src.path, size));
  {
    velm::FilePtr f(velm::OpenFile(src.path, "r+b"));
    ASSERT_TRUE(f);
    for (uint64_t m : markers) {
      ASSERT_TRUE(velm::SeekFile(f.get(), static_cast<int64_t>(m)));
      std::fwrite("MARKER-MARKER-16", 1, 16, f.get());
    }
  }
  CfbWriter w;
  w.AddStream(0, u"properties", Pattern(200, 1));
  w.AddFileStream(0, u"essence", src.path, 0, size);
  ContentFiles content;
  std::string manifest = Manifest(w, TempPath("difat_content_"), content.paths);
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;

#if !defined(__SANITIZE_ADDRESS__)
  // The copy goes through one reusable buffer: memory does not follow the
  // stream size.
  EXPECT_LT(testsupport::PeakResidentKiB(), 64 * 1024) << "peak resident KiB";
#endif

  std::vector<uint8_t> b(512);
  {
    velm::FilePtr f(velm::OpenFile(out.path, "rb"));
    ASSERT_EQ(std::fread(b.data(), 1, 512, f.get()), 512u);
  }
  EXPECT_GT(U32(b, 0x2C), 109u);  // FAT sectors
  EXPECT_EQ(U32(b, 0x48), 1u);    // DIFAT sectors

  velm::CfbReader reader;
  ASSERT_TRUE(reader.Open(out.path, error)) << error;
  int essence = reader.Child(0, "essence");
  ASSERT_GE(essence, 0);
  EXPECT_EQ(reader.StreamSize(essence), size);
  for (uint64_t m : markers) {
    uint8_t got[16];
    ASSERT_TRUE(reader.ReadStreamRange(essence, m, 16, got)) << m;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 16), "MARKER-MARKER-16") << m;
  }

  EXPECT_EQ(RunOlefileCheck(out.path, manifest), "olefile: OK\n");
}

}  // namespace
