#include <gtest/gtest.h>

#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "writer_layout_util.h"

namespace velm {
namespace {

using test::Bytes;

std::vector<uint8_t> ValueOf(AafWriter& w, int obj, AafPropertyId prop) {
  const AafWriter::Impl::PropRec& p = w.impl().Prop(obj, prop);
  return std::vector<uint8_t>(w.impl().DataOf(p), w.impl().DataOf(p) + p.size);
}

TEST(AafWriterBuilder, IntegerWidthFollowsTheType) {
  AafWriter w;
  const int clip = w.Create(aaf::SourceClip::kClass);
  const int slot = w.Create(aaf::TimelineMobSlot::kClass);
  const int header = w.Create(aaf::Header::kClass);
  w.SetInt(clip, aaf::Component::Length,
           0x0102030405060708);                        // aafLengthType, a Rename of aafInt64
  w.SetInt(slot, aaf::MobSlot::SlotID, -1);            // aafUInt32
  w.SetInt(header, aaf::Header::ByteOrder, 0x4949);    // aafInt16
  w.SetInt(clip, aaf::SourceClip::FadeInType, 0x1ff);  // FadeType, an enumeration over aafUInt8
  EXPECT_EQ(ValueOf(w, clip, aaf::Component::Length), Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(ValueOf(w, slot, aaf::MobSlot::SlotID), Bytes({0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(ValueOf(w, header, aaf::Header::ByteOrder), Bytes({0x49, 0x49}));
  EXPECT_EQ(ValueOf(w, clip, aaf::SourceClip::FadeInType), Bytes({0xff}));
}

TEST(AafWriterBuilder, SetterBytes) {
  AafWriter w;
  const int ident = w.Create(aaf::Identification::kClass);
  const int header = w.Create(aaf::Header::kClass);
  const int mob = w.Create(aaf::CompositionMob::kClass);
  const int slot = w.Create(aaf::TimelineMobSlot::kClass);
  const int tagged = w.Create(aaf::TaggedValue::kClass);
  const int constant = w.Create(aaf::ConstantValue::kClass);
  const int control = w.Create(aaf::ControlPoint::kClass);

  w.SetString(mob, aaf::Mob::Name, "");
  EXPECT_EQ(ValueOf(w, mob, aaf::Mob::Name), Bytes({0, 0}));
  w.SetString(mob, aaf::Mob::Name, "AB\xc3\xa9");  // A, B, e-acute
  EXPECT_EQ(ValueOf(w, mob, aaf::Mob::Name), Bytes({0x41, 0, 0x42, 0, 0xe9, 0, 0, 0}));
  // A name that is not UTF-8 (a project saved as Latin-1): the stray byte
  // becomes U+FFFD and does not swallow the characters after it.
  w.SetString(mob, aaf::Mob::Name, "caf\xe9 1");
  EXPECT_EQ(ValueOf(w, mob, aaf::Mob::Name),
            Bytes({'c', 0, 'a', 0, 'f', 0, 0xfd, 0xff, ' ', 0, '1', 0, 0, 0}));

  w.SetRational(slot, aaf::TimelineMobSlot::EditRate, {48000, -1});
  EXPECT_EQ(ValueOf(w, slot, aaf::TimelineMobSlot::EditRate),
            Bytes({0x80, 0xbb, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  w.SetTimestamp(ident, aaf::Identification::Date, 2024, 12, 31, 23, 59, 58);
  EXPECT_EQ(ValueOf(w, ident, aaf::Identification::Date),
            Bytes({0xe8, 0x07, 12, 31, 23, 59, 58, 0}));
  w.SetProductVersion(ident, aaf::Identification::ProductVersion, 1, 2, 3, 0x104, 5);
  EXPECT_EQ(ValueOf(w, ident, aaf::Identification::ProductVersion),
            Bytes({1, 0, 2, 0, 3, 0, 4, 1, 5}));
  w.SetVersion(header, aaf::Header::Version, 1, 2);
  EXPECT_EQ(ValueOf(w, header, aaf::Header::Version), Bytes({1, 2}));
  w.SetBool(control, aaf::ControlPoint::EditHint, true);
  EXPECT_EQ(ValueOf(w, control, aaf::ControlPoint::EditHint), Bytes({1}));

  const Auid rational = AuidFromString("03010100-0000-0000-060e-2b3401040101");
  w.SetIndirectRational(control, aaf::ControlPoint::Value, {3, 4});
  std::vector<uint8_t> expected{0x4C};
  expected.insert(expected.end(), rational.begin(), rational.end());
  for (int b : {3, 0, 0, 0, 4, 0, 0, 0}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, control, aaf::ControlPoint::Value), expected);

  const Auid int32 = AuidFromString("01010700-0000-0000-060e-2b3401040101");
  w.SetIndirectInt32(constant, aaf::ConstantValue::Value, -2);
  expected.assign({0x4C});
  expected.insert(expected.end(), int32.begin(), int32.end());
  for (int b : {0xfe, 0xff, 0xff, 0xff}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, constant, aaf::ConstantValue::Value), expected);

  const Auid string = AuidFromString("01100200-0000-0000-060e-2b3401040101");
  w.SetIndirectString(tagged, aaf::TaggedValue::Value, "x");
  expected.assign({0x4C});
  expected.insert(expected.end(), string.begin(), string.end());
  for (int b : {int('x'), 0, 0, 0}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, tagged, aaf::TaggedValue::Value), expected);
}

TEST(AafWriterBuilder, SettingAgainKeepsThePosition) {
  AafWriter w;
  const int mob = w.Create(aaf::MasterMob::kClass);
  w.SetString(mob, aaf::Mob::Name, "first");
  w.SetInt(mob, aaf::Mob::UsageCode, 0);  // not an integer type: 8 bytes
  w.SetString(mob, aaf::Mob::Name, "second");
  const auto props = w.impl().CopyProps(mob);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_STREQ(props[0].def->name, "Name");
  EXPECT_EQ(props[0].bytes.size(), 14u);
  EXPECT_EQ(props[1].bytes.size(), 8u);
}

TEST(AafWriterBuilder, CollectionsAndInheritedProperties) {
  AafWriter w;
  const int storage = w.Create(aaf::ContentStorage::kClass);
  const int mob = w.Create(aaf::MasterMob::kClass);
  w.Insert(storage, aaf::ContentStorage::EssenceData, -1);
  const auto& set = w.impl().Prop(storage, aaf::ContentStorage::EssenceData);
  EXPECT_EQ(set.form, kFormStrongRefSet);
  EXPECT_TRUE(w.impl().MembersOf(set).empty());
  w.Insert(storage, aaf::ContentStorage::Mobs, -1);
  w.Insert(storage, aaf::ContentStorage::Mobs, mob);
  EXPECT_EQ(w.impl().MembersOf(w.impl().Prop(storage, aaf::ContentStorage::Mobs)),
            std::vector<int>{mob});

  // DataDefinition is declared by Component, two levels above SourceClip.
  const int clip = w.Create(aaf::SourceClip::kClass);
  w.SetWeakRef(clip, aaf::Component::DataDefinition, aaf::kDataDefSound);
  EXPECT_STREQ(w.impl().Prop(clip, aaf::Component::DataDefinition).def->name, "DataDefinition");
}

TEST(AafWriterBuilder, WeakReferencesShareTheirPath) {
  AafWriter w;
  const Auid sound = aaf::kDataDefSound;
  const int a = w.Create(aaf::SourceClip::kClass);
  const int b = w.Create(aaf::Sequence::kClass);
  const int group = w.Create(aaf::OperationGroup::kClass);
  w.SetWeakRef(a, aaf::Component::DataDefinition, sound);
  w.SetWeakRef(b, aaf::Component::DataDefinition, sound);
  w.SetWeakRef(group, aaf::OperationGroup::Operation, sound);

  std::vector<uint8_t> expected = Bytes({0, 0, 0x01, 0x1b, 16});
  expected.insert(expected.end(), sound.begin(), sound.end());
  EXPECT_EQ(ValueOf(w, a, aaf::Component::DataDefinition), expected);
  EXPECT_EQ(ValueOf(w, b, aaf::Component::DataDefinition), expected);
  EXPECT_EQ(ValueOf(w, group, aaf::OperationGroup::Operation)[0], 1);  // a second path, second tag

  const auto& paths = w.impl().refPaths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], (std::vector<uint16_t>{0x0002, 0x3b04, 0x2605}));
  EXPECT_EQ(paths[1], (std::vector<uint16_t>{0x0002, 0x3b04, 0x2603}));
}

TEST(AafWriterBuilder, ExtensionPropertiesCountDownFromFFFF) {
  const Auid& kTaggedVector = aaf::types::kAAFTypeID_TaggedValueStrongReferenceVector;
  AafWriter w;
  const AafPropertyId slotAttributes = w.DefineProperty(
      "TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000001", kTaggedVector);
  const AafPropertyId again = w.DefineProperty(
      "TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000009", kTaggedVector);
  const AafPropertyId unknown =
      w.DefineProperty("NoSuchClass", "X", "11111111-0000-0000-0000-000000000002", kTaggedVector);
  const AafPropertyId length = w.DefineProperty(
      "SourceClip", "Length", "11111111-0000-0000-0000-000000000003", kTaggedVector);
  const AafPropertyId componentAttributes = w.DefineProperty(
      "Component", "ComponentAttributeList", "11111111-0000-0000-0000-000000000004", kTaggedVector);
  EXPECT_EQ(w.impl().nextExtPid, 0xFFFD);
  EXPECT_EQ(slotAttributes.pid, 0xFFFF);
  EXPECT_EQ(again.pid, 0xFFFF);
  EXPECT_EQ(unknown.pid, 0);
  EXPECT_EQ(length.pid, aaf::Component::Length.pid);  // the model row wins
  EXPECT_EQ(componentAttributes.pid, 0xFFFE);

  const int slot = w.Create(aaf::TimelineMobSlot::kClass);
  const int clip = w.Create(aaf::SourceClip::kClass);
  const int tag = w.Create(aaf::TaggedValue::kClass);
  w.Append(slot, slotAttributes, tag);
  w.Append(clip, componentAttributes, tag);  // defined on an ancestor
  EXPECT_EQ(w.impl().Prop(slot, slotAttributes).def->pid, 0xFFFF);
  EXPECT_STREQ(w.impl().Prop(slot, slotAttributes).def->auid,
               "11111111-0000-0000-0000-000000000001");
  EXPECT_EQ(w.impl().Prop(clip, componentAttributes).def->pid, 0xFFFE);
}

TEST(AafWriterBuilderDeathTest, MisuseStopsTheProcess) {
  AafWriter w;
  const int clip = w.Create(aaf::SourceClip::kClass);
  const int video = w.Create(aaf::MPEGVideoDescriptor::kClass);
  EXPECT_DEATH(w.Create(AafClassId{AuidFromString("11111111-0000-0000-0000-000000000001")}),
               "AafWriter: unknown class 11111111-0000-0000-0000-000000000001");
  EXPECT_DEATH(w.SetInt(clip, aaf::Mob::Name, 1),
               "AafWriter: class SourceClip has no property Mob::Name \\(0x4402\\)");
  // Id 0 (properties without a local identification, or one DefineProperty
  // refused) cannot be stored.
  EXPECT_DEATH(w.SetInt(video, AafPropertyId{0}, 1),
               "class MPEGVideoDescriptor has no property 0x0000");
  // Each collection is stored the way its type says.
  const int group = w.Create(aaf::OperationGroup::kClass);
  EXPECT_DEATH(
      w.Append(group, aaf::OperationGroup::Parameters, w.Create(aaf::ConstantValue::kClass)),
      "property Parameters of class OperationGroup is not a strong-reference vector");
  EXPECT_DEATH(w.Insert(group, aaf::OperationGroup::InputSegments, clip),
               "property InputSegments of class OperationGroup is not a strong-reference set");
}

}  // namespace
}  // namespace velm
