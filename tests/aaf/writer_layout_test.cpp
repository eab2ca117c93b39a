#include <gtest/gtest.h>

#include <string>


#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "aaf/stored_layout.h"
#include "util/files.h"
#include "util/paths.h"
#include "writer_layout_util.h"
#include "util/platform.h"

namespace velm {
namespace {

using test::Bytes;
using test::Find;
using test::PropValue;
using test::StreamAt;

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Name16(const std::string& ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) out.insert(out.end(), {uint8_t(c), 0});
  out.insert(out.end(), {0, 0});
  return out;
}

std::vector<std::string> ChildNames(const CfbWriter& cfb, int node) {
  std::vector<std::string> names;
  for (int c : cfb.nodes[node].children) names.push_back(test::Utf8Name(cfb.nodes[c].name));
  return names;
}

TEST(StoredLayout, MangledNames) {
  struct Case {
    const char* name;
    uint16_t pid;
    int limit;
    const char* expected;
  };
  const Case cases[] = {
      {"Mobs", 0x1901, 22, "Mobs-1901"},
      {"Content", 0x3b03, 32, "Content-3b03"},
      {"IdentificationList", 0x3b06, 22, "Identifi-ionList-3b06"},
      {"ComponentAttributeList", 0xfffe, 22, "Componen-uteList-fffe"},
      {"Data", 0x2702, 32, "Data-2702"},
      {"MetaDictionary", 0x0001, 32, "MetaDictionary-1"},
      {"PeakEnvelopeTimestamp", 0x3d30, 22, "PeakEnve-mestamp-3d30"},
      {"QltyFileSecurityReportAndMoreText", 0x3d15, 32, "QltyFileSecur-tAndMoreText-3d15"},
  };
  for (const Case& c : cases) {
    const std::string name = Mangle(c.name, c.pid, c.limit);
    EXPECT_LE(int(name.size()), c.limit - 1) << c.name;
    EXPECT_EQ(name, c.expected);
  }
}

TEST(StoredLayout, HeaderWithOnlyByteOrder) {
  AafWriter w;
  const int header = w.Create(velm::aaf::Header::kClass);
  w.SetInt(header, velm::aaf::Header::ByteOrder, 0x4949);
  CfbWriter cfb;
  std::string error;
  ASSERT_TRUE(w.impl().Layout(cfb, header, error)) << error;
  EXPECT_EQ(StreamAt(cfb, "Header-2/properties"), Bytes({0x4C, 0x20, 1, 0, 0x01, 0x3B, 0x82, 0, 2, 0, 0x49, 0x49}));

  // The root: two strong references, then the path table.
  EXPECT_EQ(ChildNames(cfb, 0), (std::vector<std::string>{"MetaDictionary-1", "Header-2", "properties",
                                                           "referenced properties"}));
  const std::vector<uint8_t> rootProps = StreamAt(cfb, "properties");
  EXPECT_EQ(rootProps, Concat(Concat(Bytes({0x4C, 0x20, 2, 0, 1, 0, 0x22, 0, 34, 0, 2, 0, 0x22, 0, 18, 0}),
                                     Name16("MetaDictionary-1")),
                              Name16("Header-2")));
  EXPECT_EQ(rootProps.size(), 68u);
  // Only the meta-dictionary's own paths: (0001, 0003) and (0001, 0004).
  EXPECT_EQ(StreamAt(cfb, "referenced properties"),
            Bytes({0x4C, 2, 0, 6, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 4, 0, 0, 0}));

  EXPECT_EQ(cfb.headerClsid, velm::aaf::kAafFileClsid);
  EXPECT_EQ(cfb.nodes[0].clsid, velm::aaf::Root::kClass.auid);
  EXPECT_EQ(cfb.nodes[Find(cfb, "Header-2")].clsid, AuidFromString(FindClassModel("Header")->auid));
  EXPECT_EQ(cfb.nodes[Find(cfb, "MetaDictionary-1")].clsid,
            AuidFromString(FindClassModel("MetaDictionary")->auid));
}

TEST(StoredLayout, SmallGraph) {
  AafWriter w;
  const int header = test::BuildSmallGraph(w, "/nonexistent/essence.wav", 5000);
  CfbWriter cfb;
  std::string error;
  ASSERT_TRUE(w.impl().Layout(cfb, header, error)) << error;

  // Sub-storages and streams first, in local-id order, "properties" last.
  EXPECT_EQ(ChildNames(cfb, Find(cfb, "Header-2")),
            (std::vector<std::string>{"Content-3b03", "Identifi-ionList-3b06{0}",
                                      "Identifi-ionList-3b06 index", "properties"}));
  const std::vector<uint8_t> headerProps = StreamAt(cfb, "Header-2/properties");
  uint16_t form = 0;
  EXPECT_EQ(PropValue(headerProps, 0x3b03, &form), Name16("Content-3b03"));
  EXPECT_EQ(form, 0x22);
  EXPECT_EQ(PropValue(headerProps, 0x3b06, &form), Name16("Identifi-ionList-3b06"));
  EXPECT_EQ(form, 0x32);
  EXPECT_EQ(StreamAt(cfb, "Header-2/Identifi-ionList-3b06 index"),
            Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}));

  // A set of mobs is keyed by MobID.
  const std::string content = "Header-2/Content-3b03/";
  std::vector<uint8_t> mobIndex = Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x01, 0x44, 32,
                                         0, 0, 0, 0, 1, 0, 0, 0});
  const MobId mobId = test::TestMobId(1);
  mobIndex.insert(mobIndex.end(), mobId.begin(), mobId.end());
  EXPECT_EQ(StreamAt(cfb, content + "Mobs-1901 index"), mobIndex);
  EXPECT_EQ(cfb.nodes[Find(cfb, content + "Mobs-1901{0}")].clsid,
            AuidFromString(FindClassModel("CompositionMob")->auid));

  // Extension properties sort last and use their own names.
  const std::string slot = content + "Mobs-1901{0}/Slots-4403{0}/";
  EXPECT_GE(Find(cfb, slot + "SlotAttributes-ffff{0}"), 0);
  const std::vector<uint8_t> slotProps = StreamAt(cfb, slot + "properties");
  ASSERT_GE(slotProps.size(), 4u + 6 * 4);
  EXPECT_EQ(slotProps[4 + 6 * 3], 0xff);  // fourth and last entry: ffff
  EXPECT_EQ(slotProps[4 + 6 * 3 + 1], 0xff);

  // The weak reference set by the export code takes the first tag.
  const std::vector<uint8_t> refs = StreamAt(cfb, "referenced properties");
  EXPECT_EQ(std::vector<uint8_t>(refs.begin(), refs.begin() + 15),
            Bytes({0x4C, 3, 0, 10, 0, 0, 0, 0x02, 0, 0x04, 0x3b, 0x05, 0x26, 0, 0}));

  // The essence is copied from its file only when the file is written.
  const int data = Find(cfb, content + "EssenceData-1902{0}/Data-2702");
  ASSERT_GE(data, 0);
  EXPECT_EQ(cfb.nodes[data].sourcePath, "/nonexistent/essence.wav");
  EXPECT_EQ(cfb.nodes[data].size, 5000u);
  EXPECT_EQ(PropValue(StreamAt(cfb, content + "EssenceData-1902{0}/properties"), 0x2702, &form),
            Concat(Bytes({0x55}), Name16("Data-2702")));
  EXPECT_EQ(form, 0x42);
}

TEST(StoredLayout, VectorAndEmptySetIndexes) {
  AafWriter w;
  const int header = w.Create(velm::aaf::Header::kClass);
  for (int i = 0; i < 11; ++i)
    w.Append(header, velm::aaf::Header::IdentificationList,
             w.Create(velm::aaf::Identification::kClass));
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.Insert(content, velm::aaf::ContentStorage::EssenceData, -1);
  w.SetRef(header, velm::aaf::Header::Content, content);
  CfbWriter cfb;
  std::string error;
  ASSERT_TRUE(w.impl().Layout(cfb, header, error)) << error;

  EXPECT_GE(Find(cfb, "Header-2/Identifi-ionList-3b06{9}"), 0);
  EXPECT_GE(Find(cfb, "Header-2/Identifi-ionList-3b06{a}"), 0);
  EXPECT_EQ(Find(cfb, "Header-2/Identifi-ionList-3b06{10}"), -1);
  std::vector<uint8_t> index = Bytes({11, 0, 0, 0, 11, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
  for (int i = 0; i < 11; ++i) index.insert(index.end(), {uint8_t(i), 0, 0, 0});
  EXPECT_EQ(StreamAt(cfb, "Header-2/Identifi-ionList-3b06 index"), index);

  EXPECT_EQ(StreamAt(cfb, "Header-2/Content-3b03/EssenceData-1902 index"),
            Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x01, 0x27, 32}));
  EXPECT_EQ(ChildNames(cfb, Find(cfb, "Header-2/Content-3b03")),
            (std::vector<std::string>{"EssenceData-1902 index", "properties"}));
}

// Parameters are a set keyed by their definitions; the index names 0x1B01 as
// the key property, as the applications' files do.
TEST(StoredLayout, ParameterSetIndex) {
  AafWriter w;
  const int group = w.Create(velm::aaf::OperationGroup::kClass);
  const Auid level = velm::aaf::kParamLevel;
  const int param = w.Create(velm::aaf::ConstantValue::kClass);
  w.SetAuid(param, velm::aaf::Parameter::Definition, level);
  w.Insert(group, velm::aaf::OperationGroup::Parameters, param);
  CfbWriter cfb;
  std::string error;
  ASSERT_TRUE(w.impl().WriteObject(cfb, group, cfb.AddStorage(0, u"G", Auid{}), error)) << error;
  uint16_t form = 0;
  EXPECT_EQ(PropValue(StreamAt(cfb, "G/properties"), 0x0b03, &form), Name16("Parameters-b03"));
  EXPECT_EQ(form, 0x3a);
  std::vector<uint8_t> index =
      Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x01, 0x1b, 16, 0, 0, 0, 0, 1, 0, 0, 0});
  index.insert(index.end(), level.begin(), level.end());
  EXPECT_EQ(StreamAt(cfb, "G/Parameters-b03 index"), index);

  // A second parameter of the same definition has no place in the set.
  const int again = w.Create(velm::aaf::ConstantValue::kClass);
  w.SetAuid(again, velm::aaf::Parameter::Definition, level);
  w.Insert(group, velm::aaf::OperationGroup::Parameters, again);
  CfbWriter refused;
  EXPECT_FALSE(w.impl().WriteObject(refused, group, refused.AddStorage(0, u"G", Auid{}), error));
  EXPECT_EQ(error, "two elements of the set Parameters have the same key");
}

// Process id in the name: several builds may run these tests at once.
std::string TempPath(const char* name) {
  return JoinPath(TempDirectory(), std::to_string(velm::platform::ProcessId()) + "_" + name);
}

TEST(StoredLayout, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    size_t nameLength;  // characters of Mob::Name
    bool giveMobId;
    const char* error;  // empty: Write succeeds
  };
  const Case cases[] = {
      {"largest value that fits", 32766, true, ""},
      {"one byte over the 16-bit length", 32767, true, "AAF property value too large: Mob::Name"},
      {"set element without key", 3, false, "set element of Mobs has no unique id"},
  };
  for (const Case& c : cases) {
    AafWriter w;
    const int header = w.Create(velm::aaf::Header::kClass);
    const int content = w.Create(velm::aaf::ContentStorage::kClass);
    w.SetRef(header, velm::aaf::Header::Content, content);
    const int mob = w.Create(velm::aaf::MasterMob::kClass);
    if (c.giveMobId) w.SetMobId(mob, velm::aaf::Mob::MobID, test::TestMobId(9));
    w.SetString(mob, velm::aaf::Mob::Name, std::string(c.nameLength, 'n'));
    w.Insert(content, velm::aaf::ContentStorage::Mobs, mob);

    const std::string path = TempPath("velm_writer_refusal.aaf");
    RemoveFile(path);
    std::string error = "previous text";
    const bool ok = w.Write(path, header, error);
    if (*c.error) {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
      EXPECT_FALSE(FileExists(path)) << c.what;
    } else {
      EXPECT_TRUE(ok) << c.what << ": " << error;
      EXPECT_TRUE(FileExists(path)) << c.what;
    }
    RemoveFile(path);
  }
}

}  // namespace
}  // namespace velm
