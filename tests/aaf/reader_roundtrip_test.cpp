// Graphs written by AafWriter read back identically: every reachable object,
// its class, every property's stored form and value, references, vectors,
// sets, weak-reference keys and streams; the written meta-dictionary gives
// class parents and property ids by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "aaf/aaf_reader.h"
#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "aaf/model_ids.h"
#include "util/files.h"
#include "util/paths.h"

using velm::AafReader;
using velm::AafWriter;

namespace {

constexpr const char* kSound = "01030202-0200-0000-060e-2b3404010101";
constexpr const char* kTopLevel = "0d010102-0101-0700-060e-2b3404010101";
constexpr const char* kAttrListAuid = "01020304-0506-0708-090a-0b0c0d0e0f10";
constexpr const char* kTaggedValueVector = "05060800-0000-0000-060e-2b3401040101";

velm::MobId Mob(uint8_t n) {
  velm::MobId m{};
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(n + i);
  return m;
}

struct Graph {
  AafWriter w;
  int header = -1;
  std::string essencePath;
};

// A small but complete graph: identification, dictionary, a composition with
// a sound slot (sequence of clips, tagged values through an extension
// property), a source mob with a descriptor and locator, embedded essence.
void BuildGraph(Graph& g, const std::string& essencePath) {
  AafWriter& w = g.w;
  w.DefineProperty("TimelineMobSlot", "TimelineMobAttributeList", kAttrListAuid, kTaggedValueVector);
  const int h = g.header = w.Create("Header");
  w.SetInt(h, "ByteOrder", 0x4949);
  w.SetTimestamp(h, "LastModified", 2026, 12, 16, 8, 30, 5);
  w.SetVersion(h, "Version", 1, 1);
  w.SetInt(h, "ObjectModelVersion", 1);

  const int id = w.Create("Identification");
  w.SetString(id, "CompanyName", "Velmora \xE2\x80\x94 tests");
  w.SetString(id, "ProductName", "Reader round trip");
  w.SetProductVersion(id, "ProductVersion", 1, 2, 3, 4, 1);
  w.SetString(id, "ProductVersionString", "1.2.3");
  w.SetAuid(id, "ProductID", velm::AuidFromString("11111111-2222-3333-4444-555555555555"));
  w.SetAuid(id, "GenerationAUID", velm::AuidFromString("66666666-2222-3333-4444-555555555555"));
  w.Append(h, "IdentificationList", id);

  const int dict = w.Create("Dictionary");
  w.SetRef(h, "Dictionary", dict);
  const int sound = w.Create("DataDefinition");
  w.SetAuid(sound, "Identification", velm::AuidFromString(kSound));
  w.SetString(sound, "Name", "Sound");
  w.Insert(dict, "DataDefinitions", sound);
  w.Insert(dict, "OperationDefinitions", -1);  // an empty set

  const int content = w.Create("ContentStorage");
  w.SetRef(h, "Content", content);

  const int comp = w.Create("CompositionMob");
  w.SetMobId(comp, "MobID", Mob(1));
  w.SetString(comp, "Name", "Round trip");
  w.SetAuid(comp, "UsageCode", velm::AuidFromString(kTopLevel));
  w.Insert(content, "Mobs", comp);
  const int slot = w.Create("TimelineMobSlot");
  w.SetInt(slot, "SlotID", 0xFFFFFFF0);
  w.SetString(slot, "SlotName", "");
  w.SetRational(slot, "EditRate", {48000, 1});
  w.SetInt(slot, "Origin", -3);
  w.Append(comp, "Slots", slot);
  const char* names[] = {"Gain", "Pan", "Label"};
  for (int i = 0; i < 3; ++i) {
    const int tv = w.Create("TaggedValue");
    w.SetString(tv, "Name", names[i]);
    if (i == 0) w.SetIndirectInt32(tv, "Value", -7);
    if (i == 1) w.SetIndirectRational(tv, "Value", {1, 4});
    if (i == 2) w.SetIndirectString(tv, "Value", "left");
    w.Append(slot, "TimelineMobAttributeList", tv);
  }
  const int seq = w.Create("Sequence");
  w.SetWeakRef(seq, "DataDefinition", velm::AuidFromString(kSound));
  w.SetInt(seq, "Length", 3 * 1000);
  w.SetRef(slot, "Segment", seq);
  for (int i = 0; i < 3; ++i) {
    const int clip = w.Create("SourceClip");
    w.SetWeakRef(clip, "DataDefinition", velm::AuidFromString(kSound));
    w.SetInt(clip, "Length", 1000);
    w.SetInt(clip, "StartTime", i - 1);
    w.SetMobId(clip, "SourceID", Mob(2));
    w.SetInt(clip, "SourceMobSlotID", 1);
    w.SetInt(clip, "FadeInType", 2);
    w.Append(seq, "Components", clip);
  }

  const int src = w.Create("SourceMob");
  w.SetMobId(src, "MobID", Mob(2));
  w.Insert(content, "Mobs", src);
  const int desc = w.Create("WAVEDescriptor");
  w.SetRational(desc, "SampleRate", {48000, 1});
  w.SetInt(desc, "Length", 48000);
  w.SetBytes(desc, "Summary", std::vector<uint8_t>(44, 0x52));
  w.SetRef(src, "EssenceDescription", desc);
  const int loc = w.Create("NetworkLocator");
  w.SetString(loc, "URLString", "file:///media/tone.wav");
  w.Append(desc, "Locator", loc);

  std::vector<uint8_t> essence(10000);
  for (size_t i = 0; i < essence.size(); ++i) essence[i] = uint8_t(i * 7);
  velm::FilePtr f(velm::OpenFile(essencePath, "wb"));
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(essence.data(), 1, essence.size(), f.get()), essence.size());
  f.reset();
  const int data = w.Create("EssenceData");
  w.SetMobId(data, "MobID", Mob(2));
  w.SetStream(data, "Data", essencePath, 100, 5000);
  w.Insert(content, "EssenceData", data);
}

std::string CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class ReaderRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names of their own per process and test: CTest runs tests in parallel.
    const std::string stem =
        velm::JoinPath(velm::TempDirectory(), "velm_reader_roundtrip_" + std::to_string(getpid()) +
                                                  "_" + CurrentTestName());
    path = stem + ".aaf";
    essencePath = stem + ".bin";
    BuildGraph(g, essencePath);
    std::string error;
    ASSERT_TRUE(g.w.Write(path, g.header, error)) << error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
  }
  void TearDown() override {
    velm::RemoveFile(path);
    velm::RemoveFile(essencePath);
  }

  // Compares the written object `handle` with the read object, recursively;
  // counts the objects compared.
  void Compare(int handle, AafReader::Object obj) {
    const auto& wobj = g.w.impl().objects[size_t(handle)];
    const auto wprops = g.w.impl().CopyProps(handle);
    ASSERT_NE(obj, nullptr) << wobj.cls->name;
    SCOPED_TRACE(wobj.cls->name);
    ++compared;
    EXPECT_EQ(obj->classId, velm::AuidFromString(wobj.cls->auid));
    EXPECT_EQ(obj->props.size(), wprops.size());
    for (const auto& wp : wprops) {
      const uint16_t pid = wp.def->pid;
      SCOPED_TRACE(wp.def->name);
      const AafReader::Prop* rp = reader.Find(obj, pid);
      ASSERT_NE(rp, nullptr);
      EXPECT_EQ(rp->storedForm, wp.form);
      switch (wp.form) {
        case 0x82:
        case 0x02:
          EXPECT_EQ(rp->data.ToVector(), wp.bytes);
          break;
        case 0x22:
          Compare(wp.target, reader.Ref(obj, pid));
          break;
        case 0x32:
        case 0x3A: {
          const auto elements = reader.Refs(obj, pid);
          ASSERT_EQ(elements.size(), wp.members.size());
          for (size_t i = 0; i < elements.size(); ++i) Compare(wp.members[i], elements[i]);
          break;
        }
        case 0x42: {
          const int entry = reader.StreamEntry(obj, pid);
          ASSERT_GE(entry, 0);
          std::vector<uint8_t> got, all;
          ASSERT_TRUE(reader.Cfb().ReadStream(entry, got));
          ASSERT_TRUE(velm::ReadFileBytes(wp.sourcePath, all));
          EXPECT_EQ(got, std::vector<uint8_t>(all.begin() + long(wp.sourceOffset),
                                              all.begin() + long(wp.sourceOffset + wp.sourceLength)));
          break;
        }
        default:
          break;  // weak-reference vectors: the form is enough here
      }
    }
  }

  Graph g;
  AafReader reader;
  std::string path, essencePath;
  int compared = 0;
};

TEST_F(ReaderRoundTrip, EveryObjectAndValueReadsBack) {
  Compare(g.header, reader.header);
  int metaHandle = -1;
  for (size_t i = 0; i < g.w.impl().objects.size(); ++i)
    if (std::string(g.w.impl().objects[i].cls->name) == "MetaDictionary") metaHandle = int(i);
  ASSERT_GE(metaHandle, 0);
  Compare(metaHandle, reader.metaDictionary);
  EXPECT_GT(compared, 40);
}

TEST_F(ReaderRoundTrip, DecodedValuesAndMetaDictionary) {
  const auto content = reader.Ref(reader.header, velm::aaf::Header::Content);
  const auto mobs = reader.Refs(content, velm::aaf::ContentStorage::Mobs);
  ASSERT_EQ(mobs.size(), 2u);
  const auto comp = mobs[0];
  EXPECT_TRUE(reader.IsA(comp, "Mob"));
  EXPECT_EQ(reader.ClassName(comp), "CompositionMob");
  EXPECT_EQ(reader.MobIdValue(comp, velm::aaf::Mob::MobID), Mob(1));
  EXPECT_EQ(reader.AuidValue(comp, velm::aaf::Mob::UsageCode), velm::AuidFromString(kTopLevel));

  const auto slot = reader.Refs(comp, velm::aaf::Mob::Slots).at(0);
  EXPECT_EQ(reader.UInt(slot, velm::aaf::MobSlot::SlotID, 0), 0xFFFFFFF0u);
  EXPECT_EQ(reader.Int(slot, velm::aaf::TimelineMobSlot::Origin, 0), -3);
  EXPECT_EQ(reader.Rational(slot, velm::aaf::TimelineMobSlot::EditRate).numerator, 48000);

  // The extension property: its dynamic id comes from the meta-dictionary.
  const uint16_t attrPid = reader.PidByName("TimelineMobAttributeList");
  EXPECT_EQ(attrPid, 0xFFFF);
  const auto tagged = reader.Refs(slot, attrPid);
  ASSERT_EQ(tagged.size(), 3u);
  double v = 0;
  EXPECT_TRUE(reader.IndirectNumber(tagged[0], velm::aaf::TaggedValue::Value, v));
  EXPECT_EQ(v, -7.0);
  EXPECT_TRUE(reader.IndirectNumber(tagged[1], velm::aaf::TaggedValue::Value, v));
  EXPECT_EQ(v, 0.25);
  std::string s;
  EXPECT_TRUE(reader.IndirectString(tagged[2], velm::aaf::TaggedValue::Value, s));
  EXPECT_EQ(s, "left");

  const auto seq = reader.Ref(slot, velm::aaf::MobSlot::Segment);
  velm::Auid key{};
  EXPECT_TRUE(reader.WeakRefKey(seq, velm::aaf::Component::DataDefinition, key));
  EXPECT_EQ(reader.DefinitionName(key), "Sound");
  const auto clips = reader.Refs(seq, velm::aaf::Sequence::Components);
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(reader.Int(clips[0], velm::aaf::SourceClip::StartTime, 0), -1);  // 8-byte position
  EXPECT_TRUE(reader.IsA(clips[0], "SourceReference"));

  EXPECT_EQ(reader.PidByName("Length"), velm::aaf::Component::Length);
  EXPECT_EQ(reader.PidByName("Components"), velm::aaf::Sequence::Components);
  EXPECT_EQ(reader.TypeName(velm::AuidFromString("01012002-0000-0000-060e-2b3401040101")), "aafLengthType");
}

}  // namespace
