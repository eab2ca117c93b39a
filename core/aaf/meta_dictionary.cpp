// Describes every class and type the file uses, as MetaDictionary objects in
// the same graph, so that a reader can interpret objects without knowing the
// model beforehand.
#include <algorithm>
#include <cstring>

#include "aaf/aaf_writer_impl.h"

namespace velm {

namespace {

// Describing class of each type kind, indexed by AafTypeKind.
const char* const kKindClass[15] = {
    "TypeDefinitionInteger",
    "TypeDefinitionEnumeration",
    "TypeDefinitionRecord",
    "TypeDefinitionFixedArray",
    "TypeDefinitionVariableArray",
    "TypeDefinitionRename",
    "TypeDefinitionString",
    "TypeDefinitionStream",
    "TypeDefinitionOpaque",
    "TypeDefinitionExtendibleEnumeration",
    "TypeDefinitionCharacter",
    "TypeDefinitionIndirect",
    "TypeDefinitionSet",
    "TypeDefinitionStrongObjectReference",
    "TypeDefinitionWeakObjectReference",
};

const AafTypeModel* TypeOf(const char* auid) {
  return FindTypeModelByText(auid);
}

const AafClassModel* ClassOf(const char* auid) {
  return FindClassModelByText(auid);
}

template <typename Row>
std::vector<const Row*> SortedByName(const std::set<const Row*>& rows) {
  std::vector<const Row*> list(rows.begin(), rows.end());
  std::sort(list.begin(), list.end(),
            [](const Row* a, const Row* b) { return std::strcmp(a->name, b->name) < 0; });
  return list;
}

// Sets data values on meta-dictionary objects without going through names
// twice: each property is resolved once, then its bytes stored.
class MetaBuilder {
 public:
  explicit MetaBuilder(AafWriter::Impl& impl) : impl_(impl) {}

  void Data(int obj, const char* name, const std::vector<uint8_t>& bytes) {
    impl_.SetData(impl_.Prop(obj, name), kFormData, bytes);
  }
  void Auid16(int obj, const char* name, const char* auidText) {
    Auid a = AuidFromString(auidText);
    Data(obj, name, std::vector<uint8_t>(a.begin(), a.end()));
  }
  void Text(int obj, const char* name, const std::string& text) {
    std::vector<uint8_t> bytes;
    AafWriter::Impl::PutUtf16(bytes, text);
    Data(obj, name, bytes);
  }
  void Byte(int obj, const char* name, int value) { Data(obj, name, {uint8_t(value)}); }
  void WeakRef(int obj, const char* name, const char* targetAuid) {
    impl_.SetWeakRef(obj, name, AuidFromString(targetAuid));
  }
  void Insert(int obj, const char* name, int element) {
    impl_.AddMember(impl_.Prop(obj, name), kFormStrongRefSet, element);
  }

  // Identification and Name, common to every meta-definition.
  int NewDefinition(const char* className, const char* auid, const char* name) {
    int obj = impl_.NewObj(FindClassModel(className));
    Auid16(obj, "Identification", auid);
    Text(obj, "Name", name);
    return obj;
  }

  int ClassDefinition(const AafClassModel* cls) {
    int def = NewDefinition("ClassDefinition", cls->auid, cls->name);
    // A class at the top of the tree names itself as its parent.
    WeakRef(def, "ParentClass", cls->parent ? cls->parent : cls->auid);
    std::vector<const AafPropModel*> rows;
    for (int i = 0; i < cls->numProps; ++i) rows.push_back(&cls->props[i]);
    auto ext = impl_.extByClass.find(cls);
    if (ext != impl_.extByClass.end()) rows.insert(rows.end(), ext->second.begin(), ext->second.end());
    for (const AafPropModel* row : rows) {
      if (row->pid == 0) continue;
      int prop = NewDefinition("PropertyDefinition", row->auid, row->name);
      Auid16(prop, "Type", row->type);
      Byte(prop, "IsOptional", row->optional ? 1 : 0);
      std::vector<uint8_t> pid;
      AafWriter::Impl::PutU16(pid, row->pid);
      Data(prop, "LocalIdentification", pid);
      if (row->uniqueId) Byte(prop, "IsUniqueIdentifier", 1);
      Insert(def, "Properties", prop);
    }
    Byte(def, "IsConcrete", cls->concrete ? 1 : 0);
    return def;
  }

  int TypeDefinition(const AafTypeModel* type) {
    int def = NewDefinition(kKindClass[type->kind], type->auid, type->name);
    std::vector<std::string> names(type->names, type->names + (type->names ? type->count : 0));
    switch (type->kind) {
      case kAafInteger:
        Byte(def, "Size", type->size);
        Byte(def, "IsSigned", type->isSigned ? 1 : 0);
        break;
      case kAafEnumeration: {
        WeakRef(def, "ElementType", type->ref);
        Data(def, "ElementNames", AafWriter::Impl::Utf16Array(names));
        std::vector<uint8_t> values;
        for (int i = 0; i < type->count; ++i) AafWriter::Impl::PutU64(values, uint64_t(type->values.ints[i]));
        Data(def, "ElementValues", values);
        break;
      }
      case kAafRecord:
        Data(def, "MemberNames", AafWriter::Impl::Utf16Array(names));
        MemberTypes(def, type);
        break;
      case kAafFixedArray: {
        WeakRef(def, "ElementType", type->ref);
        std::vector<uint8_t> count;
        AafWriter::Impl::PutU32(count, uint32_t(type->size));
        Data(def, "ElementCount", count);
        break;
      }
      case kAafVariableArray:
      case kAafString:
      case kAafSet:
        WeakRef(def, "ElementType", type->ref);
        break;
      case kAafRename:
        WeakRef(def, "RenamedType", type->ref);
        break;
      case kAafExtendibleEnumeration: {
        Data(def, "ElementNames", AafWriter::Impl::Utf16Array(names));
        std::vector<uint8_t> values;
        for (int i = 0; i < type->count; ++i)
          AafWriter::Impl::PutAuid(values, AuidFromString(type->values.auids[i]));
        Data(def, "ElementValues", values);
        break;
      }
      case kAafStrongObjectReference:
        WeakRef(def, "ReferencedType", type->ref);
        break;
      case kAafWeakObjectReference: {
        WeakRef(def, "ReferencedType", type->ref);
        std::vector<uint8_t> path;
        for (int i = 0; i < type->count; ++i) AafWriter::Impl::PutAuid(path, AuidFromString(type->names[i]));
        Data(def, "TargetSet", path);
        break;
      }
      default:
        break;
    }
    return def;
  }

 private:
  // A weak-reference vector stored as its complete index: count, tag, key
  // pid, key size, then the member type AUIDs.
  void MemberTypes(int def, const AafTypeModel* record) {
    AafWriter::Impl::PropRec& p = impl_.Prop(def, "MemberTypes");
    const AafTypeModel* vectorType = TypeOf(p.def->type);
    const AafTypeModel* weakType = vectorType ? TypeOf(vectorType->ref) : nullptr;
    std::vector<uint8_t> index;
    AafWriter::Impl::PutU32(index, uint32_t(record->count));
    const AafPropModel* keyDef = AafWriter::Impl::KeyDef(ClassOf(weakType->ref));
    uint16_t tag = impl_.PathTag(weakType);
    AafWriter::Impl::PutU16(index, tag);
    AafWriter::Impl::PutU16(index, keyDef ? keyDef->pid : 0);
    AafWriter::Impl::PutU8(index, AafWriter::Impl::KeySize(keyDef));
    for (int i = 0; i < record->count; ++i)
      AafWriter::Impl::PutAuid(index, AuidFromString(record->values.auids[i]));
    impl_.SetData(p, kFormWeakRefVector, index);
  }

  AafWriter::Impl& impl_;
};

}  // namespace

std::vector<uint8_t> AafWriter::Impl::Utf16Array(const std::vector<std::string>& texts) {
  std::vector<uint8_t> bytes;
  for (const std::string& t : texts) PutUtf16(bytes, t);
  return bytes;
}

void AafWriter::Impl::UseClass(const AafClassModel* cls) {
  if (!cls || usedClasses.count(cls) || std::strcmp(cls->name, "Root") == 0) return;
  usedClasses.insert(cls);
  UseClass(ParentClass(cls));
  for (int i = 0; i < cls->numProps; ++i)
    if (cls->props[i].pid != 0) UseType(TypeOf(cls->props[i].type));
  auto ext = extByClass.find(cls);
  if (ext != extByClass.end())
    for (const AafPropModel* row : ext->second) UseType(TypeOf(row->type));
}

void AafWriter::Impl::UseType(const AafTypeModel* type) {
  while (type && !usedTypes.count(type)) {
    usedTypes.insert(type);
    switch (type->kind) {
      case kAafEnumeration:
      case kAafFixedArray:
      case kAafVariableArray:
      case kAafRename:
      case kAafString:
      case kAafSet:
        type = TypeOf(type->ref);
        break;
      case kAafStrongObjectReference:
      case kAafWeakObjectReference:
        UseClass(ClassOf(type->ref));
        return;
      case kAafRecord:
        for (int i = 0; i < type->count; ++i) UseType(TypeOf(type->values.auids[i]));
        return;
      default:
        return;
    }
  }
}

int AafWriter::Impl::BuildMetaDictionary() {
  for (const char* name : {"MetaDictionary", "ClassDefinition", "PropertyDefinition"})
    UseClass(FindClassModel(name));
  for (const ObjRec& obj : objects) UseClass(obj.cls);
  // Describing classes bring in further types; the closure settles within
  // two passes over the tables.
  for (int pass = 0; pass < 4; ++pass) {
    std::set<const AafTypeModel*> types = usedTypes;
    for (const AafTypeModel* type : types) UseClass(FindClassModel(kKindClass[type->kind]));
  }

  MetaBuilder meta(*this);
  int dictionary = NewObj(FindClassModel("MetaDictionary"));
  for (const AafClassModel* cls : SortedByName(usedClasses))
    meta.Insert(dictionary, "ClassDefinitions", meta.ClassDefinition(cls));
  for (const AafTypeModel* type : SortedByName(usedTypes))
    meta.Insert(dictionary, "TypeDefinitions", meta.TypeDefinition(type));
  return dictionary;
}

}  // namespace velm
