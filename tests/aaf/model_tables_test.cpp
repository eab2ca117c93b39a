/*
 * Checks the AUID text conversion and the static tables that describe AAF classes, their
 * properties and their types. Totals and uniqueness are tested over whole tables, then chosen
 * rows, the lookups with the parent chain, and the element arrays hanging off a type. The tables
 * keep AUIDs as text, so a reference from one row to another goes through AuidFromString before
 * the lookup. Adding or removing a row means changing the expected totals here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "aaf/model.h"
#include "aaf/model_tables.h"

namespace velm {
namespace {

TEST(AuidText, ParsesAnySpellingAndPrintsCanonicalForm) {
  const Auid canonical = AuidFromString("0d010101-0101-3400-060e-2b3402060101");
  EXPECT_EQ(AuidFromString("{0D010101-0101-3400-060E-2B3402060101}"), canonical);
  EXPECT_EQ(AuidToString(canonical), "0d010101-0101-3400-060e-2b3402060101");

  // The first three groups are stored with their bytes reversed and the last two in text order:
  // b3b398a5 becomes a5 98 b3 b3, while 8053 stays 80 53.
  const Auid root = AuidFromString("b3b398a5-1c90-11d4-8053-080036210804");
  const Auid expected{0xa5, 0x98, 0xb3, 0xb3, 0x90, 0x1c, 0xd4, 0x11,
                      0x80, 0x53, 0x08, 0x00, 0x36, 0x21, 0x08, 0x04};
  EXPECT_EQ(root, expected);
}

TEST(AuidText, ShortTextsAndNull) {
  // Six digits fill text bytes 0..2, which land at AUID bytes 3, 2 and 1.
  const Auid partial = AuidFromString("abcdef");
  EXPECT_EQ(partial, (Auid{0, 0xef, 0xcd, 0xab, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Digits after the 32nd are ignored.
  EXPECT_EQ(AuidFromString("b3b398a5-1c90-11d4-8053-080036210804ffff"),
            AuidFromString("b3b398a5-1c90-11d4-8053-080036210804"));

  const Auid null = AuidFromString("");
  EXPECT_TRUE(IsNull(null));
  EXPECT_EQ(AuidToString(null), "00000000-0000-0000-0000-000000000000");
  // With just the final byte set, a null test that stops before the end of the array would be
  // caught.
  Auid last{};
  last[15] = 1;
  EXPECT_FALSE(IsNull(last));
}

TEST(ModelTables, CountsMatchTheModel) {
  int concrete = 0, declaring = 0, props = 0, optional = 0, unique = 0, pidZero = 0;
  // Classes, properties and types share one AUID set, so an identifier may not recur even across
  // tables. Names have a set each, so a type may be called the same as a class.
  std::set<std::string> auids, classNames, typeNames;
  for (const AafClassModel& cls : kAafClasses) {
    concrete += cls.concrete;
    declaring += cls.numProps > 0;
    EXPECT_TRUE(auids.insert(cls.auid).second) << cls.name;
    EXPECT_TRUE(classNames.insert(cls.name).second) << cls.name;
    for (int i = 0; i < cls.numProps; ++i) {
      const AafPropModel& p = cls.props[i];
      ++props;
      optional += p.optional;
      unique += p.uniqueId;
      pidZero += p.pid == 0;
      EXPECT_TRUE(auids.insert(p.auid).second) << cls.name << "::" << p.name;
    }
  }
  EXPECT_EQ(kAafClassCount, 116);
  EXPECT_EQ(concrete, 94);
  // Classes with at least one property of their own; the other 25 of the 116 add none.
  EXPECT_EQ(declaring, 91);
  EXPECT_EQ(props, 382);
  EXPECT_EQ(optional, 241);
  // The published model's 4 unique identifiers, plus the parameter definition
  // that keys an operation group's parameter set.
  EXPECT_EQ(unique, 5);
  // Pid 0 stands for "no local id", which leaves 314 of the 382 rows with a fixed one.
  EXPECT_EQ(pidZero, 68);

  int perKind[15] = {};
  for (const AafTypeModel& type : kAafTypes) {
    // This must stop the test, because kind is the index into perKind on the next line.
    ASSERT_LT(type.kind, 15u);
    ++perKind[type.kind];
    EXPECT_TRUE(auids.insert(type.auid).second) << type.name;
    EXPECT_TRUE(typeNames.insert(type.name).second) << type.name;
  }
  EXPECT_EQ(kAafTypeCount, 163);
  // Indexed by kind; the fifteen numbers add up to the 163 types above.
  const int expected[15] = {8, 29, 9, 4, 28, 4, 2, 1, 1, 6, 1, 1, 21, 37, 11};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(perKind[k], expected[k]) << "kind " << k;
}

TEST(ModelTables, RowsOtherCodeDependsOn) {
  struct Case {
    const char* cls;
    const char* prop;
    uint16_t pid;
    const char* typeName;
    bool uniqueId;
  };
  const Case cases[] = {
      {"Root", "Header", 0x0002, "HeaderStrongRefence", false},
      {"InterchangeObject", "ObjClass", 0x0101, "ClassDefinitionWeakReference", false},
      {"DefinitionObject", "Identification", 0x1b01, "AUID", true},
      {"EssenceData", "MobID", 0x2701, "MobIDType", true},
      {"Mob", "MobID", 0x4401, "MobIDType", true},
      {"MetaDefinition", "Identification", 0x0005, "AUID", true},
      {"Header", "ByteOrder", 0x3b01, "aafInt16", false},
      {"EssenceData", "Data", 0x2702, "Stream", false},
      {"TaggedValue", "Value", 0x5003, "aafIndirect", false},
      {"OperationGroup", "Parameters", 0x0b03, "kAAFTypeID_ParameterStrongReferenceVector", false},
      {"Parameter", "Definition", 0x4c01, "AUID", true},
  };
  for (const Case& c : cases) {
    const AafClassModel* cls = FindClassModel(c.cls);
    ASSERT_NE(cls, nullptr) << c.cls;
    const AafPropModel* row = nullptr;
    // Looks through the class's own rows without climbing to its parents, so a case has to name
    // the class that declares the property.
    for (int i = 0; i < cls->numProps; ++i)
      if (std::strcmp(cls->props[i].name, c.prop) == 0) row = &cls->props[i];
    ASSERT_NE(row, nullptr) << c.cls << "::" << c.prop;
    EXPECT_EQ(row->pid, c.pid) << c.prop;
    EXPECT_EQ(row->uniqueId, c.uniqueId) << c.prop;
    // A property row holds its type as AUID text, so this also proves that the reference leads to
    // a row of the type table.
    const AafTypeModel* type = FindTypeModel(AuidFromString(row->type));
    ASSERT_NE(type, nullptr) << c.prop;
    EXPECT_STREQ(type->name, c.typeName);
  }
}

TEST(ModelLookup, ByNameByAuidAndTheParentChain) {
  // Lookup by name is case-sensitive.
  EXPECT_EQ(FindClassModel("Sourceclip"), nullptr);
  const AafClassModel* cls = FindClassModel("SourceClip");
  ASSERT_NE(cls, nullptr);
  // Compares pointers: both lookups must return the same table row, not an equal copy.
  EXPECT_EQ(FindClassModel(AuidFromString(cls->auid)), cls);
  std::string chain;
  // The walk begins at the parent, so SourceClip itself is missing from the chain, and it ends
  // when ParentClass returns null after InterchangeObject.
  for (const AafClassModel* c = ParentClass(cls); c; c = ParentClass(c)) chain += std::string(c->name) + " ";
  EXPECT_EQ(chain, "SourceReference Segment Component InterchangeObject ");

  // The element type of aafISO7 is deliberately not in the type table.
  EXPECT_EQ(FindTypeModel(AuidFromString("01100300-0000-0000-060e-2b3401040101")), nullptr);
  const AafTypeModel* length = FindTypeModel(AuidFromString("01012002-0000-0000-060e-2b3401040101"));
  ASSERT_NE(length, nullptr);
  EXPECT_STREQ(length->name, "aafLengthType");
  EXPECT_EQ(length->kind, kAafRename);

  // The property map covers every row, including those without a local id.
  EXPECT_EQ(Model().pidByProperty.size(), 382u);
}

TEST(ModelTables, TypeParametersReachTheirElementTables) {
  const AafTypeModel* fade = nullptr;
  const AafTypeModel* dataDefRef = nullptr;
  const AafTypeModel* rational = nullptr;
  for (const AafTypeModel& t : kAafTypes) {
    if (std::strcmp(t.name, "FadeType") == 0) fade = &t;
    if (std::strcmp(t.name, "DataDefinitionWeakReference") == 0) dataDefRef = &t;
    if (std::strcmp(t.name, "Rational") == 0) rational = &t;
  }
  ASSERT_TRUE(fade && dataDefRef && rational);
  ASSERT_EQ(fade->count, 3);
  EXPECT_STREQ(fade->names[2], "FadeLinearPower");
  // For an enumeration, names and values.ints run in parallel: element 2 is FadeLinearPower with
  // the value 2.
  EXPECT_EQ(fade->values.ints[2], 2);
  ASSERT_EQ(dataDefRef->count, 3);
  // For a weak reference, names holds property AUIDs as text instead of readable names; the last
  // of the three maps to pid 0x2605. A missing key makes at() throw, which fails the test.
  EXPECT_EQ(Model().pidByProperty.at(AuidFromString(dataDefRef->names[2])), 0x2605);
  ASSERT_EQ(rational->count, 2);
  EXPECT_STREQ(rational->names[1], "Denominator");
  // For a record, names[i] is the member and values.auids[i] the AUID of its type, so Denominator
  // leads to aafInt32.
  EXPECT_STREQ(FindTypeModel(AuidFromString(rational->values.auids[1]))->name, "aafInt32");
}

}  // namespace
}  // namespace velm
