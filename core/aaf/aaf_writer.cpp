#include "aaf/aaf_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "aaf/aaf_writer_impl.h"
#include "util/utf.h"

namespace velm {

namespace {

const char* const kTypeRational = "03010100-0000-0000-060e-2b3401040101";
const char* const kTypeInt32 = "01010700-0000-0000-060e-2b3401040101";
const char* const kTypeString = "01100200-0000-0000-060e-2b3401040101";
const char* const kTypeMobId = "01030200-0000-0000-060e-2b3401040101";
// The published model types an OperationGroup's parameters as a vector, but
// the reference implementation (and every application built on it) holds
// them as a set keyed by definition and stops at a stored vector; its
// interface reads the set only while the meta-dictionary keeps this type.
const char* const kTypeParameterVector = "05060a00-0000-0000-060e-2b3401040101";

[[noreturn]] void Die(const char* format, const char* a, const char* b = "") {
  std::fprintf(stderr, format, a, b);
  std::abort();
}

const AafTypeModel* TypeOf(const char* auid) { return FindTypeModelByText(auid); }

const AafTypeModel* SkipRenames(const AafTypeModel* type) {
  while (type && type->kind == kAafRename) type = TypeOf(type->ref);
  return type;
}

// Byte width of an integer-valued property: Renames and Enumerations lead
// to the underlying integer; anything else is stored in 8 bytes.
int IntegerWidth(const AafPropModel* def) {
  const AafTypeModel* type = SkipRenames(TypeOf(def->type));
  if (type && type->kind == kAafEnumeration) type = SkipRenames(TypeOf(type->ref));
  if (type && type->kind == kAafInteger) return type->size;
  return 8;
}

}  // namespace

void AafWriter::Impl::PutUtf16(std::vector<uint8_t>& out, const std::string& utf8) {
  for (char16_t unit : Utf8ToUtf16(utf8)) PutU16(out, unit);
  PutU16(out, 0);
}

uint64_t ValueStore::Add(const uint8_t* data, size_t size) {
  constexpr size_t kBlock = size_t{1} << kOffsetBits;
  if (size > kBlock / 4) {
    blocks_.emplace_back(data, data + size);
    return uint64_t(blocks_.size() - 1) << kOffsetBits;
  }
  if (open_ == SIZE_MAX || used_ + size > kBlock) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
    open_ = blocks_.size() - 1;
    used_ = 0;
  }
  std::vector<uint8_t>& block = blocks_[open_];
  block.insert(block.end(), data, data + size);
  const uint64_t address = (uint64_t(open_) << kOffsetBits) | used_;
  used_ += size;
  return address;
}

int AafWriter::Impl::NewObj(const AafClassModel* cls) {
  objects.emplace_back();
  objects.back().cls = cls;
  return static_cast<int>(objects.size()) - 1;
}

const AafPropModel* AafWriter::Impl::PropDef(const AafClassModel* cls,
                                             const std::string& name) const {
  for (; cls; cls = ParentClass(cls)) {
    for (int i = 0; i < cls->numProps; ++i)
      if (name == cls->props[i].name) return &cls->props[i];
    auto ext = extByClass.find(cls);
    if (ext != extByClass.end())
      for (const AafPropModel* row : ext->second)
        if (name == row->name) return row;
  }
  return nullptr;
}

AafWriter::Impl::PropRec& AafWriter::Impl::Prop(int obj, const std::string& name) {
  ObjRec& o = objects[static_cast<size_t>(obj)];
  const AafPropModel* def = PropDef(o.cls, name);
  if (!def || def->pid == 0) Die("AafWriter: class %s has no property %s\n", o.cls->name, name.c_str());
  for (uint32_t at = o.first; at != kNone; at = props[at].next)
    if (props[at].def == def) return props[at];
  const uint32_t index = static_cast<uint32_t>(props.size());
  props.emplace_back();
  props.back().def = def;
  if (o.last == kNone)
    o.first = index;
  else
    props[o.last].next = index;
  o.last = index;
  return props.back();
}

void AafWriter::Impl::SetData(PropRec& p, uint8_t form, const std::vector<uint8_t>& bytes) {
  const uint64_t address = values.Add(bytes.data(), bytes.size());
  p.form = form;
  p.size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
  p.low = static_cast<uint32_t>(address);
  p.high = static_cast<uint16_t>(address >> 32);
}

void AafWriter::Impl::AddMember(PropRec& p, uint8_t form, int element) {
  if (p.form != form) {  // a new collection
    p.form = form;
    p.size = 0;
    p.low = kNone;
  }
  memberNodes.push_back({element, p.low});
  p.low = static_cast<uint32_t>(memberNodes.size() - 1);
  ++p.size;
}

std::vector<int> AafWriter::Impl::MembersOf(const PropRec& p) const {
  std::vector<int> members(p.size);
  uint32_t at = p.low;
  for (size_t i = members.size(); i-- > 0; at = memberNodes[at].previous)
    members[i] = memberNodes[at].element;
  return members;
}

std::vector<const AafWriter::Impl::PropRec*> AafWriter::Impl::PropsOf(int obj) const {
  std::vector<const PropRec*> list;
  for (uint32_t at = objects[static_cast<size_t>(obj)].first; at != kNone; at = props[at].next)
    list.push_back(&props[at]);
  return list;
}

std::vector<AafWriter::Impl::WProp> AafWriter::Impl::CopyProps(int obj) const {
  std::vector<WProp> out;
  for (const PropRec* p : PropsOf(obj)) {
    WProp w;
    w.def = p->def;
    w.form = p->form;
    switch (p->form) {
      case kFormStrongRef:
        w.target = static_cast<int>(p->low);
        break;
      case kFormStrongRefVector:
      case kFormStrongRefSet:
        w.members = MembersOf(*p);
        break;
      case kFormDataStream: {
        const StreamSource& s = streams[p->low];
        w.sourcePath = s.path;
        w.sourceOffset = s.offset;
        w.sourceLength = s.length;
        w.sourcePrefix = s.prefix;
        break;
      }
      default:
        w.bytes.assign(DataOf(*p), DataOf(*p) + p->size);
        break;
    }
    out.push_back(std::move(w));
  }
  return out;
}

const AafPropModel* AafWriter::Impl::KeyDef(const AafClassModel* cls) {
  for (; cls; cls = ParentClass(cls))
    for (int i = 0; i < cls->numProps; ++i)
      if (cls->props[i].uniqueId) return &cls->props[i];
  return nullptr;
}

int AafWriter::Impl::KeySize(const AafPropModel* keyDef) {
  return keyDef && std::strcmp(keyDef->type, kTypeMobId) == 0 ? 32 : 16;
}

const AafClassModel* AafWriter::Impl::Declarer(const AafClassModel* cls,
                                               const AafPropModel* def) const {
  for (; cls; cls = ParentClass(cls)) {
    if (def >= cls->props && def < cls->props + cls->numProps) return cls;
    auto ext = extByClass.find(cls);
    if (ext != extByClass.end())
      for (const AafPropModel* row : ext->second)
        if (row == def) return cls;
  }
  return nullptr;
}

uint16_t AafWriter::Impl::PathTag(const AafTypeModel* weakType) {
  std::vector<uint16_t> path;
  for (int i = 0; i < weakType->count; ++i)
    path.push_back(Model().pidByProperty.at(ModelAuid(weakType->names[i])));
  for (size_t i = 0; i < refPaths.size(); ++i)
    if (refPaths[i] == path) return static_cast<uint16_t>(i);
  refPaths.push_back(std::move(path));
  return static_cast<uint16_t>(refPaths.size() - 1);
}

std::vector<uint8_t> AafWriter::Impl::WeakRefValue(const AafTypeModel* weakType, const Auid& key) {
  std::vector<uint8_t> value;
  PutU16(value, PathTag(weakType));
  const AafPropModel* keyDef = KeyDef(FindClassModelByText(weakType->ref));
  PutU16(value, keyDef ? keyDef->pid : 0);
  PutU8(value, KeySize(keyDef));
  PutAuid(value, key);
  return value;
}

void AafWriter::Impl::SetWeakRef(int obj, const std::string& name, const Auid& key) {
  PropRec& p = Prop(obj, name);
  const AafTypeModel* type = SkipRenames(TypeOf(p.def->type));
  if (!type || type->kind != kAafWeakObjectReference)
    Die("AafWriter: property %s of class %s is not a weak reference\n", name.c_str(),
        objects[static_cast<size_t>(obj)].cls->name);
  SetData(p, kFormWeakRef, WeakRefValue(type, key));
}

// ---------------------------------------------------------------------------

AafWriter::AafWriter() : impl_(std::make_unique<Impl>()) {}
AafWriter::~AafWriter() = default;

void AafWriter::DefineProperty(const std::string& className, const std::string& propertyName,
                               const std::string& propertyAuid, const std::string& typeAuid) {
  const AafClassModel* cls = FindClassModel(className);
  if (!cls || impl_->PropDef(cls, propertyName)) return;
  std::deque<std::string>& kept = impl_->keptStrings;
  kept.push_back(propertyName);
  const char* name = kept.back().c_str();
  kept.push_back(propertyAuid);
  const char* auid = kept.back().c_str();
  kept.push_back(typeAuid);
  const char* type = kept.back().c_str();
  impl_->extPropRows.push_back(AafPropModel{name, auid, impl_->nextExtPid, type, true, false});
  --impl_->nextExtPid;
  impl_->extByClass[cls].push_back(&impl_->extPropRows.back());
}

int AafWriter::Create(const std::string& className) {
  const AafClassModel* cls = FindClassModel(className);
  if (!cls) Die("AafWriter: unknown class %s\n", className.c_str());
  return impl_->NewObj(cls);
}

void AafWriter::SetInt(int obj, const std::string& name, int64_t value) {
  Impl::PropRec& p = impl_->Prop(obj, name);
  std::vector<uint8_t> bytes;
  const int width = IntegerWidth(p.def);
  for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
  impl_->SetData(p, kFormData, bytes);
}

void AafWriter::SetBool(int obj, const std::string& name, bool value) {
  impl_->SetData(impl_->Prop(obj, name), kFormData, {uint8_t(value ? 1 : 0)});
}

void AafWriter::SetString(int obj, const std::string& name, const std::string& utf8) {
  std::vector<uint8_t> bytes;
  Impl::PutUtf16(bytes, utf8);
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetRational(int obj, const std::string& name, AafRational value) {
  std::vector<uint8_t> bytes;
  Impl::PutU32(bytes, uint32_t(value.numerator));
  Impl::PutU32(bytes, uint32_t(value.denominator));
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetAuid(int obj, const std::string& name, const Auid& value) {
  impl_->SetData(impl_->Prop(obj, name), kFormData, std::vector<uint8_t>(value.begin(), value.end()));
}

void AafWriter::SetMobId(int obj, const std::string& name, const MobId& value) {
  impl_->SetData(impl_->Prop(obj, name), kFormData, std::vector<uint8_t>(value.begin(), value.end()));
}

void AafWriter::SetBytes(int obj, const std::string& name, std::vector<uint8_t> bytes) {
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetTimestamp(int obj, const std::string& name, int year, int month, int day,
                             int hour, int minute, int second) {
  std::vector<uint8_t> bytes;
  Impl::PutU16(bytes, uint16_t(year));
  for (int v : {month, day, hour, minute, second, 0}) Impl::PutU8(bytes, uint8_t(v));
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetProductVersion(int obj, const std::string& name, int major, int minor,
                                  int tertiary, int patchLevel, int type) {
  std::vector<uint8_t> bytes;
  for (int v : {major, minor, tertiary, patchLevel}) Impl::PutU16(bytes, uint16_t(v));
  Impl::PutU8(bytes, uint8_t(type));
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetVersion(int obj, const std::string& name, int major, int minor) {
  impl_->SetData(impl_->Prop(obj, name), kFormData, {uint8_t(major), uint8_t(minor)});
}

void AafWriter::SetIndirectRational(int obj, const std::string& name, AafRational value) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, AuidFromString(kTypeRational));
  Impl::PutU32(bytes, uint32_t(value.numerator));
  Impl::PutU32(bytes, uint32_t(value.denominator));
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetIndirectInt32(int obj, const std::string& name, int value) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, AuidFromString(kTypeInt32));
  Impl::PutU32(bytes, uint32_t(value));
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetIndirectString(int obj, const std::string& name, const std::string& utf8) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, AuidFromString(kTypeString));
  Impl::PutUtf16(bytes, utf8);
  impl_->SetData(impl_->Prop(obj, name), kFormData, bytes);
}

void AafWriter::SetRef(int obj, const std::string& name, int target) {
  Impl::PropRec& p = impl_->Prop(obj, name);
  p.form = kFormStrongRef;
  p.size = 0;
  p.low = static_cast<uint32_t>(target);
}

namespace {

// Whether a property's type is a collection of strong references stored in
// the given form (kFormStrongRefVector or kFormStrongRefSet).
bool StoredAs(const AafPropModel* def, uint16_t form) {
  const AafTypeModel* type = SkipRenames(TypeOf(def->type));
  if (!type) return false;
  const AafTypeModel* element = SkipRenames(TypeOf(type->ref));
  if (!element || element->kind != kAafStrongObjectReference) return false;
  const bool storedAsSet =
      type->kind == kAafSet || std::strcmp(type->auid, kTypeParameterVector) == 0;
  if (form == kFormStrongRefSet) return storedAsSet;
  return type->kind == kAafVariableArray && !storedAsSet;
}

}  // namespace

void AafWriter::Append(int obj, const std::string& name, int element) {
  Impl::PropRec& p = impl_->Prop(obj, name);
  if (!StoredAs(p.def, kFormStrongRefVector))
    Die("AafWriter: property %s of class %s is not a strong-reference vector\n", name.c_str(),
        impl_->objects[static_cast<size_t>(obj)].cls->name);
  impl_->AddMember(p, kFormStrongRefVector, element);
}

void AafWriter::Insert(int obj, const std::string& name, int element) {
  Impl::PropRec& p = impl_->Prop(obj, name);
  if (!StoredAs(p.def, kFormStrongRefSet))
    Die("AafWriter: property %s of class %s is not a strong-reference set\n", name.c_str(),
        impl_->objects[static_cast<size_t>(obj)].cls->name);
  if (p.form != kFormStrongRefSet) {  // the set exists even while empty
    p.form = kFormStrongRefSet;
    p.size = 0;
    p.low = Impl::kNone;
  }
  if (element >= 0) impl_->AddMember(p, kFormStrongRefSet, element);
}

void AafWriter::SetWeakRef(int obj, const std::string& name, const Auid& target) {
  impl_->SetWeakRef(obj, name, target);
}

void AafWriter::SetStream(int obj, const std::string& name, const std::string& path,
                          uint64_t offset, uint64_t length, std::vector<uint8_t> prefix) {
  Impl::PropRec& p = impl_->Prop(obj, name);
  p.form = kFormDataStream;
  p.size = 0;
  p.low = static_cast<uint32_t>(impl_->streams.size());
  impl_->streams.push_back({path, offset, length, std::move(prefix)});
}

}  // namespace velm
