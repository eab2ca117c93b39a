// Opening, references, collections and what the file's meta-dictionary and
// dictionary add to the static model.
#include <gtest/gtest.h>

#include <cstdio>

#include "aaf/model_ids.h"
#include "reader_fixture.h"

using namespace velm_test;
using velm::AafReader;

namespace {

constexpr const char* kSegment = "0d010101-0101-0300-060e-2b3402060101";
constexpr const char* kSequence = "0d010101-0101-0f00-060e-2b3402060101";
constexpr const char* kHeader = "0d010101-0101-2f00-060e-2b3402060101";
constexpr const char* kClassDef = "0d010101-0201-0000-060e-2b3402060101";
constexpr const char* kPropDef = "0d010101-0202-0000-060e-2b3402060101";
constexpr const char* kTypeDefInt = "0d010101-0204-0000-060e-2b3402060101";
constexpr const char* kDataDef = "0d010101-0101-1b00-060e-2b3402060101";
constexpr const char* kInt16 = "01010600-0000-0000-060e-2b3401040101";
constexpr const char* kUInt8 = "01010100-0000-0000-060e-2b3401040101";

// Classes only the file defines.
constexpr const char* kFileA = "aaaaaaaa-0000-0000-0000-000000000001";  // parent Segment
constexpr const char* kFileB = "aaaaaaaa-0000-0000-0000-000000000002";  // parent A
constexpr const char* kOrphan = "aaaaaaaa-0000-0000-0000-000000000003";  // parent unknown
constexpr const char* kLoopE = "aaaaaaaa-0000-0000-0000-000000000005";  // E -> F -> E
constexpr const char* kLoopF = "aaaaaaaa-0000-0000-0000-000000000006";
constexpr const char* kMyType = "bbbbbbbb-0000-0000-0000-000000000001";

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

// A set property of meta-definitions: one storage per element plus the index.
std::vector<int> AddSet(AafFixture& fx, int owner, const std::string& base, const char* cls,
                        const std::vector<std::vector<P>>& elements) {
  std::vector<uint32_t> keys;
  std::vector<int> storages;
  for (size_t i = 0; i < elements.size(); ++i) {
    storages.push_back(fx.Object(owner, base + "{" + Hex(uint32_t(i)) + "}", cls, elements[i]));
    keys.push_back(uint32_t(i));
  }
  fx.Stream(owner, base + " index", SetIndex(uint32_t(keys.size()), keys));
  return storages;
}

std::vector<P> ClassDefProps(const char* own, const char* parent, const std::string& props) {
  return {{5, kData, AuidBytes(own)},
          {6, kData, U16z(own)},
          {8, kWeak, WeakRef(parent)},
          {9, kSet, U16z(props)}};
}

std::vector<P> PropDefProps(const std::string& name, int localId) {
  std::vector<P> p = {{6, kData, U16z(name)}};
  if (localId >= 0) p.push_back({0x0D, kData, LE(uint64_t(localId), 2)});
  return p;
}

class ReaderGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Skeleton(
        {
            {velm::aaf::Header::Dictionary, kStrong, U16z("Dictionary-3b04")},
            {0x5001, kStrong, U16z("FileB")},
            {0x5002, kStrong, U16z("Orphan")},
            {0x5003, kStrong, U16z("Loop")},
            {0x5004, kStrong, U16z("Sequence")},
            {0x5005, kStrong, U16z("Missing")},
            {0x5006, kWeak, U16z("FileB")},    // wrong form for Ref
            {0x6001, kVector, U16z("Short")},  // claims 5, holds 3 keys
            {0x6002, kSet, U16z("Tiny")},      // 14-byte set index
            {0x6003, kSet, U16z("Gappy")},     // one element storage missing
            {0x6004, kVector, U16z("Big")},    // indexed lookup, reversed keys
            {0x6005, kStrong, U16z("Short")},  // wrong form for Refs
            {0x6006, kVector, U16z("NoIndex")},
            {0x7001, kStream, Cat({{0x55}, U16z("Data-2702")})},
            {0x7002, kData, Cat({{0x55}, U16z("Data-2702")})},
        },
        {{3, kSet, U16z("ClassDefinitions")}, {4, kSet, U16z("TypeDefinitions")}});
    const int h = fx.header;
    const int md = fx.metaDictionary;

    fx.Object(h, "FileB", kFileB, {{0x10, kData, LE(1, 4)}});
    fx.Object(h, "Orphan", kOrphan, {});
    fx.Object(h, "Loop", kLoopE, {});
    fx.Object(h, "Sequence", kSequence, {});
    fx.Stream(h, "Data-2702", Bytes(100, 1));

    for (int i = 0; i < 3; ++i) fx.Object(h, "Short{" + Hex(uint32_t(i)) + "}", kSequence, {{0x10, kData, LE(uint64_t(i), 4)}});
    fx.Stream(h, "Short index", VectorIndex(5, {0, 1, 2}));
    fx.Object(h, "Tiny{0}", kSequence, {});
    Bytes tiny = SetIndex(1, {0});
    tiny.resize(14);
    fx.Stream(h, "Tiny index", tiny);
    fx.Object(h, "Gappy{0}", kSequence, {{0x10, kData, LE(10, 4)}});
    fx.Object(h, "Gappy{2}", kSequence, {{0x10, kData, LE(12, 4)}});
    fx.Stream(h, "Gappy index", SetIndex(3, {0, 1, 2}));
    std::vector<uint32_t> reversed;
    for (uint32_t i = 0; i < 20; ++i) {
      std::string name = "Big{" + Hex(i) + "}";
      if (i == 10) name = "Big{A}";  // names compare without regard to case
      fx.Object(h, name, kSequence, {{0x10, kData, LE(i, 4)}});
      reversed.insert(reversed.begin(), i);
    }
    fx.Stream(h, "Big index", VectorIndex(20, reversed));

    // The file's classes, with property definitions that name one property
    // with a static and a dynamic id in both orders.
    const std::vector<int> classes = AddSet(fx, md, "ClassDefinitions", kClassDef,
           {
               ClassDefProps(kFileA, kSegment, "PropsA"),
               ClassDefProps(kFileB, kFileA, "PropsB"),
               ClassDefProps(kOrphan, "cccccccc-0000-0000-0000-000000000000", "PropsC"),
               ClassDefProps(kLoopE, kLoopF, "PropsE"),
               ClassDefProps(kLoopF, kLoopE, "PropsF"),
               ClassDefProps(kSequence, kHeader, "PropsS"),  // the static model wins
           });
    AddSet(fx, classes[0], "PropsA", kPropDef,
           {PropDefProps("Gain", 0x0101), PropDefProps("Other", 0xFFF1), PropDefProps("NoId", -1)});
    AddSet(fx, classes[1], "PropsB", kPropDef, {PropDefProps("Gain", 0xFFF0), PropDefProps("Other", 0x0102)});
    AddSet(fx, md, "TypeDefinitions", kTypeDefInt,
           {{{5, kData, AuidBytes(kMyType)}, {6, kData, U16z("Early")}},
            {{5, kData, AuidBytes(kMyType)}, {6, kData, U16z("MyType")}},  // the last one wins
            {{5, kData, AuidBytes(kInt16)}, {6, kData, U16z("FileInt16")}}});

    const int dictionary =
        fx.Object(h, "Dictionary-3b04", "0d010101-0101-2200-060e-2b3402060101",
                  {{velm::aaf::Dictionary::DataDefinitions, kSet, U16z("DataDefinitions")}});
    AddSet(
        fx, dictionary, "DataDefinitions", kDataDef,
        {{{velm::aaf::DefinitionObject::Identification, kData, AuidBytes(velm::aaf::kDataDefSound)},
          {velm::aaf::DefinitionObject::Name, kData, U16z("Sound")}}});

    ASSERT_TRUE(reader.Open(fx.Write(), error)) << error;
    h_ = reader.header;
  }

  std::vector<int64_t> Values(const std::vector<AafReader::Object>& objects) {
    std::vector<int64_t> v;
    for (const auto& o : objects) v.push_back(reader.Int(o, 0x10, -1));
    return v;
  }

  AafFixture fx;
  AafReader reader;
  std::string error;
  AafReader::Object h_ = nullptr;
};

TEST_F(ReaderGraph, ReferencesAndCollections) {
  ASSERT_NE(reader.Ref(h_, 0x5001), nullptr);
  EXPECT_EQ(reader.Ref(h_, 0x5005), nullptr);  // names a storage that is not there
  EXPECT_EQ(reader.Ref(h_, 0x5006), nullptr);  // weak, not strong
  EXPECT_EQ(reader.Ref(h_, 0), nullptr);
  EXPECT_EQ(reader.Ref(nullptr, 0x5001), nullptr);

  EXPECT_EQ(Values(reader.Refs(h_, 0x6001)), (std::vector<int64_t>{0, 1, 2}));
  EXPECT_TRUE(reader.Refs(h_, 0x6002).empty());
  EXPECT_EQ(Values(reader.Refs(h_, 0x6003)), (std::vector<int64_t>{10, 12}));
  std::vector<int64_t> big;
  for (int i = 19; i >= 0; --i) big.push_back(i);
  EXPECT_EQ(Values(reader.Refs(h_, 0x6004)), big);
  EXPECT_EQ(Values(reader.Refs(h_, 0x6004)), big);  // index streams are read again
  EXPECT_TRUE(reader.Refs(h_, 0x6005).empty());
  EXPECT_TRUE(reader.Refs(h_, 0x6006).empty());

  const int stream = reader.StreamEntry(h_, 0x7001);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(reader.Cfb().StreamSize(stream), 100u);
  EXPECT_EQ(reader.StreamEntry(h_, 0x7002), -1);  // data, not a stream
}

TEST_F(ReaderGraph, ClassesDefinedByTheFile) {
  AafReader::Object fileB = reader.Ref(h_, 0x5001);
  EXPECT_TRUE(reader.IsA(fileB, velm::aaf::Component::kClass));
  EXPECT_TRUE(reader.IsA(fileB, velm::aaf::Segment::kClass));
  EXPECT_FALSE(reader.IsA(fileB, velm::aaf::Sequence::kClass));
  EXPECT_EQ(reader.ClassName(fileB), "Segment");

  AafReader::Object orphan = reader.Ref(h_, 0x5002);
  EXPECT_FALSE(reader.IsA(orphan, velm::aaf::InterchangeObject::kClass));
  EXPECT_EQ(reader.ClassName(orphan), kOrphan);

  AafReader::Object loop = reader.Ref(h_, 0x5003);
  EXPECT_FALSE(reader.IsA(loop, velm::aaf::Component::kClass));
  EXPECT_EQ(reader.ClassName(loop), kLoopE);

  // The file cannot re-parent a class the static model knows.
  AafReader::Object sequence = reader.Ref(h_, 0x5004);
  EXPECT_TRUE(reader.IsA(sequence, velm::aaf::Segment::kClass));
  EXPECT_FALSE(reader.IsA(sequence, velm::aaf::Header::kClass));
  EXPECT_EQ(reader.ClassName(sequence), "Sequence");
  EXPECT_EQ(reader.ClassName(nullptr), "");
  EXPECT_FALSE(reader.IsA(nullptr, velm::aaf::Component::kClass));
}

TEST_F(ReaderGraph, NamesFromMetaDictionaryAndDictionary) {
  EXPECT_EQ(reader.PidByName("Gain"), 0xFFF0);   // static first, dynamic later
  EXPECT_EQ(reader.PidByName("Other"), 0xFFF1);  // dynamic first, static later
  EXPECT_EQ(reader.PidByName("NoId"), 0);
  EXPECT_EQ(reader.PidByName("Unknown"), 0);

  EXPECT_EQ(reader.TypeName(velm::AuidFromString(kMyType)), "MyType");
  EXPECT_EQ(reader.TypeName(velm::AuidFromString(kInt16)), "FileInt16");
  EXPECT_EQ(reader.TypeName(velm::AuidFromString(kUInt8)), "aafUInt8");
  EXPECT_EQ(reader.TypeName(velm::AuidFromString("cccccccc-0000-0000-0000-000000000009")), "");

  EXPECT_EQ(reader.DefinitionName(velm::aaf::kDataDefSound), "Sound");
  EXPECT_EQ(reader.DefinitionName(velm::AuidFromString(kUInt8)), "");
}

// Root and header problems that make a file unusable, and the absence of
// the meta-dictionary that does not.
TEST(ReaderOpen, RootAndHeaderProblems) {
  struct Case {
    const char* name;
    std::vector<P> rootProps;
    bool rootStream;
    const char* error;
  } cases[] = {
      {"no-root-stream", {}, false, "not an AAF file (no root properties)"},
      {"root-without-header", {}, true, "not an AAF file (no header object)"},
      {"header-missing", {{2, kStrong, U16z("Nothing-2")}}, true, "not an AAF file (no header object)"},
      {"header-weak", {{2, kWeak, U16z("Header-2")}}, true, "not an AAF file (no header object)"},
      {"no-meta-dictionary", {{2, kStrong, U16z("Header-2")}}, true, nullptr},
  };
  for (const Case& c : cases) {
    AafFixture fx;
    fx.Object(0, "Header-2", kHeader, {});
    if (c.rootStream) fx.cfb.AddStream(0, u"properties", PropsStream(c.rootProps));
    AafReader reader;
    std::string error;
    const bool ok = reader.Open(fx.Write(), error);
    EXPECT_EQ(ok, c.error == nullptr) << c.name;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
    } else {
      EXPECT_NE(reader.header, nullptr);
      EXPECT_EQ(reader.metaDictionary, nullptr);
      EXPECT_EQ(reader.PidByName("Length"), 0);
      EXPECT_TRUE(reader.IsA(velm::AuidFromString(kSequence), velm::AuidFromString(kSegment)));
    }
  }
}


}  // namespace
