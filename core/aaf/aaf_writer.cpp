/*
 * Builds the object graph in shared pools: objects, property records, collection nodes, stream
 * sources and value bytes refer to one another by index or address. A setter first goes through
 * Prop, which finds or makes the record and aborts if the class lacks the property. It then
 * encodes the value little-endian for SetData, or puts a handle, node or stream index straight
 * into the record. The record's form decides how those fields are read back by MembersOf and
 * CopyProps. Setting a property again redirects its record, while the old bytes stay in their
 * pool. DefineProperty has to run before its id can be used.
 */
#include "aaf/aaf_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aaf/aaf_writer_impl.h"
#include "aaf/model_tables.h"
#include "util/utf.h"

namespace velm {

namespace {

// The format holds one or two %s. With one, the surplus b is still passed and fprintf ignores it.
[[noreturn]] void Die(const char* format, const char* a, const char* b = "") {
  std::fprintf(stderr, format, a, b);
  std::abort();
}

// "Class::Property (0xNNNN)" for a message: the model's name of a local
// identification, else only the number.
std::string PropertyLabel(uint16_t pid) {
  // "0x" and four digits take 6 characters plus the terminator, and a uint16_t never needs more
  // digits.
  char number[8];
  std::snprintf(number, sizeof number, "0x%04X", pid);
  for (const AafClassModel& cls : kAafClasses)
    for (int i = 0; i < cls.numProps; ++i)
      if (pid != 0 && cls.props[i].pid == pid)
        return std::string(cls.name) + "::" + cls.props[i].name + " (" + number + ")";
  // Reached for id 0 and for ids outside the static tables, such as those DefineProperty hands
  // out.
  return number;
}

const AafTypeModel* TypeOf(const char* auid) { return FindTypeModelByText(auid); }

// Gives null if a reference on the way does not resolve, so callers test the result before reading
// its kind.
const AafTypeModel* SkipRenames(const AafTypeModel* type) {
  while (type && type->kind == kAafRename) type = TypeOf(type->ref);
  return type;
}

// Byte width of an integer-valued property: Renames and Enumerations lead
// to the underlying integer; anything else is stored in 8 bytes.
int IntegerWidth(const AafPropModel* def) {
  // Renames can stand on both sides of an enumeration, hence the second skip: Rename to
  // Enumeration to Rename to a 2-byte Integer gives 2.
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

// Returns the block index shifted left by 20 bits, combined with the offset: offset 5 in block 2
// is 0x200005. A value never spans two blocks, so the pointer from At covers all of it.
uint64_t ValueStore::Add(const uint8_t* data, size_t size) {
  constexpr size_t kBlock = size_t{1} << kOffsetBits;
  // Above 262144 bytes the value fills a new block from offset 0. open_ and used_ stay as they
  // are, so later small values go on filling the earlier block.
  if (size > kBlock / 4) {
    blocks_.emplace_back(data, data + size);
    return uint64_t(blocks_.size() - 1) << kOffsetBits;
  }
  if (open_ == SIZE_MAX || used_ + size > kBlock) {
    blocks_.emplace_back();
    // The full reservation keeps later inserts from reallocating the block, so pointers already
    // obtained from At stay valid.
    blocks_.back().reserve(kBlock);
    open_ = blocks_.size() - 1;
    used_ = 0;
  }
  std::vector<uint8_t>& block = blocks_[open_];
  block.insert(block.end(), data, data + size);
  // Taken before used_ moves on, since the address names the start of the value.
  const uint64_t address = (uint64_t(open_) << kOffsetBits) | used_;
  used_ += size;
  return address;
}

// The handle is the index in objects, so objects must not be removed or reordered once handles are
// out.
int AafWriter::Impl::NewObj(const AafClassModel* cls) {
  objects.emplace_back();
  objects.back().cls = cls;
  return static_cast<int>(objects.size()) - 1;
}

// The nearest class wins, and on one class the model's rows come before those added at run time.
// Because the walk goes upwards, a property added to a class is also found on its descendants.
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

const AafPropModel* AafWriter::Impl::PropDef(const AafClassModel* cls, uint16_t pid) const {
  // Keeps the id 0 that DefineProperty returns for an unknown class from matching a row that
  // itself holds 0.
  if (pid == 0) return nullptr;
  for (; cls; cls = ParentClass(cls)) {
    for (int i = 0; i < cls->numProps; ++i)
      if (cls->props[i].pid == pid) return &cls->props[i];
    auto ext = extByClass.find(cls);
    if (ext != extByClass.end())
      for (const AafPropModel* row : ext->second)
        if (row->pid == pid) return row;
  }
  return nullptr;
}

// The returned reference stays valid while more properties are made, because props is a deque that
// grows only at its end.
AafWriter::Impl::PropRec& AafWriter::Impl::Prop(int obj, AafPropertyId prop) {
  ObjRec& o = objects[static_cast<size_t>(obj)];
  const AafPropModel* def = PropDef(o.cls, prop.pid);
  if (!def)
    Die("AafWriter: class %s has no property %s\n", o.cls->name, PropertyLabel(prop.pid).c_str());
  // Records are matched by model row. A property set twice keeps its one record and its place in
  // the object's order.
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

// Appends the bytes and points the record at them; a value set earlier is not reclaimed.
void AafWriter::Impl::SetData(PropRec& p, uint8_t form, const std::vector<uint8_t>& bytes) {
  const uint64_t address = values.Add(bytes.data(), bytes.size());
  p.form = form;
  // The record keeps 32 bits of size, so a larger count saturates instead of wrapping.
  p.size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
  // The address is split into 32 and 16 bits to keep the record small. Block 4098, offset 5 is
  // 0x100200005, stored as low 0x00200005 and high 1.
  p.low = static_cast<uint32_t>(address);
  p.high = static_cast<uint16_t>(address >> 32);
}

// Each node points back to the one added before it, so adding needs only the record. With an empty
// pool, adding objects 7 and 9 makes nodes {7, kNone} and {9, 0}, and leaves low at 1 and size at
// 2.
void AafWriter::Impl::AddMember(PropRec& p, uint8_t form, int element) {
  // A fresh record starts as plain data, where low is no node index; it has to become kNone before
  // the first node links to it.
  if (p.form != form) {  // a new collection
    p.form = form;
    p.size = 0;
    p.low = kNone;
  }
  memberNodes.push_back({element, p.low});
  p.low = static_cast<uint32_t>(memberNodes.size() - 1);
  ++p.size;
}

// The chain runs from last to first, so the result is filled from its end: 9 goes to index 1, then
// 7 to index 0. The walk is bounded by size, which must therefore equal the number of linked
// nodes.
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
      // Plain data and weak references both come from SetData, so here low and high form an
      // address and size counts bytes.
      default:
        w.bytes.assign(DataOf(*p), DataOf(*p) + p->size);
        break;
    }
    out.push_back(std::move(w));
  }
  return out;
}

// Looks only at the model's own rows, nearest class first; rows added at run time are not
// considered.
const AafPropModel* AafWriter::Impl::KeyDef(const AafClassModel* cls) {
  for (; cls; cls = ParentClass(cls))
    for (int i = 0; i < cls->numProps; ++i)
      if (cls->props[i].uniqueId) return &cls->props[i];
  return nullptr;
}

int AafWriter::Impl::KeySize(const AafPropModel* keyDef) {
  return keyDef && ModelAuid(keyDef->type) == aaf::types::MobIDType ? 32 : 16;
}

// Rows are compared by address, so def must be the pointer held by a record or returned by
// PropDef, not a copy.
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

// Types with equal paths share a tag: the first distinct path gets 0, the next 1. Tags are
// embedded in stored values, so refPaths may only grow at its end.
uint16_t AafWriter::Impl::PathTag(const AafTypeModel* weakType) {
  std::vector<uint16_t> path;
  for (int i = 0; i < weakType->count; ++i)
    path.push_back(Model().pidByProperty.at(ModelAuid(weakType->names[i])));
  for (size_t i = 0; i < refPaths.size(); ++i)
    if (refPaths[i] == path) return static_cast<uint16_t>(i);
  refPaths.push_back(std::move(path));
  return static_cast<uint16_t>(refPaths.size() - 1);
}

// The value takes 21 bytes. With tag 1, key pid 0x0102 and key size 16 it begins 01 00 02 01 10,
// followed by the key.
std::vector<uint8_t> AafWriter::Impl::WeakRefValue(const AafTypeModel* weakType, const Auid& key) {
  std::vector<uint8_t> value;
  PutU16(value, PathTag(weakType));
  const AafPropModel* keyDef = KeyDef(FindClassModelByText(weakType->ref));
  PutU16(value, keyDef ? keyDef->pid : 0);
  PutU8(value, KeySize(keyDef));
  PutAuid(value, key);
  return value;
}

void AafWriter::Impl::SetWeakRef(int obj, AafPropertyId prop, const Auid& key) {
  PropRec& p = Prop(obj, prop);
  // WeakRefValue reads the type's path and its target class, which only a weak-reference type
  // supplies, so the kind is checked first.
  const AafTypeModel* type = SkipRenames(TypeOf(p.def->type));
  if (!type || type->kind != kAafWeakObjectReference)
    Die("AafWriter: property %s of class %s is not a weak reference\n", p.def->name,
        objects[static_cast<size_t>(obj)].cls->name);
  SetData(p, kFormWeakRef, WeakRefValue(type, key));
}

// ---------------------------------------------------------------------------

AafWriter::AafWriter() : impl_(std::make_unique<Impl>()) {}
AafWriter::~AafWriter() = default;

AafPropertyId AafWriter::DefineProperty(const std::string& className,
                                        const std::string& propertyName,
                                        const std::string& propertyAuid, const Auid& type) {
  const AafClassModel* cls = FindClassModel(className);
  if (!cls) return AafPropertyId{0};
  // An existing name wins, inherited ones included; the AUID and type passed in are then ignored.
  if (const AafPropModel* known = impl_->PropDef(cls, propertyName))
    return AafPropertyId{known->pid};
  // The new row holds bare char pointers into these strings. A deque never moves its elements, so
  // even short texts stored inside the string object keep their address.
  std::deque<std::string>& kept = impl_->keptStrings;
  kept.push_back(propertyName);
  const char* name = kept.back().c_str();
  kept.push_back(propertyAuid);
  const char* auid = kept.back().c_str();
  kept.push_back(AuidToString(type));
  const char* typeText = kept.back().c_str();
  // The id is copied before the counter drops: the first property gets 0xFFFF, the second 0xFFFE.
  const AafPropertyId defined{impl_->nextExtPid};
  impl_->extPropRows.push_back(AafPropModel{name, auid, defined.pid, typeText, true, false});
  --impl_->nextExtPid;
  impl_->extByClass[cls].push_back(&impl_->extPropRows.back());
  return defined;
}

// An unknown class aborts here, whereas DefineProperty reports it by returning id 0.
int AafWriter::Create(AafClassId id) {
  const AafClassModel* cls = FindClassModel(id.auid);
  if (!cls) Die("AafWriter: unknown class %s\n", AuidToString(id.auid).c_str());
  return impl_->NewObj(cls);
}

void AafWriter::SetInt(int obj, AafPropertyId prop, int64_t value) {
  Impl::PropRec& p = impl_->Prop(obj, prop);
  std::vector<uint8_t> bytes;
  const int width = IntegerWidth(p.def);
  // The unsigned conversion gives two's complement, lowest byte first: -2 in width 2 becomes FE
  // FF. Bytes beyond the width are dropped without a message.
  for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
  impl_->SetData(p, kFormData, bytes);
}

void AafWriter::SetBool(int obj, AafPropertyId prop, bool value) {
  impl_->SetData(impl_->Prop(obj, prop), kFormData, {uint8_t(value ? 1 : 0)});
}

void AafWriter::SetString(int obj, AafPropertyId prop, const std::string& utf8) {
  std::vector<uint8_t> bytes;
  Impl::PutUtf16(bytes, utf8);
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

void AafWriter::SetRational(int obj, AafPropertyId prop, AafRational value) {
  std::vector<uint8_t> bytes;
  Impl::PutU32(bytes, uint32_t(value.numerator));
  Impl::PutU32(bytes, uint32_t(value.denominator));
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

void AafWriter::SetAuid(int obj, AafPropertyId prop, const Auid& value) {
  impl_->SetData(impl_->Prop(obj, prop), kFormData,
                 std::vector<uint8_t>(value.begin(), value.end()));
}

void AafWriter::SetMobId(int obj, AafPropertyId prop, const MobId& value) {
  impl_->SetData(impl_->Prop(obj, prop), kFormData,
                 std::vector<uint8_t>(value.begin(), value.end()));
}

// The bytes are stored as given, with no comparison to the property's type, so the caller must
// supply the exact stored layout.
void AafWriter::SetBytes(int obj, AafPropertyId prop, std::vector<uint8_t> bytes) {
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

// Eight bytes: a 16-bit year, five single bytes and a fixed closing 0. The year 2024 is stored as
// E8 07.
void AafWriter::SetTimestamp(int obj, AafPropertyId prop, int year, int month, int day, int hour,
                             int minute, int second) {
  std::vector<uint8_t> bytes;
  Impl::PutU16(bytes, uint16_t(year));
  for (int v : {month, day, hour, minute, second, 0}) Impl::PutU8(bytes, uint8_t(v));
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

void AafWriter::SetProductVersion(int obj, AafPropertyId prop, int major, int minor, int tertiary,
                                  int patchLevel, int type) {
  std::vector<uint8_t> bytes;
  for (int v : {major, minor, tertiary, patchLevel}) Impl::PutU16(bytes, uint16_t(v));
  Impl::PutU8(bytes, uint8_t(type));
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

void AafWriter::SetVersion(int obj, AafPropertyId prop, int major, int minor) {
  impl_->SetData(impl_->Prop(obj, prop), kFormData, {uint8_t(major), uint8_t(minor)});
}

// An indirect value carries its own type ahead of its data: one lead byte, the 16-byte type AUID,
// then here two 32-bit numbers, 25 bytes in all.
void AafWriter::SetIndirectRational(int obj, AafPropertyId prop, AafRational value) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, aaf::types::Rational);
  Impl::PutU32(bytes, uint32_t(value.numerator));
  Impl::PutU32(bytes, uint32_t(value.denominator));
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

void AafWriter::SetIndirectInt32(int obj, AafPropertyId prop, int value) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, aaf::types::aafInt32);
  Impl::PutU32(bytes, uint32_t(value));
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

// The terminator belongs to the value, so an empty text still takes 19 bytes.
void AafWriter::SetIndirectString(int obj, AafPropertyId prop, const std::string& utf8) {
  std::vector<uint8_t> bytes{0x4C};
  Impl::PutAuid(bytes, aaf::types::aafString);
  Impl::PutUtf16(bytes, utf8);
  impl_->SetData(impl_->Prop(obj, prop), kFormData, bytes);
}

// Stores the handle itself rather than a value address, so target must come from Create on this
// writer. A second call replaces the target.
void AafWriter::SetRef(int obj, AafPropertyId prop, int target) {
  Impl::PropRec& p = impl_->Prop(obj, prop);
  p.form = kFormStrongRef;
  p.size = 0;
  p.low = static_cast<uint32_t>(target);
}

namespace {

// Whether a property's type is a collection of strong references stored in
// the given form (kFormStrongRefVector or kFormStrongRefSet).
bool StoredAs(const AafPropModel* def, uint16_t form) {
  // For a collection, ref leads to the element type; both levels may be hidden behind Renames.
  const AafTypeModel* type = SkipRenames(TypeOf(def->type));
  if (!type) return false;
  const AafTypeModel* element = SkipRenames(TypeOf(type->ref));
  if (!element || element->kind != kAafStrongObjectReference) return false;
  // The published model types an OperationGroup's parameters as a vector, but
  // the reference implementation (and every application built on it) holds
  // them as a set keyed by definition and stops at a stored vector; its
  // interface reads the set only while the meta-dictionary keeps this type.
  const bool storedAsSet =
      type->kind == kAafSet ||
      ModelAuid(type->auid) == aaf::types::kAAFTypeID_ParameterStrongReferenceVector;
  // A forms request other than the set is taken as the vector. The parameter type is a variable
  // array, yet it answers true for the set and false for the vector.
  if (form == kFormStrongRefSet) return storedAsSet;
  return type->kind == kAafVariableArray && !storedAsSet;
}

}  // namespace

// Members keep the order of the calls, and appending the same object twice lists it twice.
void AafWriter::Append(int obj, AafPropertyId prop, int element) {
  Impl::PropRec& p = impl_->Prop(obj, prop);
  if (!StoredAs(p.def, kFormStrongRefVector))
    Die("AafWriter: property %s of class %s is not a strong-reference vector\n", p.def->name,
        impl_->objects[static_cast<size_t>(obj)].cls->name);
  impl_->AddMember(p, kFormStrongRefVector, element);
}

void AafWriter::Insert(int obj, AafPropertyId prop, int element) {
  Impl::PropRec& p = impl_->Prop(obj, prop);
  if (!StoredAs(p.def, kFormStrongRefSet))
    Die("AafWriter: property %s of class %s is not a strong-reference set\n", p.def->name,
        impl_->objects[static_cast<size_t>(obj)].cls->name);
  // AddMember would do the same reset, but it is not reached for a negative element, which must
  // still leave an empty set behind.
  if (p.form != kFormStrongRefSet) {  // the set exists even while empty
    p.form = kFormStrongRefSet;
    p.size = 0;
    p.low = Impl::kNone;
  }
  if (element >= 0) impl_->AddMember(p, kFormStrongRefSet, element);
}

void AafWriter::SetWeakRef(int obj, AafPropertyId prop, const Auid& target) {
  impl_->SetWeakRef(obj, prop, target);
}

// Only the description of the source is recorded, and the file is not opened here. The index is
// read before the push, so it names the new entry.
void AafWriter::SetStream(int obj, AafPropertyId prop, const std::string& path, uint64_t offset,
                          uint64_t length, std::vector<uint8_t> prefix) {
  Impl::PropRec& p = impl_->Prop(obj, prop);
  p.form = kFormDataStream;
  p.size = 0;
  p.low = static_cast<uint32_t>(impl_->streams.size());
  impl_->streams.push_back({path, offset, length, std::move(prefix)});
}

}  // namespace velm
