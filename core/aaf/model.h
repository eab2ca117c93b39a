// The static AAF object model: classes with their own properties, and types.
// Every identifier is kept as AUID text and parsed where it is used. The
// tables themselves are generated (model_tables.h / model_tables.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aaf/auid.h"

namespace velm {

// Type kinds; the value is also the index of the meta-class that describes
// a type of this kind in a file's meta-dictionary.
enum AafTypeKind : uint32_t {
  kAafInteger = 0,
  kAafEnumeration = 1,
  kAafRecord = 2,
  kAafFixedArray = 3,
  kAafVariableArray = 4,
  kAafRename = 5,
  kAafString = 6,
  kAafStream = 7,
  kAafOpaque = 8,
  kAafExtendibleEnumeration = 9,
  kAafCharacter = 10,
  kAafIndirect = 11,
  kAafSet = 12,
  kAafStrongObjectReference = 13,
  kAafWeakObjectReference = 14,
};

// A class of the model by its AUID; model_ids.h names every one.
struct AafClassId {
  Auid auid;
};

// A property by its local identification: model_ids.h names every one of the
// model, AafWriter::DefineProperty gives the ones added at run time. Reading
// takes it as the bare id.
struct AafPropertyId {
  uint16_t pid;
  constexpr operator uint16_t() const { return pid; }
};

// One property declared by a class.
struct AafPropModel {
  const char* name;
  const char* auid;
  uint16_t pid;      // local identification; 0 = none
  const char* type;  // type AUID text
  bool optional;
  bool uniqueId;
};

// One class; props are only the ones it declares itself.
struct AafClassModel {
  const char* name;
  const char* auid;
  const char* parent;  // parent class AUID text; null at the top of the tree
  bool concrete;
  const AafPropModel* props;
  int32_t numProps;
};

// Enumeration values (64-bit) or AUID texts (record member types,
// extendible-enumeration elements); which one depends on the type's kind.
union AafTypeValues {
  const int64_t* ints;
  const char* const* auids;
  constexpr AafTypeValues() : ints(nullptr) {}
  constexpr AafTypeValues(const int64_t* v) : ints(v) {}
  constexpr AafTypeValues(const char* const* v) : auids(v) {}
};

// One type. names holds enumeration element names, record member names,
// extendible-enumeration element names or the weak-reference target path
// (property AUID texts from the root object down to the target set).
struct AafTypeModel {
  const char* name;
  const char* auid;
  uint32_t kind;       // AafTypeKind
  const char* ref;     // related type or class AUID text, by kind
  int32_t size;        // Integer width or FixedArray element count
  bool isSigned;
  const char* const* names;
  AafTypeValues values;
  int32_t count;
};

// Orders AUIDs by their 16 bytes, byte 0 most significant.
struct AuidLess {
  bool operator()(const Auid& a, const Auid& b) const { return a < b; }
};

// Lookups over the constant tables, built once on first use.
struct ModelIndex {
  std::unordered_map<std::string_view, const AafClassModel*> classByName;
  std::map<Auid, const AafClassModel*, AuidLess> classByAuid;
  std::map<Auid, const AafTypeModel*, AuidLess> typeByAuid;
  std::map<Auid, uint16_t, AuidLess> pidByProperty;  // includes pid 0 rows
  // Parent of each class row, by row position: the builder walks the class
  // tree on every property it sets.
  std::vector<const AafClassModel*> parentOf;
  // The tables' own AUID texts by address (class, property and type AUIDs and
  // the texts that refer to them): the builder looks a type up for every
  // property it sets, and parsing the text each time showed in profiles.
  std::unordered_map<const char*, Auid> auidByText;
  std::unordered_map<const char*, const AafTypeModel*> typeByText;
  std::unordered_map<const char*, const AafClassModel*> classByText;
};

const ModelIndex& Model();

const AafClassModel* FindClassModel(const char* name);
inline const AafClassModel* FindClassModel(const std::string& name) {
  return FindClassModel(name.c_str());
}
const AafClassModel* FindClassModel(const Auid& auid);
const AafTypeModel* FindTypeModel(const Auid& auid);
// The same lookups from an AUID text: fast for the tables' own texts, parsed
// for any other.
Auid ModelAuid(const char* auidText);
const AafTypeModel* FindTypeModelByText(const char* auidText);
const AafClassModel* FindClassModelByText(const char* auidText);

// The parent class row, or null at the top of the tree.
const AafClassModel* ParentClass(const AafClassModel* cls);

}  // namespace velm
