#include <gtest/gtest.h>

#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "writer_layout_util.h"

namespace velm {
namespace {

using test::Bytes;

std::vector<uint8_t> ValueOf(AafWriter& w, int obj, const char* name) {
  const AafWriter::Impl::PropRec& p = w.impl().Prop(obj, name);
  return std::vector<uint8_t>(w.impl().DataOf(p), w.impl().DataOf(p) + p.size);
}

TEST(AafWriterBuilder, IntegerWidthFollowsTheType) {
  AafWriter w;
  const int clip = w.Create("SourceClip");
  const int slot = w.Create("TimelineMobSlot");
  const int header = w.Create("Header");
  w.SetInt(clip, "Length", 0x0102030405060708);      // aafLengthType, a Rename of aafInt64
  w.SetInt(slot, "SlotID", -1);                       // aafUInt32
  w.SetInt(header, "ByteOrder", 0x4949);              // aafInt16
  w.SetInt(clip, "FadeInType", 0x1ff);                // FadeType, an enumeration over aafUInt8
  EXPECT_EQ(ValueOf(w, clip, "Length"), Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(ValueOf(w, slot, "SlotID"), Bytes({0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(ValueOf(w, header, "ByteOrder"), Bytes({0x49, 0x49}));
  EXPECT_EQ(ValueOf(w, clip, "FadeInType"), Bytes({0xff}));
}

TEST(AafWriterBuilder, SetterBytes) {
  AafWriter w;
  const int ident = w.Create("Identification");
  const int header = w.Create("Header");
  const int mob = w.Create("CompositionMob");
  const int slot = w.Create("TimelineMobSlot");
  const int tagged = w.Create("TaggedValue");
  const int constant = w.Create("ConstantValue");
  const int control = w.Create("ControlPoint");

  w.SetString(mob, "Name", "");
  EXPECT_EQ(ValueOf(w, mob, "Name"), Bytes({0, 0}));
  w.SetString(mob, "Name", "AB\xc3\xa9");  // A, B, e-acute
  EXPECT_EQ(ValueOf(w, mob, "Name"), Bytes({0x41, 0, 0x42, 0, 0xe9, 0, 0, 0}));

  w.SetRational(slot, "EditRate", {48000, -1});
  EXPECT_EQ(ValueOf(w, slot, "EditRate"), Bytes({0x80, 0xbb, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  w.SetTimestamp(ident, "Date", 2024, 12, 31, 23, 59, 58);
  EXPECT_EQ(ValueOf(w, ident, "Date"), Bytes({0xe8, 0x07, 12, 31, 23, 59, 58, 0}));
  w.SetProductVersion(ident, "ProductVersion", 1, 2, 3, 0x104, 5);
  EXPECT_EQ(ValueOf(w, ident, "ProductVersion"), Bytes({1, 0, 2, 0, 3, 0, 4, 1, 5}));
  w.SetVersion(header, "Version", 1, 2);
  EXPECT_EQ(ValueOf(w, header, "Version"), Bytes({1, 2}));
  w.SetBool(control, "EditHint", true);
  EXPECT_EQ(ValueOf(w, control, "EditHint"), Bytes({1}));

  const Auid rational = AuidFromString("03010100-0000-0000-060e-2b3401040101");
  w.SetIndirectRational(control, "Value", {3, 4});
  std::vector<uint8_t> expected{0x4C};
  expected.insert(expected.end(), rational.begin(), rational.end());
  for (int b : {3, 0, 0, 0, 4, 0, 0, 0}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, control, "Value"), expected);

  const Auid int32 = AuidFromString("01010700-0000-0000-060e-2b3401040101");
  w.SetIndirectInt32(constant, "Value", -2);
  expected.assign({0x4C});
  expected.insert(expected.end(), int32.begin(), int32.end());
  for (int b : {0xfe, 0xff, 0xff, 0xff}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, constant, "Value"), expected);

  const Auid string = AuidFromString("01100200-0000-0000-060e-2b3401040101");
  w.SetIndirectString(tagged, "Value", "x");
  expected.assign({0x4C});
  expected.insert(expected.end(), string.begin(), string.end());
  for (int b : {int('x'), 0, 0, 0}) expected.push_back(uint8_t(b));
  EXPECT_EQ(ValueOf(w, tagged, "Value"), expected);
}

TEST(AafWriterBuilder, SettingAgainKeepsThePosition) {
  AafWriter w;
  const int mob = w.Create("MasterMob");
  w.SetString(mob, "Name", "first");
  w.SetInt(mob, "UsageCode", 0);  // not an integer type: 8 bytes
  w.SetString(mob, "Name", "second");
  const auto props = w.impl().CopyProps(mob);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_STREQ(props[0].def->name, "Name");
  EXPECT_EQ(props[0].bytes.size(), 14u);
  EXPECT_EQ(props[1].bytes.size(), 8u);
}

TEST(AafWriterBuilder, CollectionsAndInheritedProperties) {
  AafWriter w;
  const int storage = w.Create("ContentStorage");
  const int mob = w.Create("MasterMob");
  w.Insert(storage, "EssenceData", -1);
  const auto& set = w.impl().Prop(storage, "EssenceData");
  EXPECT_EQ(set.form, kFormStrongRefSet);
  EXPECT_TRUE(w.impl().MembersOf(set).empty());
  w.Insert(storage, "Mobs", -1);
  w.Insert(storage, "Mobs", mob);
  EXPECT_EQ(w.impl().MembersOf(w.impl().Prop(storage, "Mobs")), std::vector<int>{mob});

  // DataDefinition is declared by Component, two levels above SourceClip.
  const int clip = w.Create("SourceClip");
  w.SetWeakRef(clip, "DataDefinition", AuidFromString("01030202-0200-0000-060e-2b3404010101"));
  EXPECT_EQ(w.impl().Prop(clip, "DataDefinition").def->pid, 0x0201);
}

TEST(AafWriterBuilder, WeakReferencesShareTheirPath) {
  AafWriter w;
  const Auid sound = AuidFromString("01030202-0200-0000-060e-2b3404010101");
  const int a = w.Create("SourceClip");
  const int b = w.Create("Sequence");
  const int group = w.Create("OperationGroup");
  w.SetWeakRef(a, "DataDefinition", sound);
  w.SetWeakRef(b, "DataDefinition", sound);
  w.SetWeakRef(group, "Operation", sound);

  std::vector<uint8_t> expected = Bytes({0, 0, 0x01, 0x1b, 16});
  expected.insert(expected.end(), sound.begin(), sound.end());
  EXPECT_EQ(ValueOf(w, a, "DataDefinition"), expected);
  EXPECT_EQ(ValueOf(w, b, "DataDefinition"), expected);
  EXPECT_EQ(ValueOf(w, group, "Operation")[0], 1);  // a second path, second tag

  const auto& paths = w.impl().refPaths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], (std::vector<uint16_t>{0x0002, 0x3b04, 0x2605}));
  EXPECT_EQ(paths[1], (std::vector<uint16_t>{0x0002, 0x3b04, 0x2603}));
}

TEST(AafWriterBuilder, ExtensionPropertiesCountDownFromFFFF) {
  const char* kTaggedVector = "05060800-0000-0000-060e-2b3401040101";
  AafWriter w;
  w.DefineProperty("TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000001", kTaggedVector);
  w.DefineProperty("TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000009", kTaggedVector);
  w.DefineProperty("NoSuchClass", "X", "11111111-0000-0000-0000-000000000002", kTaggedVector);
  w.DefineProperty("SourceClip", "Length", "11111111-0000-0000-0000-000000000003", kTaggedVector);
  w.DefineProperty("Component", "ComponentAttributeList", "11111111-0000-0000-0000-000000000004",
                   kTaggedVector);
  EXPECT_EQ(w.impl().nextExtPid, 0xFFFD);

  const int slot = w.Create("TimelineMobSlot");
  const int clip = w.Create("SourceClip");
  const int tag = w.Create("TaggedValue");
  w.Append(slot, "SlotAttributes", tag);
  w.Append(clip, "ComponentAttributeList", tag);  // defined on an ancestor
  EXPECT_EQ(w.impl().Prop(slot, "SlotAttributes").def->pid, 0xFFFF);
  EXPECT_STREQ(w.impl().Prop(slot, "SlotAttributes").def->auid, "11111111-0000-0000-0000-000000000001");
  EXPECT_EQ(w.impl().Prop(clip, "ComponentAttributeList").def->pid, 0xFFFE);
  EXPECT_EQ(w.impl().Prop(clip, "Length").def->pid, 0x0202);  // the model row wins
}

TEST(AafWriterBuilderDeathTest, MisuseStopsTheProcess) {
  AafWriter w;
  const int clip = w.Create("SourceClip");
  const int video = w.Create("MPEGVideoDescriptor");
  EXPECT_DEATH(w.Create("Sourceclip"), "AafWriter: unknown class Sourceclip");
  EXPECT_DEATH(w.SetInt(clip, "Lenght", 1), "AafWriter: class SourceClip has no property Lenght");
  // Properties without a local identification cannot be stored.
  EXPECT_DEATH(w.SetInt(video, "BitRate", 1), "class MPEGVideoDescriptor has no property BitRate");
  // Each collection is stored the way its type says.
  const int group = w.Create("OperationGroup");
  EXPECT_DEATH(w.Append(group, "Parameters", w.Create("ConstantValue")),
               "property Parameters of class OperationGroup is not a strong-reference vector");
  EXPECT_DEATH(w.Insert(group, "InputSegments", clip),
               "property InputSegments of class OperationGroup is not a strong-reference set");
}

}  // namespace
}  // namespace velm
