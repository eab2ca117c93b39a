/*
 * Checks the meta-dictionary that describes the classes, properties and types a graph needs. Each
 * test creates objects or defines an extension property, calls BuildMetaDictionary, and then walks
 * the returned object graph inside AafWriter::Impl, with no layout or file involved. The helpers
 * look up properties by id and definitions by name, because object handles depend on the order of
 * creation. Objects have to be created before BuildMetaDictionary is called, since the
 * dictionary's contents follow from them. Weak references start with a tag, which is an index into
 * refPaths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "writer_layout_util.h"

namespace velm {
namespace {

using Impl = AafWriter::Impl;
using test::Bytes;

// Searches the list that CopyProps returns and hands back a copy, so the result stays valid after
// that list is gone. An absent property gives nullopt, which several tests use to show that
// something was not written.
std::optional<Impl::WProp> PropById(const Impl& impl, int obj, uint16_t pid) {
  for (const Impl::WProp& p : impl.CopyProps(obj))
    if (p.def->pid == pid) return p;
  return std::nullopt;
}

// Turns the stored 16-bit name back into ASCII by keeping the non-zero low bytes, which also drops
// the terminator. It fits names in plain ASCII only. An object without a Name gives an empty
// string, because the loop condition tests p first.
std::string NameOf(const Impl& impl, int obj) {
  const std::optional<Impl::WProp> p = PropById(impl, obj, aaf::MetaDefinition::Name);
  std::string name;
  for (size_t i = 0; p && i + 1 < p->bytes.size(); i += 2)
    if (p->bytes[i]) name += char(p->bytes[i]);
  return name;
}

// Lists the members in their stored order, so the tests can check sorting. A missing set gives an
// empty list, the same as a set without members.
std::vector<std::string> NamesIn(const Impl& impl, int obj, uint16_t setPid) {
  std::vector<std::string> names;
  if (const std::optional<Impl::WProp> set = PropById(impl, obj, setPid))
    for (int member : set->members) names.push_back(NameOf(impl, member));
  return names;
}

// Returns the handle of the first member with that name, or -1 when either the set or the name is
// missing.
int FindByName(const Impl& impl, int obj, uint16_t setPid, const std::string& name) {
  if (const std::optional<Impl::WProp> set = PropById(impl, obj, setPid))
    for (int member : set->members)
      if (NameOf(impl, member) == name) return member;
  return -1;
}

// Gives the 16 bytes in the order in which Auid holds them, the same order in which references and
// AUID values are stored.
std::vector<uint8_t> AuidBytes(const char* text) {
  Auid a = AuidFromString(text);
  return std::vector<uint8_t>(a.begin(), a.end());
}

// No object is created first, so what remains is the dictionary describing itself: its own
// classes, the types of their properties, and the types those refer to in turn.
// TypeDefinitionRename is not in the list, while TypeDefinitionsPerKind below meets it through
// aafLengthType.
TEST(MetaDictionary, MinimalClosure) {
  AafWriter w;
  Impl& impl = w.impl();
  const int dict = impl.BuildMetaDictionary();
  EXPECT_EQ(NamesIn(impl, dict, aaf::MetaDictionary::ClassDefinitions),
            (std::vector<std::string>{
                "ClassDefinition", "MetaDefinition", "MetaDictionary", "PropertyDefinition",
                "TypeDefinition", "TypeDefinitionCharacter", "TypeDefinitionEnumeration",
                "TypeDefinitionFixedArray", "TypeDefinitionInteger", "TypeDefinitionRecord",
                "TypeDefinitionSet", "TypeDefinitionString", "TypeDefinitionStrongObjectReference",
                "TypeDefinitionVariableArray", "TypeDefinitionWeakObjectReference"}));
  EXPECT_EQ(NamesIn(impl, dict, aaf::MetaDictionary::TypeDefinitions),
            (std::vector<std::string>{"AUID",
                                      "Boolean",
                                      "ClassDefinitionWeakReference",
                                      "TypeDefinitionWeakReference",
                                      "aafAUIDArray",
                                      "aafCharacter",
                                      "aafInt64",
                                      "aafInt64Array",
                                      "aafString",
                                      "aafStringArray",
                                      "aafUInt16",
                                      "aafUInt32",
                                      "aafUInt8",
                                      "aafUInt8Array8",
                                      "kAAFTypeID_ClassDefinitionStrongReference",
                                      "kAAFTypeID_ClassDefinitionStrongReferenceSet",
                                      "kAAFTypeID_PropertyDefinitionStrongReference",
                                      "kAAFTypeID_PropertyDefinitionStrongReferenceSet",
                                      "kAAFTypeID_TypeDefinitionStrongReference",
                                      "kAAFTypeID_TypeDefinitionStrongReferenceSet",
                                      "kAAFTypeID_TypeDefinitionWeakReferenceVector"}));
  // Class references use (0001, 0003), type references (0001, 0004).
  EXPECT_EQ(impl.refPaths, (std::vector<std::vector<uint16_t>>{{1, 3}, {1, 4}}));
}

TEST(MetaDictionary, DefinitionsOfAnExportLikeGraph) {
  AafWriter w;
  Impl& impl = w.impl();
  // Has to come before BuildMetaDictionary. It also brings in the property's type, and through
  // that type the class TaggedValue, of which this test creates no object.
  w.DefineProperty("TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000001",
                   aaf::types::kAAFTypeID_TaggedValueStrongReferenceVector);
  // Root is created on purpose, to show further down that the dictionary leaves it out.
  for (AafClassId cls : {aaf::Header::kClass, aaf::TimelineMobSlot::kClass, aaf::SourceClip::kClass,
                         aaf::MPEGVideoDescriptor::kClass, aaf::Root::kClass})
    w.Create(cls);
  const int dict = impl.BuildMetaDictionary();

  // Sorted by bytes: upper-case initials first.
  for (uint16_t setPid :
       {aaf::MetaDictionary::ClassDefinitions, aaf::MetaDictionary::TypeDefinitions}) {
    std::vector<std::string> names = NamesIn(impl, dict, setPid);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << setPid;
  }
  std::vector<std::string> types = NamesIn(impl, dict, aaf::MetaDictionary::TypeDefinitions);
  // Gives the position of a type name, or types.size() when it is missing. So "less than size"
  // below means present and "equal to size" means absent.
  auto at = [&](const char* n) { return std::find(types.begin(), types.end(), n) - types.begin(); };
  // 'T' is 0x54 and 'a' is 0x61, so a byte-wise sort puts "TypeDefinition..." first, where a sort
  // that ignores case would do the opposite.
  EXPECT_GT(at("aafInt16"), at("TypeDefinitionWeakReference"));
  // The type is found through the extension property alone, and the next check goes one step
  // further, to the type of a property of the class it refers to.
  EXPECT_LT(at("kAAFTypeID_TaggedValueStrongReferenceVector"), long(types.size()));
  EXPECT_LT(at("aafIndirect"), long(types.size()));  // TaggedValue::Value
  // Root is never described, nor the types only its properties use.
  EXPECT_EQ(FindByName(impl, dict, aaf::MetaDictionary::ClassDefinitions, "Root"), -1);
  EXPECT_EQ(at("HeaderStrongRefence"), long(types.size()));

  // Top-level classes name themselves as parent; others their parent.
  struct ParentCase {
    const char* cls;
    const char* parentAuid;
  };
  // The first three expect a class's own AUID as its parent. SourceClip is the ordinary case and
  // expects that of SourceReference.
  const ParentCase parents[] = {
      {"InterchangeObject", "0d010101-0101-0100-060e-2b3402060101"},
      {"MetaDictionary", FindClassModel("MetaDictionary")->auid},
      {"MetaDefinition", FindClassModel("MetaDefinition")->auid},
      {"SourceClip", FindClassModel("SourceReference")->auid},
  };
  for (const ParentCase& c : parents) {
    const int def = FindByName(impl, dict, aaf::MetaDictionary::ClassDefinitions, c.cls);
    ASSERT_GE(def, 0) << c.cls;
    const std::vector<uint8_t> ref = PropById(impl, def, aaf::ClassDefinition::ParentClass)->bytes;
    // A weak reference is a 16-bit tag, a 16-bit key property id, one byte of key length and the
    // key: 2 + 2 + 1 + 16 = 21 bytes.
    ASSERT_EQ(ref.size(), 21u);
    // Tag 0 is the path (0001, 0003), the class definitions. The key property is 0x0005 and its
    // length 16.
    EXPECT_EQ(std::vector<uint8_t>(ref.begin(), ref.begin() + 5), Bytes({0, 0, 5, 0, 16})) << c.cls;
    EXPECT_EQ(std::vector<uint8_t>(ref.begin() + 5, ref.end()), AuidBytes(c.parentAuid)) << c.cls;
  }

  // Only rows with a local identification are described.
  const int video =
      FindByName(impl, dict, aaf::MetaDictionary::ClassDefinitions, "MPEGVideoDescriptor");
  ASSERT_GE(video, 0);
  // The class itself is still described. Its Properties set is left out altogether and not written
  // as an empty one.
  EXPECT_FALSE(PropById(impl, video, aaf::ClassDefinition::Properties));
  EXPECT_EQ(PropById(impl, video, aaf::ClassDefinition::IsConcrete)->bytes, Bytes({1}));

  // The extension property follows the table rows.
  const int slot = FindByName(impl, dict, aaf::MetaDictionary::ClassDefinitions, "TimelineMobSlot");
  // The set lists only what the class adds itself: SlotID and Segment belong to MobSlot and are
  // not repeated. Its order is that of the table and not alphabetical, unlike the two top-level
  // sets, so Origin comes before MarkIn.
  std::vector<std::string> slotProps = NamesIn(impl, slot, aaf::ClassDefinition::Properties);
  EXPECT_EQ(slotProps, (std::vector<std::string>{"EditRate", "Origin", "MarkIn", "MarkOut",
                                                 "UserPos", "SlotAttributes"}));
  // Relies on the order just checked: the last member is the extension property.
  const int ext = PropById(impl, slot, aaf::ClassDefinition::Properties)->members.back();
  // An extension property gets its id from the top of the range, 0xffff for the first, the same id
  // as in the storage name "SlotAttributes-ffff".
  EXPECT_EQ(PropById(impl, ext, aaf::PropertyDefinition::LocalIdentification)->bytes,
            Bytes({0xff, 0xff}));
  EXPECT_EQ(PropById(impl, ext, aaf::PropertyDefinition::IsOptional)->bytes, Bytes({1}));
  // For a property that is no unique identifier the flag is absent and not stored as 0.
  EXPECT_FALSE(PropById(impl, ext, aaf::PropertyDefinition::IsUniqueIdentifier));
  // Type holds the bare 16 bytes of the AUID, without the five bytes of tag, key property and
  // length that a weak reference starts with.
  EXPECT_EQ(PropById(impl, ext, aaf::PropertyDefinition::Type)->bytes,
            AuidBytes("05060800-0000-0000-060e-2b3401040101"));
  // Unique identifiers say so.
  const int meta = FindByName(impl, dict, aaf::MetaDictionary::ClassDefinitions, "MetaDefinition");
  const int ident = FindByName(impl, meta, aaf::ClassDefinition::Properties, "Identification");
  EXPECT_EQ(PropById(impl, ident, aaf::PropertyDefinition::IsUniqueIdentifier)->bytes, Bytes({1}));
}

// Takes one type of each kind and checks the fields particular to that kind. The two created
// classes are there only to pull those types into the dictionary.
TEST(MetaDictionary, TypeDefinitionsPerKind) {
  AafWriter w;
  Impl& impl = w.impl();
  w.Create(aaf::SourceClip::kClass);       // FadeType, aafLengthType, ...
  w.Create(aaf::TimelineMobSlot::kClass);  // Rational
  const int dict = impl.BuildMetaDictionary();
  const std::vector<uint8_t> typeRefHead = Bytes({1, 0, 5, 0, 16});  // tag 1 = (0001, 0004)
  // Builds the 21 bytes of a weak reference to a type: the common five-byte head, then the AUID.
  auto weakTo = [&](const char* auid) {
    std::vector<uint8_t> v = typeRefHead;
    std::vector<uint8_t> a = AuidBytes(auid);
    v.insert(v.end(), a.begin(), a.end());
    return v;
  };
  const char* kUInt8 = "01010100-0000-0000-060e-2b3401040101";
  const char* kInt32 = "01010700-0000-0000-060e-2b3401040101";
  const char* kInt64 = "01010800-0000-0000-060e-2b3401040101";

  // Size counts bytes, and the flag 0 marks the type as unsigned.
  const int uint8 = FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "aafUInt8");
  EXPECT_STREQ(impl.objects[uint8].cls->name, "TypeDefinitionInteger");
  EXPECT_EQ(PropById(impl, uint8, aaf::TypeDefinitionInteger::Size)->bytes, Bytes({1}));
  EXPECT_EQ(PropById(impl, uint8, aaf::TypeDefinitionInteger::IsSigned)->bytes, Bytes({0}));

  const int fade = FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "FadeType");
  EXPECT_EQ(PropById(impl, fade, aaf::TypeDefinitionEnumeration::ElementType)->bytes,
            weakTo(kUInt8));
  // Each of the three values takes 8 bytes, although the element type is a one-byte integer. Byte
  // 16 is therefore the low byte of the third value.
  EXPECT_EQ(PropById(impl, fade, aaf::TypeDefinitionEnumeration::ElementValues)->bytes.size(), 24u);
  EXPECT_EQ(PropById(impl, fade, aaf::TypeDefinitionEnumeration::ElementValues)->bytes[16], 2);
  // The names stand one after the other, each with its own terminator: 9 + 14 + 16 = 39 characters
  // of two bytes, 78 in all.
  EXPECT_EQ(PropById(impl, fade, aaf::TypeDefinitionEnumeration::ElementNames)->bytes.size(),
            2u * (8 + 1 + 13 + 1 + 15 + 1));

  // A renamed type has no size of its own and only points to the type it stands for, here the
  // 64-bit integer.
  const int length = FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "aafLengthType");
  EXPECT_STREQ(impl.objects[length].cls->name, "TypeDefinitionRename");
  EXPECT_EQ(PropById(impl, length, aaf::TypeDefinitionRename::RenamedType)->bytes, weakTo(kInt64));

  const int rational = FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "Rational");
  const std::optional<Impl::WProp> members =
      PropById(impl, rational, aaf::TypeDefinitionRecord::MemberTypes);
  ASSERT_TRUE(members.has_value());
  // The references of a vector are kept together in one value, which has its own form.
  EXPECT_EQ(members->form, kFormWeakRefVector);
  // The head is written once for the whole vector: a 32-bit count of 2, then tag 1, key property
  // 0x0005 and key length 16. Only the keys repeat, so two members take 9 + 2 * 16 = 41 bytes.
  // Both members have the same type, and it is listed twice, since a record needs one entry per
  // member.
  std::vector<uint8_t> index = Bytes({2, 0, 0, 0, 1, 0, 5, 0, 16});
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> a = AuidBytes(kInt32);
    index.insert(index.end(), a.begin(), a.end());
  }
  EXPECT_EQ(members->bytes, index);

  // The element count is a 32-bit number, low byte first.
  const int array8 = FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "aafUInt8Array8");
  EXPECT_EQ(PropById(impl, array8, aaf::TypeDefinitionFixedArray::ElementCount)->bytes,
            Bytes({8, 0, 0, 0}));

  const int classRef =
      FindByName(impl, dict, aaf::MetaDictionary::TypeDefinitions, "ClassDefinitionWeakReference");
  // TargetSet is a plain run of AUIDs, 32 bytes for two, with no count in front. Their order
  // matters to the comparison.
  std::vector<uint8_t> target = AuidBytes("0d010301-0101-0100-060e-2b3401010102");
  std::vector<uint8_t> second = AuidBytes("06010107-0700-0000-060e-2b3401010102");
  target.insert(target.end(), second.begin(), second.end());
  EXPECT_EQ(PropById(impl, classRef, aaf::TypeDefinitionWeakObjectReference::TargetSet)->bytes,
            target);
}

}  // namespace
}  // namespace velm
