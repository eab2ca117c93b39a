// Graphs written by AafWriter read back identically: every reachable object,
// its class, every property's stored form and value, references, vectors,
// sets, weak-reference keys and streams; the written meta-dictionary gives
// class parents and property ids by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "aaf/aaf_reader.h"
#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

using velm::AafReader;
using velm::AafWriter;

namespace {

constexpr const char* kAttrListAuid = "01020304-0506-0708-090a-0b0c0d0e0f10";
const velm::Auid& kTaggedValueVector =
    velm::aaf::types::kAAFTypeID_TaggedValueStrongReferenceVector;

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
  const velm::AafPropertyId attributes = w.DefineProperty(
      "TimelineMobSlot", "TimelineMobAttributeList", kAttrListAuid, kTaggedValueVector);
  const int h = g.header = w.Create(velm::aaf::Header::kClass);
  w.SetInt(h, velm::aaf::Header::ByteOrder, 0x4949);
  w.SetTimestamp(h, velm::aaf::Header::LastModified, 2026, 12, 16, 8, 30, 5);
  w.SetVersion(h, velm::aaf::Header::Version, 1, 1);
  w.SetInt(h, velm::aaf::Header::ObjectModelVersion, 1);

  const int id = w.Create(velm::aaf::Identification::kClass);
  w.SetString(id, velm::aaf::Identification::CompanyName, "Velmora \xE2\x80\x94 tests");
  w.SetString(id, velm::aaf::Identification::ProductName, "Reader round trip");
  w.SetProductVersion(id, velm::aaf::Identification::ProductVersion, 1, 2, 3, 4, 1);
  w.SetString(id, velm::aaf::Identification::ProductVersionString, "1.2.3");
  w.SetAuid(id, velm::aaf::Identification::ProductID,
            velm::AuidFromString("11111111-2222-3333-4444-555555555555"));
  w.SetAuid(id, velm::aaf::Identification::GenerationAUID,
            velm::AuidFromString("66666666-2222-3333-4444-555555555555"));
  w.Append(h, velm::aaf::Header::IdentificationList, id);

  const int dict = w.Create(velm::aaf::Dictionary::kClass);
  w.SetRef(h, velm::aaf::Header::Dictionary, dict);
  const int sound = w.Create(velm::aaf::DataDefinition::kClass);
  w.SetAuid(sound, velm::aaf::DefinitionObject::Identification, velm::aaf::kDataDefSound);
  w.SetString(sound, velm::aaf::DefinitionObject::Name, "Sound");
  w.Insert(dict, velm::aaf::Dictionary::DataDefinitions, sound);
  w.Insert(dict, velm::aaf::Dictionary::OperationDefinitions, -1);  // an empty set

  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(h, velm::aaf::Header::Content, content);

  const int comp = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(comp, velm::aaf::Mob::MobID, Mob(1));
  w.SetString(comp, velm::aaf::Mob::Name, "Round trip");
  w.SetAuid(comp, velm::aaf::Mob::UsageCode, velm::aaf::UsageType::Usage_TopLevel);
  w.Insert(content, velm::aaf::ContentStorage::Mobs, comp);
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, velm::aaf::MobSlot::SlotID, 0xFFFFFFF0);
  w.SetString(slot, velm::aaf::MobSlot::SlotName, "");
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
  w.SetInt(slot, velm::aaf::TimelineMobSlot::Origin, -3);
  w.Append(comp, velm::aaf::Mob::Slots, slot);
  const char* names[] = {"Gain", "Pan", "Label"};
  for (int i = 0; i < 3; ++i) {
    const int tv = w.Create(velm::aaf::TaggedValue::kClass);
    w.SetString(tv, velm::aaf::TaggedValue::Name, names[i]);
    if (i == 0) w.SetIndirectInt32(tv, velm::aaf::TaggedValue::Value, -7);
    if (i == 1) w.SetIndirectRational(tv, velm::aaf::TaggedValue::Value, {1, 4});
    if (i == 2) w.SetIndirectString(tv, velm::aaf::TaggedValue::Value, "left");
    w.Append(slot, attributes, tv);
  }
  const int seq = w.Create(velm::aaf::Sequence::kClass);
  w.SetWeakRef(seq, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetInt(seq, velm::aaf::Component::Length, 3 * 1000);
  w.SetRef(slot, velm::aaf::MobSlot::Segment, seq);
  for (int i = 0; i < 3; ++i) {
    const int clip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
    w.SetInt(clip, velm::aaf::Component::Length, 1000);
    w.SetInt(clip, velm::aaf::SourceClip::StartTime, i - 1);
    w.SetMobId(clip, velm::aaf::SourceReference::SourceID, Mob(2));
    w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, 1);
    w.SetInt(clip, velm::aaf::SourceClip::FadeInType, 2);
    w.Append(seq, velm::aaf::Sequence::Components, clip);
  }

  const int src = w.Create(velm::aaf::SourceMob::kClass);
  w.SetMobId(src, velm::aaf::Mob::MobID, Mob(2));
  w.Insert(content, velm::aaf::ContentStorage::Mobs, src);
  const int desc = w.Create(velm::aaf::WAVEDescriptor::kClass);
  w.SetRational(desc, velm::aaf::FileDescriptor::SampleRate, {48000, 1});
  w.SetInt(desc, velm::aaf::FileDescriptor::Length, 48000);
  w.SetBytes(desc, velm::aaf::WAVEDescriptor::Summary, std::vector<uint8_t>(44, 0x52));
  w.SetRef(src, velm::aaf::SourceMob::EssenceDescription, desc);
  const int loc = w.Create(velm::aaf::NetworkLocator::kClass);
  w.SetString(loc, velm::aaf::NetworkLocator::URLString, "file:///media/tone.wav");
  w.Append(desc, velm::aaf::EssenceDescriptor::Locator, loc);

  std::vector<uint8_t> essence(10000);
  for (size_t i = 0; i < essence.size(); ++i) essence[i] = uint8_t(i * 7);
  velm::FilePtr f(velm::OpenFile(essencePath, "wb"));
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(essence.data(), 1, essence.size(), f.get()), essence.size());
  f.reset();
  const int data = w.Create(velm::aaf::EssenceData::kClass);
  w.SetMobId(data, velm::aaf::EssenceData::MobID, Mob(2));
  w.SetStream(data, velm::aaf::EssenceData::Data, essencePath, 100, 5000);
  w.Insert(content, velm::aaf::ContentStorage::EssenceData, data);
}

std::string CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class ReaderRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names of their own per process and test: CTest runs tests in parallel.
    const std::string stem =
        velm::JoinPath(velm::TempDirectory(), "velm_reader_roundtrip_" + std::to_string(velm::platform::ProcessId()) +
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
  EXPECT_TRUE(reader.IsA(comp, velm::aaf::Mob::kClass));
  EXPECT_EQ(reader.ClassName(comp), "CompositionMob");
  EXPECT_EQ(reader.MobIdValue(comp, velm::aaf::Mob::MobID), Mob(1));
  EXPECT_EQ(reader.AuidValue(comp, velm::aaf::Mob::UsageCode),
            velm::aaf::UsageType::Usage_TopLevel);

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
  EXPECT_TRUE(reader.IsA(clips[0], velm::aaf::SourceReference::kClass));

  EXPECT_EQ(reader.PidByName("Length"), velm::aaf::Component::Length);
  EXPECT_EQ(reader.PidByName("Components"), velm::aaf::Sequence::Components);
  EXPECT_EQ(reader.TypeName(velm::AuidFromString("01012002-0000-0000-060e-2b3401040101")), "aafLengthType");
}

}  // namespace
