// Describes every class and type the file uses, as MetaDictionary objects in
// the same graph, so that a reader can interpret objects without knowing the
// model beforehand.
#include <algorithm>
#include <cstring>

#include "aaf/aaf_writer_impl.h"

namespace velm {

namespace {

// Describing class of each type kind, indexed by AafTypeKind.
const AafClassId kKindClass[15] = {
    aaf::TypeDefinitionInteger::kClass,
    aaf::TypeDefinitionEnumeration::kClass,
    aaf::TypeDefinitionRecord::kClass,
    aaf::TypeDefinitionFixedArray::kClass,
    aaf::TypeDefinitionVariableArray::kClass,
    aaf::TypeDefinitionRename::kClass,
    aaf::TypeDefinitionString::kClass,
    aaf::TypeDefinitionStream::kClass,
    aaf::TypeDefinitionOpaque::kClass,
    aaf::TypeDefinitionExtendibleEnumeration::kClass,
    aaf::TypeDefinitionCharacter::kClass,
    aaf::TypeDefinitionIndirect::kClass,
    aaf::TypeDefinitionSet::kClass,
    aaf::TypeDefinitionStrongObjectReference::kClass,
    aaf::TypeDefinitionWeakObjectReference::kClass,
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

  void Data(int obj, AafPropertyId prop, const std::vector<uint8_t>& bytes) {
    impl_.SetData(impl_.Prop(obj, prop), kFormData, bytes);
  }
  void Auid16(int obj, AafPropertyId prop, const char* auidText) {
    Auid a = AuidFromString(auidText);
    Data(obj, prop, std::vector<uint8_t>(a.begin(), a.end()));
  }
  void Text(int obj, AafPropertyId prop, const std::string& text) {
    std::vector<uint8_t> bytes;
    AafWriter::Impl::PutUtf16(bytes, text);
    Data(obj, prop, bytes);
  }
  void Byte(int obj, AafPropertyId prop, int value) { Data(obj, prop, {uint8_t(value)}); }
  void WeakRef(int obj, AafPropertyId prop, const char* targetAuid) {
    impl_.SetWeakRef(obj, prop, AuidFromString(targetAuid));
  }
  void Insert(int obj, AafPropertyId prop, int element) {
    impl_.AddMember(impl_.Prop(obj, prop), kFormStrongRefSet, element);
  }

  // Identification and Name, common to every meta-definition.
  int NewDefinition(AafClassId cls, const char* auid, const char* name) {
    int obj = impl_.NewObj(FindClassModel(cls.auid));
    Auid16(obj, aaf::MetaDefinition::Identification, auid);
    Text(obj, aaf::MetaDefinition::Name, name);
    return obj;
  }

  int ClassDefinition(const AafClassModel* cls) {
    int def = NewDefinition(aaf::ClassDefinition::kClass, cls->auid, cls->name);
    // A class at the top of the tree names itself as its parent.
    WeakRef(def, aaf::ClassDefinition::ParentClass, cls->parent ? cls->parent : cls->auid);
    std::vector<const AafPropModel*> rows;
    for (int i = 0; i < cls->numProps; ++i) rows.push_back(&cls->props[i]);
    auto ext = impl_.extByClass.find(cls);
    if (ext != impl_.extByClass.end()) rows.insert(rows.end(), ext->second.begin(), ext->second.end());
    for (const AafPropModel* row : rows) {
      if (row->pid == 0) continue;
      int prop = NewDefinition(aaf::PropertyDefinition::kClass, row->auid, row->name);
      Auid16(prop, aaf::PropertyDefinition::Type, row->type);
      Byte(prop, aaf::PropertyDefinition::IsOptional, row->optional ? 1 : 0);
      std::vector<uint8_t> pid;
      AafWriter::Impl::PutU16(pid, row->pid);
      Data(prop, aaf::PropertyDefinition::LocalIdentification, pid);
      if (row->uniqueId) Byte(prop, aaf::PropertyDefinition::IsUniqueIdentifier, 1);
      Insert(def, aaf::ClassDefinition::Properties, prop);
    }
    Byte(def, aaf::ClassDefinition::IsConcrete, cls->concrete ? 1 : 0);
    return def;
  }

  int TypeDefinition(const AafTypeModel* type) {
    int def = NewDefinition(kKindClass[type->kind], type->auid, type->name);
    std::vector<std::string> names(type->names, type->names + (type->names ? type->count : 0));
    switch (type->kind) {
      case kAafInteger:
        Byte(def, aaf::TypeDefinitionInteger::Size, type->size);
        Byte(def, aaf::TypeDefinitionInteger::IsSigned, type->isSigned ? 1 : 0);
        break;
      case kAafEnumeration: {
        WeakRef(def, aaf::TypeDefinitionEnumeration::ElementType, type->ref);
        Data(def, aaf::TypeDefinitionEnumeration::ElementNames, AafWriter::Impl::Utf16Array(names));
        std::vector<uint8_t> values;
        for (int i = 0; i < type->count; ++i) AafWriter::Impl::PutU64(values, uint64_t(type->values.ints[i]));
        Data(def, aaf::TypeDefinitionEnumeration::ElementValues, values);
        break;
      }
      case kAafRecord:
        Data(def, aaf::TypeDefinitionRecord::MemberNames, AafWriter::Impl::Utf16Array(names));
        MemberTypes(def, type);
        break;
      case kAafFixedArray: {
        WeakRef(def, aaf::TypeDefinitionFixedArray::ElementType, type->ref);
        std::vector<uint8_t> count;
        AafWriter::Impl::PutU32(count, uint32_t(type->size));
        Data(def, aaf::TypeDefinitionFixedArray::ElementCount, count);
        break;
      }
      case kAafVariableArray:
        WeakRef(def, aaf::TypeDefinitionVariableArray::ElementType, type->ref);
        break;
      case kAafString:
        WeakRef(def, aaf::TypeDefinitionString::ElementType, type->ref);
        break;
      case kAafSet:
        WeakRef(def, aaf::TypeDefinitionSet::ElementType, type->ref);
        break;
      case kAafRename:
        WeakRef(def, aaf::TypeDefinitionRename::RenamedType, type->ref);
        break;
      case kAafExtendibleEnumeration: {
        Data(def, aaf::TypeDefinitionExtendibleEnumeration::ElementNames,
             AafWriter::Impl::Utf16Array(names));
        std::vector<uint8_t> values;
        for (int i = 0; i < type->count; ++i)
          AafWriter::Impl::PutAuid(values, AuidFromString(type->values.auids[i]));
        Data(def, aaf::TypeDefinitionExtendibleEnumeration::ElementValues, values);
        break;
      }
      case kAafStrongObjectReference:
        WeakRef(def, aaf::TypeDefinitionStrongObjectReference::ReferencedType, type->ref);
        break;
      case kAafWeakObjectReference: {
        WeakRef(def, aaf::TypeDefinitionWeakObjectReference::ReferencedType, type->ref);
        std::vector<uint8_t> path;
        for (int i = 0; i < type->count; ++i) AafWriter::Impl::PutAuid(path, AuidFromString(type->names[i]));
        Data(def, aaf::TypeDefinitionWeakObjectReference::TargetSet, path);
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
    AafWriter::Impl::PropRec& p = impl_.Prop(def, aaf::TypeDefinitionRecord::MemberTypes);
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
  if (!cls || usedClasses.count(cls) || ModelAuid(cls->auid) == aaf::Root::kClass.auid) return;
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
  for (AafClassId cls :
       {aaf::MetaDictionary::kClass, aaf::ClassDefinition::kClass, aaf::PropertyDefinition::kClass})
    UseClass(FindClassModel(cls.auid));
  for (const ObjRec& obj : objects) UseClass(obj.cls);
  // Describing classes bring in further types; the closure settles within
  // two passes over the tables.
  for (int pass = 0; pass < 4; ++pass) {
    std::set<const AafTypeModel*> types = usedTypes;
    for (const AafTypeModel* type : types) UseClass(FindClassModel(kKindClass[type->kind].auid));
  }

  MetaBuilder meta(*this);
  int dictionary = NewObj(FindClassModel(aaf::MetaDictionary::kClass.auid));
  for (const AafClassModel* cls : SortedByName(usedClasses))
    meta.Insert(dictionary, aaf::MetaDictionary::ClassDefinitions, meta.ClassDefinition(cls));
  for (const AafTypeModel* type : SortedByName(usedTypes))
    meta.Insert(dictionary, aaf::MetaDictionary::TypeDefinitions, meta.TypeDefinition(type));
  return dictionary;
}

}  // namespace velm
