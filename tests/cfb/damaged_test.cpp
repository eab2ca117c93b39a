// Damaged and hostile compound files: Open gives the documented message or
// succeeds, and no read ever crashes, hangs or allocates what the file
// cannot hold.
#include <chrono>
#include <functional>

#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "cfb_test_support.h"

using namespace cfbtest;
using velm::CfbReader;
using velm::CfbWriter;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFEu, kNone = 0xFFFFFFFFu;
const std::string kNotCompound = "not a compound file (AAF files are Microsoft structured storage)";

// Directory entry numbers of the base file.
enum { kHeader = 1, kProperties = 2, kBig = 3, kEmpty = 4, kMini4095 = 5 };

// A valid file and where its parts are.
struct Base {
  std::vector<uint8_t> bytes;
  static size_t Sector(uint32_t n) { return 4096 * (size_t{n} + 1); }
  uint32_t Header(size_t at) const { return U32(bytes, at); }
  size_t Dir(int entry) const { return Sector(Header(0x30)) + 128 * entry; }
  size_t Fat(uint32_t index) const { return Sector(Header(0x4C)) + 4 * index; }
  uint32_t MiniFatSector() const { return Header(0x3C); }
  uint32_t DirSector() const { return Header(0x30); }
  uint32_t MiniStreamSector() const { return U32(bytes, Dir(0) + 0x74); }
  uint32_t BigSector() const { return U32(bytes, Dir(kBig) + 0x74); }
};

Base MakeBase() {
  TempFile out("damaged_base.cfb");
  CfbWriter w;
  int header = w.AddStorage(0, u"Header", MakeClsid(1));
  w.AddStream(header, u"properties", Pattern(300, 1));
  w.AddStream(header, u"big", Pattern(10000, 2));
  w.AddStream(header, u"empty", {});
  w.AddStream(header, u"m4095", Pattern(4095, 3));
  std::string error;
  EXPECT_TRUE(w.Write(out.path, error)) << error;
  return Base{ReadBytes(out.path)};
}

// Reads every stream whole and in pieces; only the absence of crashes counts.
void ReadEverything(CfbReader& r) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> piece(5000);
  for (size_t i = 0; i < r.EntryCount(); ++i) {
    int e = static_cast<int>(i);
    r.ReadStream(e, data);
    for (uint64_t off : {uint64_t{0}, uint64_t{100}, uint64_t{4000}, r.StreamSize(e) / 2})
      r.ReadStreamRange(e, off, piece.size(), piece.data());
  }
  for (size_t i = 0; i < r.EntryCount(); ++i) r.Child(static_cast<int>(i), "big");
}

struct OpenResult {
  bool ok;
  std::string error;
};

OpenResult OpenBytes(const std::vector<uint8_t>& bytes, CfbReader& r) {
  TempFile file("damaged.cfb");
  EXPECT_TRUE(WriteBytes(file.path, bytes));
  std::string error;
  bool ok = r.Open(file.path, error);
  if (ok) ReadEverything(r);  // the reader reads on demand: the file is still there
  return {ok, ok ? std::string() : error};
}

TEST(CfbReaderDamaged, TruncatedFiles) {
  Base base = MakeBase();
  for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{511}, size_t{512}, size_t{4095},
                     size_t{4096}, size_t{5000}, size_t{12288}, size_t{20000}, size_t{28672},
                     base.bytes.size() - 4096, base.bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(base.bytes.begin(), base.bytes.begin() + cut);
    CfbReader r;
    OpenResult result = OpenBytes(bytes, r);
    EXPECT_FALSE(result.ok);
    // The FAT is the last sector, so any cut past the header loses it.
    EXPECT_EQ(result.error, cut < 512 ? kNotCompound : "truncated file (FAT)");
  }
}

TEST(CfbReaderDamaged, OpenReportsEachDamage) {
  Base base = MakeBase();
  struct Variant {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const Base&)> damage;
    std::string error;  // empty: Open succeeds
    std::function<void(CfbReader&)> check;
  };
  std::vector<uint8_t> got;
  const Variant variants[] = {
      {"intact", [](auto&, auto&) {}, "",
       [&](CfbReader& r) {
         EXPECT_TRUE(r.ReadStream(kBig, got));
         EXPECT_TRUE(got == Pattern(10000, 2));
       }},
      {"wrong signature", [](auto& b, auto&) { b[7] ^= 1; }, kNotCompound, nullptr},
      {"sector shift 10", [](auto& b, auto&) { SetU16(b, 0x1E, 10); }, "unsupported sector size", nullptr},
      {"FAT sector beyond the file", [](auto& b, auto&) { SetU32(b, 0x4C, 0x00FFFFFF); },
       "truncated file (FAT)", nullptr},
      {"mini FAT chain loops",
       [](auto& b, const Base& s) { SetU32(b, s.Fat(s.MiniFatSector()), s.MiniFatSector()); },
       "corrupt mini FAT", nullptr},
      {"mini FAT chain leaves the FAT",
       [](auto& b, const Base& s) { SetU32(b, s.Fat(s.MiniFatSector()), 5000); }, "corrupt mini FAT",
       nullptr},
      {"mini FAT starts past the FAT", [](auto& b, auto&) { SetU32(b, 0x3C, 5000); },
       "corrupt mini FAT", nullptr},
      {"mini FAT sector beyond the file",
       [](auto& b, const Base& s) {
         SetU32(b, 0x3C, 900);
         SetU32(b, s.Fat(900), kEnd);
       },
       "truncated file (mini FAT)", nullptr},
      {"directory chain loops",
       [](auto& b, const Base& s) { SetU32(b, s.Fat(s.DirSector()), s.DirSector()); },
       "corrupt directory", nullptr},
      {"directory sector beyond the file",
       [](auto& b, const Base& s) {
         SetU32(b, 0x30, 900);
         SetU32(b, s.Fat(900), kEnd);
       },
       "truncated file (directory)", nullptr},
      {"empty directory", [](auto& b, auto&) { SetU32(b, 0x30, kEnd); }, "missing root entry", nullptr},
      {"entry 0 not a root", [](auto& b, const Base& s) { b[s.Dir(0) + 0x42] = 1; },
       "missing root entry", nullptr},
      {"mini stream chain loops",
       [](auto& b, const Base& s) { SetU32(b, s.Fat(s.MiniStreamSector()), s.MiniStreamSector()); },
       "corrupt mini stream", nullptr},
      {"no mini FAT", [](auto& b, auto&) { SetU32(b, 0x3C, kEnd); }, "",
       [&](CfbReader& r) {
         EXPECT_FALSE(r.ReadStream(kProperties, got));  // below the cutoff
         EXPECT_TRUE(r.ReadStream(kBig, got));
         EXPECT_TRUE(r.ReadStream(kEmpty, got));
       }},
      {"stream size 2^60",
       [](auto& b, const Base& s) { SetU64(b, s.Dir(kBig) + 0x78, uint64_t{1} << 60); }, "",
       [&](CfbReader& r) {
         EXPECT_FALSE(r.ReadStream(kBig, got));
         EXPECT_LT(got.size(), 1000000u);
         uint8_t head[100];
         EXPECT_TRUE(r.ReadStreamRange(kBig, 0, sizeof head, head));
       }},
      {"stream size 2^60 over a chain that loops",
       [](auto& b, const Base& s) {
         SetU64(b, s.Dir(kBig) + 0x78, uint64_t{1} << 60);
         SetU32(b, s.Fat(s.BigSector() + 2), s.BigSector());
       },
       "",
       [&](CfbReader& r) {
         uint8_t piece[100];
         EXPECT_FALSE(r.ReadStreamRange(kBig, uint64_t{1} << 59, sizeof piece, piece));
         TempFile copy("damaged_copy.bin");
         velm::FilePtr f(velm::OpenFile(copy.path, "wb"));
         std::vector<uint8_t> buffer;
         EXPECT_FALSE(r.CopyStreamRange(kBig, 0, uint64_t{1} << 60, f.get(), buffer));
       }},
      {"stream size beyond its chain but within the file",
       [](auto& b, const Base& s) { SetU64(b, s.Dir(kBig) + 0x78, 10000 + 4096 * 3); }, "",
       [&](CfbReader& r) { EXPECT_FALSE(r.ReadStream(kBig, got)); }},
      {"mini stream size beyond its chain",
       [](auto& b, const Base& s) { SetU64(b, s.Dir(kProperties) + 0x78, 4000); }, "",
       [&](CfbReader& r) { EXPECT_FALSE(r.ReadStream(kProperties, got)); }},
      {"mini cutoff 2^32-1 makes every stream a mini stream",
       [](auto& b, const Base& s) {
         SetU32(b, 0x38, 0xFFFFFFFF);
         SetU64(b, s.Dir(kBig) + 0x78, 0xFFFFFFF0ull);
       },
       "", [&](CfbReader& r) { EXPECT_FALSE(r.ReadStream(kBig, got)); }},
      {"stream chain beyond the file",
       [](auto& b, const Base& s) {
         SetU32(b, s.Dir(kBig) + 0x74, 900);
         SetU32(b, s.Fat(900), 901);
         SetU32(b, s.Fat(901), 902);
         SetU32(b, s.Fat(902), kEnd);
       },
       "",
       [&](CfbReader& r) {
         EXPECT_FALSE(r.ReadStream(kBig, got));
         uint8_t head[10];
         EXPECT_FALSE(r.ReadStreamRange(kBig, 0, sizeof head, head));
       }},
      {"sibling and child links that loop",
       [](auto& b, const Base& s) {
         SetU32(b, s.Dir(kBig) + 0x44, kBig);
         SetU32(b, s.Dir(kBig) + 0x48, kBig);
         SetU32(b, s.Dir(kProperties) + 0x4C, 0);  // a stream claiming the root as child
         SetU32(b, s.Dir(kHeader) + 0x48, kHeader);
       },
       "",
       [](CfbReader& r) {
         EXPECT_EQ(r.Children(0), std::vector<uint32_t>{kHeader});
         for (size_t e = 0; e < r.EntryCount(); ++e)
           for (uint32_t c : r.Children(int(e))) EXPECT_NE(c, 0u);
       }},
      {"sibling link past the directory",
       [](auto& b, const Base& s) { SetU32(b, s.Dir(kBig) + 0x44, 100000); }, "",
       [](CfbReader& r) { EXPECT_GE(r.Child(kHeader, "big"), 0); }},
      {"DIFAT chain that loops with huge counts",
       [](auto& b, const Base& s) {
         // Every header and DIFAT slot names the real FAT sector; the DIFAT
         // sector names itself as the next one.
         uint32_t fatSector = s.Header(0x4C), difat = s.BigSector();
         SetU32(b, 0x2C, 0xFFFFFFFF);
         SetU32(b, 0x44, difat);
         SetU32(b, 0x48, 0xFFFFFFFF);
         for (int k = 0; k < 109; ++k) SetU32(b, 0x4C + 4 * k, fatSector);
         for (int k = 0; k < 1023; ++k) SetU32(b, Base::Sector(difat) + 4 * k, fatSector);
         SetU32(b, Base::Sector(difat) + 4092, difat);
       },
       "", nullptr},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    std::vector<uint8_t> bytes = base.bytes;
    v.damage(bytes, base);
    CfbReader r;
    auto start = std::chrono::steady_clock::now();
    OpenResult result = OpenBytes(bytes, r);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.ok, v.error.empty());
    EXPECT_EQ(result.error, v.error);
    if (result.ok && v.check) {
      TempFile file("damaged_check.cfb");
      ASSERT_TRUE(WriteBytes(file.path, bytes));
      CfbReader again;
      std::string error;
      ASSERT_TRUE(again.Open(file.path, error));
      v.check(again);
    }
  }
}

// Only nodes at most 64 links below the root of a sibling tree are children.
TEST(CfbReaderDamaged, SiblingTreesDeeperThan64Links) {
  TempFile out("deep.cfb");
  CfbWriter w;
  for (int i = 0; i < 70; ++i) w.AddStream(0, U("n" + std::to_string(100 + i)), {});
  std::string error;
  ASSERT_TRUE(w.Write(out.path, error)) << error;
  std::vector<uint8_t> b = ReadBytes(out.path);
  size_t dir = 4096 * (1 + U32(b, 0x30));
  // Relink as a chain of right links: entry i's right sibling is entry i + 1.
  SetU32(b, dir + 0x4C, 1);
  for (int i = 1; i <= 70; ++i) {
    SetU32(b, dir + 128 * i + 0x44, kNone);
    SetU32(b, dir + 128 * i + 0x48, i < 70 ? i + 1 : kNone);
  }
  ASSERT_TRUE(WriteBytes(out.path, b));
  CfbReader r;
  ASSERT_TRUE(r.Open(out.path, error)) << error;
  EXPECT_EQ(r.Children(0).size(), 65u);
  EXPECT_EQ(r.Child(0, "n164"), 65);  // 64 links from the tree's root
  EXPECT_EQ(r.Child(0, "n165"), -1);
}

}  // namespace
