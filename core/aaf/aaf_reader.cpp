#include "aaf/aaf_reader.h"

#include <algorithm>
#include <cstdio>

#include "aaf/model_ids.h"
#include "util/utf.h"

namespace velm {

namespace {

// Class chains longer than this are treated as broken (cycles in a file).
constexpr int kMaxClassChain = 32;

uint64_t ReadLE(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

template <typename Bytes>
uint16_t ReadU16(const Bytes& b, size_t at) { return uint16_t(ReadLE(&b[at], 2)); }
template <typename Bytes>
uint32_t ReadU32(const Bytes& b, size_t at) { return uint32_t(ReadLE(&b[at], 4)); }

// UTF-16LE units from begin up to the first zero unit or the last complete unit.
template <typename Bytes>
std::u16string Utf16Units(const Bytes& b, size_t begin) {
  std::u16string s;
  for (size_t i = begin; i + 1 < b.size(); i += 2) {
    char16_t u = char16_t(b[i] | (b[i + 1] << 8));
    if (u == 0) break;
    s.push_back(u);
  }
  return s;
}

}  // namespace

int AafReader::ChildOf(int parent, const std::u16string& name) const {
  return cfb.Child(parent, name);
}

std::u16string AafReader::RefName(const Prop& prop) { return Utf16Units(prop.data, 0); }

std::u16string AafReader::HexKey(uint32_t key) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "{%x}", key);
  std::u16string s;
  for (const char* c = buf; *c; ++c) s.push_back(char16_t(*c));
  return s;
}

bool AafReader::Open(const std::string& path, std::string& error) {
  if (!cfb.Open(path, error)) return false;
  objectCache.assign(kObjectCacheSlots, nullptr);
  refsCache.clear();
  refsCacheSize = 0;
  const Object root = Load(0);
  if (!root) {
    error = "not an AAF file (no root properties)";
    return false;
  }
  header = Ref(root, aaf::Root::Header);
  metaDictionary = Ref(root, aaf::Root::MetaDictionary);
  if (!header) {
    error = "not an AAF file (no header object)";
    return false;
  }
  for (const auto& cls : Model().classByAuid)
    if (cls.second->parent) classParents[cls.first] = AuidFromString(cls.second->parent);
  if (metaDictionary) ReadMetaDictionary();
  ReadDictionary();
  return true;
}

void AafReader::ReadMetaDictionary() {
  for (const Object& classDef : Refs(metaDictionary, aaf::MetaDictionary::ClassDefinitions)) {
    const Auid own = AuidValue(classDef, aaf::MetaDefinition::Identification);
    Auid parent{};
    // The static table wins over the file for classes it knows.
    if (WeakRefKey(classDef, aaf::ClassDefinition::ParentClass, parent) && parent != own)
      classParents.emplace(own, parent);
    for (const Object& propDef : Refs(classDef, aaf::ClassDefinition::Properties)) {
      const std::string name = String(propDef, aaf::MetaDefinition::Name);
      const uint16_t pid = uint16_t(UInt(propDef, aaf::PropertyDefinition::LocalIdentification, 0));
      // A dynamic id (bit 15 set) replaces what is there; a static one never
      // replaces an earlier entry, so a dynamic id always wins.
      if (pid & 0x8000)
        propertyPids[name] = pid;
      else
        propertyPids.emplace(name, pid);
    }
  }
  for (const Object& typeDef : Refs(metaDictionary, aaf::MetaDictionary::TypeDefinitions))
    typeNames[AuidValue(typeDef, aaf::MetaDefinition::Identification)] =
        String(typeDef, aaf::MetaDefinition::Name);
}

void AafReader::ReadDictionary() {
  const Object dictionary = Ref(header, aaf::Header::Dictionary);
  if (!dictionary) return;
  for (uint16_t pid = aaf::Dictionary::OperationDefinitions;
       pid <= aaf::Dictionary::TaggedValueDefinitions; ++pid)
    for (const Object& def : Refs(dictionary, pid))
      definitionNames[AuidValue(def, aaf::DefinitionObject::Identification)] =
          String(def, aaf::DefinitionObject::Name);
}

AafReader::Object AafReader::Load(int index) const {
  if (index < 0 || size_t(index) >= cfb.EntryCount()) return nullptr;
  Object& cached = objectCache[size_t(index) % kObjectCacheSlots];
  if (cached.Index() == index) return cached;

  const int stream = cfb.Child(index, std::string("properties"));
  if (stream < 0) return nullptr;
  auto obj = std::make_shared<AafObjectData>();
  std::vector<uint8_t>& bytes = obj->bytes;
  if (!cfb.ReadStream(stream, bytes)) return nullptr;
  if (bytes.size() < 4) return nullptr;
  const size_t count = ReadU16(bytes, 2);
  if (bytes.size() < 4 + 6 * count) return nullptr;

  obj->index = index;
  obj->classId = cfb.Clsid(index);
  auto& props = obj->props;
  props.reserve(count);
  size_t valueAt = 4 + 6 * count;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 4 + 6 * i;
    const uint16_t pid = ReadU16(bytes, at);
    const uint16_t form = ReadU16(bytes, at + 2);
    const size_t length = ReadU16(bytes, at + 4);
    if (valueAt + length > bytes.size()) break;  // keep what fits
    props.push_back({pid, AafProp{form, ByteView(bytes.data() + valueAt, length)}});
    valueAt += length;
  }
  // In id order; of a property stored twice the last value counts.
  std::stable_sort(props.begin(), props.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t kept = 0;
  for (size_t i = 0; i < props.size(); ++i) {
    if (i + 1 < props.size() && props[i + 1].first == props[i].first) continue;
    props[kept++] = props[i];
  }
  props.resize(kept);
  cached = Object(std::move(obj));
  return cached;
}

AafReader::Object AafReader::Ref(const Object& obj, uint16_t pid) const {
  const Prop* prop = Find(obj, pid);
  if (!prop || prop->storedForm != kFormStrongRef) return nullptr;
  const int child = ChildOf(obj->index, RefName(*prop));
  return child < 0 ? nullptr : Load(child);
}

std::vector<AafReader::Object> AafReader::Refs(const Object& obj, uint16_t pid) const {
  std::vector<Object> result;
  const std::vector<int32_t> elements = RefEntries(obj, pid);
  result.reserve(elements.size());
  for (int32_t element : elements)
    if (Object loaded = Load(element)) result.push_back(std::move(loaded));
  return result;
}

std::vector<int32_t> AafReader::RefEntries(const Object& obj, uint16_t pid) const {
  // A collection is read once while it stays cached: compositions used
  // several times are walked again, and each reading costs a stream read
  // and a name lookup per element.
  if (!obj) return {};
  const uint64_t cacheKey = (uint64_t(uint32_t(obj->index)) << 16) | pid;
  auto cached = refsCache.find(cacheKey);
  if (cached == refsCache.end()) {
    std::vector<int32_t> elements = ReadRefs(obj, pid);
    // Each collection counts a few entries' worth for its own bookkeeping.
    constexpr size_t kCollectionCost = 8;
    constexpr size_t kMaxRefsCacheSize = size_t{1} << 18;
    if (refsCacheSize + elements.size() + kCollectionCost > kMaxRefsCacheSize) {
      refsCache.clear();
      refsCacheSize = 0;
    }
    refsCacheSize += elements.size() + kCollectionCost;
    cached = refsCache.emplace(cacheKey, std::move(elements)).first;
  }
  return cached->second;
}

std::vector<int32_t> AafReader::ReadRefs(const Object& obj, uint16_t pid) const {
  std::vector<int32_t> result;
  const Prop* prop = Find(obj, pid);
  if (!prop) return result;
  const bool isSet = prop->storedForm == kFormStrongRefSet;
  if (!isSet && prop->storedForm != kFormStrongRefVector) return result;

  const std::u16string base = RefName(*prop);
  const int indexEntry = ChildOf(obj->index, base + u" index");
  if (indexEntry < 0) return result;
  std::vector<uint8_t> index;
  if (!cfb.ReadStream(indexEntry, index) || index.size() < 12) return result;
  const uint64_t count = ReadU32(index, 0);

  std::vector<uint32_t> keys;
  if (isSet) {
    if (index.size() < 15) return result;
    const size_t stride = size_t(index[14]) + 8;
    for (uint64_t i = 0; i < count; ++i) {
      const size_t at = 15 + size_t(i) * stride;
      if (at + stride > index.size()) break;
      keys.push_back(ReadU32(index, at));
    }
  } else {
    for (uint64_t i = 0; i < count; ++i) {
      const size_t at = 12 + 4 * size_t(i);
      if (at + 4 > index.size()) break;
      keys.push_back(ReadU32(index, at));
    }
  }

  result.reserve(keys.size());
  for (uint32_t key : keys) {
    const int child = ChildOf(obj->index, base + HexKey(key));
    if (child >= 0) result.push_back(child);
  }
  return result;
}

const AafReader::Prop* AafReader::Find(const Object& obj, uint16_t pid) const {
  if (!obj || pid == 0) return nullptr;
  const auto& props = obj->props;
  auto it = std::lower_bound(props.begin(), props.end(), pid,
                             [](const std::pair<uint16_t, Prop>& p, uint16_t id) { return p.first < id; });
  return it == props.end() || it->first != pid ? nullptr : &it->second;
}

uint64_t AafReader::UInt(const Object& obj, uint16_t pid, uint64_t def) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->data.empty() || p->data.size() > 8) return def;
  return ReadLE(p->data.data(), p->data.size());
}

int64_t AafReader::Int(const Object& obj, uint16_t pid, int64_t def) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->data.empty() || p->data.size() > 8) return def;
  const uint64_t v = ReadLE(p->data.data(), p->data.size());
  // Only 32-bit values are sign-extended; the other short widths are not.
  if (p->data.size() == 4) return int64_t(int32_t(uint32_t(v)));
  return int64_t(v);
}

bool AafReader::Bool(const Object& obj, uint16_t pid, bool def) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->data.empty()) return def;
  return p->data[0] != 0;
}

AafRational AafReader::Rational(const Object& obj, uint16_t pid) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->data.size() < 8) return AafRational{0, 1};
  return AafRational{int32_t(ReadU32(p->data, 0)), int32_t(ReadU32(p->data, 4))};
}

Auid AafReader::AuidValue(const Object& obj, uint16_t pid) const {
  Auid a{};
  const Prop* p = Find(obj, pid);
  if (p && p->data.size() >= a.size()) std::copy(p->data.begin(), p->data.begin() + a.size(), a.begin());
  return a;
}

MobId AafReader::MobIdValue(const Object& obj, uint16_t pid) const {
  MobId m{};
  const Prop* p = Find(obj, pid);
  if (p && p->data.size() >= m.size()) std::copy(p->data.begin(), p->data.begin() + m.size(), m.begin());
  return m;
}

std::string AafReader::String(const Object& obj, uint16_t pid) const {
  const Prop* p = Find(obj, pid);
  return p ? Utf16ToUtf8(Utf16Units(p->data, 0)) : std::string();
}

bool AafReader::WeakRefKey(const Object& obj, uint16_t pid, Auid& key) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->storedForm != kFormWeakRef || p->data.size() < 5 + key.size()) return false;
  std::copy(p->data.begin() + 5, p->data.begin() + 5 + long(key.size()), key.begin());
  return true;
}

bool AafReader::Indirect(const Object& obj, uint16_t pid, Auid& type,
                         std::vector<uint8_t>& bytes) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->data.size() < 17) return false;
  std::copy(p->data.begin() + 1, p->data.begin() + 17, type.begin());
  bytes.assign(p->data.begin() + 17, p->data.end());
  return true;
}

bool AafReader::IndirectNumber(const Object& obj, uint16_t pid, double& out) const {
  Auid type{};
  std::vector<uint8_t> v;
  if (!Indirect(obj, pid, type, v)) return false;
  if (type == aaf::types::Rational && v.size() >= 8) {
    const int32_t num = int32_t(ReadU32(v, 0));
    const int32_t den = int32_t(ReadU32(v, 4));
    out = den == 0 ? 0.0 : double(num) / double(den);
    return true;
  }
  const AafTypeModel* model = FindTypeModel(type);
  for (int hops = 0; model && model->kind == kAafRename && hops < kMaxClassChain; ++hops)
    model = model->ref ? FindTypeModel(AuidFromString(model->ref)) : nullptr;
  if (!model || model->kind != kAafInteger) return false;
  const size_t size = size_t(model->size);
  if (model->size < 1 || size > 8 || v.size() < size) return false;
  uint64_t raw = ReadLE(v.data(), size);
  if (model->isSigned) {
    if (size < 8 && (raw >> (8 * size - 1)) & 1) raw |= ~uint64_t(0) << (8 * size);
    out = double(int64_t(raw));
  } else {
    out = double(raw);
  }
  return true;
}

bool AafReader::IndirectString(const Object& obj, uint16_t pid, std::string& out) const {
  Auid type{};
  std::vector<uint8_t> v;
  if (!Indirect(obj, pid, type, v) || type != aaf::types::aafString) return false;
  out = Utf16ToUtf8(Utf16Units(v, 0));
  return true;
}

int AafReader::StreamEntry(const Object& obj, uint16_t pid) const {
  const Prop* p = Find(obj, pid);
  if (!p || p->storedForm != kFormDataStream || p->data.size() < 3) return -1;
  return cfb.Child(obj->index, Utf16Units(p->data, 1));
}

bool AafReader::StreamSize(const Object& obj, uint16_t pid, uint64_t& size) const {
  const int entry = StreamEntry(obj, pid);
  if (entry < 0) return false;
  size = cfb.StreamSize(entry);
  return true;
}

bool AafReader::IsA(const Auid& classAuid, const Auid& baseAuid) const {
  Auid current = classAuid;
  for (int i = 0; i < kMaxClassChain; ++i) {
    if (current == baseAuid) return true;
    auto it = classParents.find(current);
    if (it == classParents.end() || it->second == current) return false;
    current = it->second;
  }
  return false;
}

std::string AafReader::ClassName(const Object& obj) const {
  if (!obj) return std::string();
  Auid current = obj->classId;
  for (int i = 0; i < kMaxClassChain; ++i) {
    if (const AafClassModel* model = FindClassModel(current)) return model->name;
    auto it = classParents.find(current);
    if (it == classParents.end() || it->second == current) break;
    current = it->second;
  }
  return AuidToString(obj->classId);
}

uint16_t AafReader::PidByName(const std::string& name) const {
  auto it = propertyPids.find(name);
  return it == propertyPids.end() ? 0 : it->second;
}

std::string AafReader::DefinitionName(const Auid& auid) const {
  auto it = definitionNames.find(auid);
  return it == definitionNames.end() ? std::string() : it->second;
}

std::string AafReader::TypeName(const Auid& auid) const {
  auto it = typeNames.find(auid);
  if (it != typeNames.end()) return it->second;
  const AafTypeModel* model = FindTypeModel(auid);
  return model ? model->name : std::string();
}

}  // namespace velm
