// Property decoding and the parsing of "properties" streams.
#include <gtest/gtest.h>

#include <cmath>

#include "aaf/model_ids.h"
#include "reader_fixture.h"

using namespace velm_test;
using velm::AafReader;

namespace {

constexpr const char* kRational = "03010100-0000-0000-060e-2b3401040101";
constexpr const char* kString = "01100200-0000-0000-060e-2b3401040101";
constexpr const char* kInt16 = "01010600-0000-0000-060e-2b3401040101";
constexpr const char* kUInt8 = "01010100-0000-0000-060e-2b3401040101";
constexpr const char* kInt32 = "01010700-0000-0000-060e-2b3401040101";
constexpr const char* kLengthType = "01012002-0000-0000-060e-2b3401040101";  // Rename of aafInt64
constexpr const char* kUnknownType = "01100300-0000-0000-060e-2b3401040101";
constexpr const char* kKey = "0a0b0c0d-0e0f-1011-1213-141516171819";

// One header object carrying one property per case below.
std::vector<P> DecoderProps() {
  return {
      {0x10, kData, LE(0xFFFFFFFFu, 4)},
      {0x11, kData, LE(0xFFFF, 2)},
      {0x12, kData, Bytes(9, 0xFF)},
      {0x13, kData, LE(0xFFFFFFFFFFFFFFFEull, 8)},
      {0x14, kData, LE(0xFFFFFF, 3)},
      {0x15, kData, {}},
      {0x20, kData, Cat({LE(uint32_t(-30000), 4), LE(1001, 4)})},
      {0x21, kData, Bytes(7, 1)},
      {0x30, kData, Cat({U16z("Ab"), LE('x', 2)})},
      {0x31, kData, Cat({LE('H', 2), LE('i', 2), LE(0x41, 1)})},  // odd trailing byte, no terminator
      {0x32, kData, Cat({U16z("\xC3\xA9t\xC3\xA9")})},
      {0x40, kData, AuidBytes(kKey)},
      {0x41, kData, Bytes(15, 7)},
      {0x42, kData, Bytes(32, 9)},
      {0x50, kWeak, WeakRef(kKey)},
      {0x51, kData, WeakRef(kKey)},                  // right bytes, wrong stored form
      {0x52, kWeak, Cat({LE(0, 2), LE(0x1B01, 2), LE(16, 1), Bytes(15, 1)})},  // 20 bytes
      {0x60, kData, IndirectValue(kRational, Cat({LE(3, 4), LE(0, 4)}))},
      {0x61, kData, IndirectValue(kInt16, LE(0xFFFE, 2))},
      {0x62, kData, IndirectValue(kUInt8, LE(0xFF, 1))},
      {0x63, kData, IndirectValue(kString, U16z("gain"))},
      {0x64, kData, IndirectValue(kRational, Cat({LE(uint32_t(-3), 4), LE(2, 4)}))},
      {0x65, kData, IndirectValue(kLengthType, LE(uint64_t(-5), 8))},
      {0x66, kData, IndirectValue(kInt32, LE(7, 3))},  // too short for its type
      {0x67, kData, IndirectValue(kUnknownType, LE(1, 4))},
      {0x68, kData, Bytes(16, 0)},                     // too short to be indirect
      {0x69, kData, IndirectValue(kInt32, LE(uint32_t(-70000), 4))},
      {0x70, kData, {1}},
      {0x71, kData, {0}},
  };
}

class ReaderDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Skeleton(DecoderProps(), {});
    ASSERT_TRUE(reader.Open(fx.Write(), error)) << error;
    obj = reader.header;
    ASSERT_NE(obj, nullptr);
  }
  AafFixture fx;
  AafReader reader;
  std::string error;
  AafReader::Object obj = nullptr;
};

TEST_F(ReaderDecode, IntegersSignExtendOnlyFourByteValues) {
  struct Case {
    uint16_t pid;
    int64_t expected;
  } cases[] = {
      {0x10, -1},           // 4 bytes sign-extended
      {0x11, 65535},        // 2 bytes zero-extended
      {0x12, 42},           // 9 bytes: default
      {0x13, -2},           // 8 bytes as they are
      {0x14, 0xFFFFFF},     // 3 bytes zero-extended
      {0x15, 42},           // empty: default
      {0x99, 42},           // absent: default
      {0, 42},              // pid 0: default
  };
  for (const Case& c : cases) EXPECT_EQ(reader.Int(obj, c.pid, 42), c.expected) << std::hex << c.pid;
  EXPECT_EQ(reader.UInt(obj, 0x10, 42), 0xFFFFFFFFu);
  EXPECT_EQ(reader.UInt(obj, 0x13, 42), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(reader.UInt(obj, 0x12, 42), 42u);
  EXPECT_EQ(reader.Int(nullptr, 0x10, 42), 42);
  EXPECT_TRUE(reader.Bool(obj, 0x70, false));
  EXPECT_FALSE(reader.Bool(obj, 0x71, true));
  EXPECT_TRUE(reader.Bool(obj, 0x15, true));
}

TEST_F(ReaderDecode, RationalsAuidsMobIdsAndStrings) {
  velm::AafRational r = reader.Rational(obj, 0x20);
  EXPECT_EQ(r.numerator, -30000);
  EXPECT_EQ(r.denominator, 1001);
  r = reader.Rational(obj, 0x21);  // 7 bytes
  EXPECT_EQ(r.numerator, 0);
  EXPECT_EQ(r.denominator, 1);

  EXPECT_EQ(reader.AuidValue(obj, 0x40), velm::AuidFromString(kKey));
  EXPECT_TRUE(velm::IsNull(reader.AuidValue(obj, 0x41)));
  velm::MobId mob{};
  mob.fill(9);
  EXPECT_EQ(reader.MobIdValue(obj, 0x42), mob);
  EXPECT_EQ(reader.MobIdValue(obj, 0x40), velm::MobId{});

  EXPECT_EQ(reader.String(obj, 0x30), "Ab");  // stops at the first zero unit
  EXPECT_EQ(reader.String(obj, 0x31), "Hi");  // odd trailing byte ignored
  EXPECT_EQ(reader.String(obj, 0x32), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(reader.String(obj, 0x99), "");
}

TEST_F(ReaderDecode, WeakReferenceKeysNeedTheirFormAndLength) {
  velm::Auid key{};
  key.fill(0xAB);
  const velm::Auid untouched = key;
  EXPECT_FALSE(reader.WeakRefKey(obj, 0x51, key));
  EXPECT_FALSE(reader.WeakRefKey(obj, 0x52, key));
  EXPECT_EQ(key, untouched);
  EXPECT_TRUE(reader.WeakRefKey(obj, 0x50, key));
  EXPECT_EQ(key, velm::AuidFromString(kKey));
}

TEST_F(ReaderDecode, IndirectValues) {
  struct Case {
    uint16_t pid;
    bool ok;
    double value;
  } numbers[] = {
      {0x60, true, 0.0},      // Rational with denominator 0
      {0x61, true, -2.0},     // Int16 0xFFFE
      {0x62, true, 255.0},    // UInt8 stays unsigned
      {0x63, false, 0},       // a string is not a number
      {0x64, true, -1.5},
      {0x65, true, -5.0},     // Rename followed to aafInt64
      {0x66, false, 0},       // value shorter than its type
      {0x67, false, 0},       // type the static model does not hold
      {0x68, false, 0},       // not an indirect value at all
      {0x69, true, -70000.0},
  };
  for (const Case& c : numbers) {
    double v = 12345;
    EXPECT_EQ(reader.IndirectNumber(obj, c.pid, v), c.ok) << std::hex << c.pid;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << std::hex << c.pid;
    }
  }
  std::string s;
  EXPECT_TRUE(reader.IndirectString(obj, 0x63, s));
  EXPECT_EQ(s, "gain");
  EXPECT_FALSE(reader.IndirectString(obj, 0x61, s));

  velm::Auid type{};
  Bytes value;
  ASSERT_TRUE(reader.Indirect(obj, 0x62, type, value));
  EXPECT_EQ(type, velm::AuidFromString(kUInt8));
  EXPECT_EQ(value, Bytes{0xFF});
}

// Properties streams: what a damaged or odd stream yields.
TEST(ReaderLoad, PropertiesStreamsThatAreShortOrOdd) {
  AafFixture fx;
  fx.Skeleton({{velm::aaf::Header::Dictionary, kData, {}}}, {});
  const Bytes good = PropsStream({{0x10, kData, LE(1, 4)}, {0x11, kData, LE(2, 4)}});
  struct Case {
    const char* name;
    Bytes stream;
    bool loads;
  } cases[] = {
      {"three-bytes", {0x4C, 0x20, 0x00}, false},
      {"table-longer-than-stream", Bytes(good.begin(), good.begin() + 4 + 6 + 3), false},
      {"last-value-runs-past-end", Bytes(good.begin(), good.end() - 1), true},
      {"empty-object", {0x4C, 0x20, 0x00, 0x00}, true},
      {"duplicate-pid", PropsStream({{0x10, kData, LE(1, 4)}, {0x10, kWeak, LE(9, 2)}}), true},
  };
  std::vector<int> storages;
  for (const Case& c : cases) {
    int s = fx.cfb.AddStorage(fx.header, velm::Utf8ToUtf16(c.name), {});
    fx.cfb.AddStream(s, u"properties", c.stream);
    storages.push_back(s);
  }
  fx.cfb.AddStorage(fx.header, u"no-properties", {});

  AafReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(fx.Write(), error)) << error;
  auto child = [&](const char* name) { return reader.Cfb().Child(reader.header->index, std::string(name)); };
  for (const Case& c : cases) EXPECT_EQ(reader.Load(child(c.name)) != nullptr, c.loads) << c.name;

  AafReader::Object cut = reader.Load(child("last-value-runs-past-end"));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(reader.Int(cut, 0x10, 0), 1);
  EXPECT_EQ(reader.Find(cut, 0x11), nullptr);

  AafReader::Object twice = reader.Load(child("duplicate-pid"));
  ASSERT_NE(twice, nullptr);
  ASSERT_NE(reader.Find(twice, 0x10), nullptr);
  EXPECT_EQ(reader.Find(twice, 0x10)->storedForm, kWeak);
  EXPECT_EQ(reader.Int(twice, 0x10, 0), 9);

  EXPECT_EQ(reader.Load(child("no-properties")), nullptr);
  EXPECT_EQ(reader.Load(-1), nullptr);
  EXPECT_EQ(reader.Load(int(reader.Cfb().EntryCount())), nullptr);
  // Loading is cached: the same pointer comes back.
  EXPECT_EQ(reader.Load(reader.header->index), reader.header);
}

}  // namespace

namespace {

// Sets the size field of every "properties" directory entry whose size is
// `size` (the fixture writes version 4 files: 64-bit sizes at 0x78).
int PatchStreamSize(const std::string& path, uint64_t size, uint64_t newSize) {
  Bytes file;
  if (!velm::ReadFileBytes(path, file)) return 0;
  const Bytes name = Cat({U16z("properties")});
  int patched = 0;
  for (size_t at = 512; at + 128 <= file.size(); at += 128) {
    if (!std::equal(name.begin(), name.end(), file.begin() + long(at))) continue;
    uint64_t current = 0;
    for (int i = 0; i < 8; ++i) current |= uint64_t(file[at + 0x78 + size_t(i)]) << (8 * i);
    if (current != size) continue;
    for (int i = 0; i < 8; ++i) file[at + 0x78 + size_t(i)] = uint8_t(newSize >> (8 * i));
    ++patched;
  }
  velm::FilePtr out(velm::OpenFile(path, "wb"));
  if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return 0;
  return patched;
}

// A stream whose directory entry claims an absurd size cannot be read, so
// its object does not load; for the root object that means no AAF file.
TEST(ReaderLoad, AbsurdStreamSizeYieldsNoObject) {
  for (uint64_t absurd : {uint64_t(1) << 62, ~uint64_t(0), uint64_t(1) << 40}) {
    AafFixture fx;
    fx.Skeleton({{velm::aaf::Header::Content, kStrong, U16z("Victim")}}, {});
    fx.Object(fx.header, "Victim", AafFixture::kHeaderClass, {{0x10, kData, Bytes(777, 1)}});
    const std::string path = fx.Write();
    ASSERT_EQ(PatchStreamSize(path, 4 + 6 + 777, absurd), 1);
    AafReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    EXPECT_EQ(reader.Ref(reader.header, velm::aaf::Header::Content), nullptr);
    EXPECT_EQ(reader.Ref(reader.header, velm::aaf::Header::Content),
              nullptr);  // failed loads are retried, still null

    ASSERT_EQ(PatchStreamSize(path, 4 + 2 * 6 + 34 + 18, absurd), 1);  // the root's stream
    AafReader broken;
    EXPECT_FALSE(broken.Open(path, error));
    EXPECT_EQ(error, "not an AAF file (no root properties)");
  }
}

}  // namespace
