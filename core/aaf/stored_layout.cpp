// Lays an AAF object graph out as structured storage: one storage per
// object, a "properties" stream per object, index streams for collections
// and the root's table of weak-reference paths.
#include "aaf/stored_layout.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "aaf/aaf_writer_impl.h"
#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "cfb/cfb_stream_writer.h"

namespace velm {

namespace {

// Storage and stream names are ASCII (property names and hex digits).
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void PutName(std::vector<uint8_t>& out, const std::string& ascii) {
  for (char c : ascii) AafWriter::Impl::PutU16(out, uint8_t(c));
  AafWriter::Impl::PutU16(out, 0);
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

// The key property a set index names. The reference implementation, and
// every application built on it, records DefinitionObject's Identification
// for parameter sets although their key is Parameter::Definition; the key
// values are the definitions' AUIDs either way.
uint16_t IndexKeyPid(const AafPropModel* keyDef) {
  if (!keyDef) return 0;
  return keyDef->pid == aaf::Parameter::Definition ? aaf::DefinitionObject::Identification
                                                   : keyDef->pid;
}

}  // namespace

std::string Mangle(const std::string& name, uint16_t pid, int limit) {
  const std::string hex = Hex(pid);
  const int room = limit - static_cast<int>(hex.size()) - 2;
  std::string base = name;
  if (static_cast<int>(name.size()) > room) {
    const int half = room / 2;
    base = name.substr(0, half) + "-" + name.substr(name.size() - (room - half - 1));
  }
  return base + "-" + hex;
}

bool AafWriter::Impl::KeyOf(int obj, std::vector<uint8_t>& key, uint16_t& keyPid,
                            int& keySize) const {
  const AafPropModel* keyDef = KeyDef(objects[obj].cls);
  if (!keyDef) return false;
  keyPid = keyDef->pid;
  keySize = KeySize(keyDef);
  for (const PropRec* p : PropsOf(obj)) {
    if (p->def->pid != keyPid) continue;
    if (p->form != kFormData || p->size != static_cast<uint32_t>(keySize)) return false;
    key.assign(DataOf(*p), DataOf(*p) + p->size);
    return true;
  }
  return false;
}

bool AafWriter::Impl::WriteObject(CfbSink& cfb, int obj, int storage, std::string& error) const {
  const ObjRec& o = objects[static_cast<size_t>(obj)];
  std::vector<const PropRec*> props = PropsOf(obj);
  std::stable_sort(props.begin(), props.end(),
                   [](const PropRec* a, const PropRec* b) { return a->def->pid < b->def->pid; });

  std::vector<uint8_t> entries, values;
  for (const PropRec* p : props) {
    const AafPropModel* def = p->def;
    std::vector<uint8_t> value;
    switch (p->form) {
      case kFormStrongRef: {
        const std::string name = Mangle(def->name, def->pid, 32);
        PutName(value, name);
        const int targetObj = static_cast<int>(p->low);
        const ObjRec& target = objects[p->low];
        int sub = cfb.AddStorage(storage, Widen(name), ModelAuid(target.cls->auid));
        if (!WriteObject(cfb, targetObj, sub, error)) return false;
        break;
      }
      case kFormStrongRefVector:
      case kFormStrongRefSet: {
        const bool isSet = p->form == kFormStrongRefSet;
        const std::string base = Mangle(def->name, def->pid, 22);
        PutName(value, base);
        const std::vector<int> members = MembersOf(*p);
        std::vector<uint8_t> index;
        const uint32_t n = static_cast<uint32_t>(members.size());
        PutU32(index, n);
        PutU32(index, n);
        PutU32(index, 0xFFFFFFFFu);
        if (isSet) {
          const AafClassModel* keyClass = nullptr;
          if (!members.empty()) {
            keyClass = objects[static_cast<size_t>(members[0])].cls;
          } else {
            const AafTypeModel* setType = FindTypeModelByText(def->type);
            const AafTypeModel* elemType =
                setType && setType->ref ? FindTypeModelByText(setType->ref) : nullptr;
            if (elemType && elemType->ref) keyClass = FindClassModelByText(elemType->ref);
          }
          const AafPropModel* keyDef = KeyDef(keyClass);
          PutU16(index, IndexKeyPid(keyDef));
          PutU8(index, KeySize(keyDef));
        }
        std::set<std::vector<uint8_t>> keys;
        for (uint32_t i = 0; i < n; ++i) {
          const int element = members[i];
          PutU32(index, i);
          if (isSet) {
            std::vector<uint8_t> key;
            uint16_t keyPid = 0;
            int keySize = 0;
            if (!KeyOf(element, key, keyPid, keySize)) {
              error = std::string("set element of ") + def->name + " has no unique id";
              return false;
            }
            if (!keys.insert(key).second) {
              error = std::string("two elements of the set ") + def->name + " have the same key";
              return false;
            }
            PutU32(index, 1);
            index.insert(index.end(), key.begin(), key.end());
          }
          int sub = cfb.AddStorage(storage, Widen(base + "{" + Hex(i) + "}"),
                                   ModelAuid(objects[static_cast<size_t>(element)].cls->auid));
          if (!WriteObject(cfb, element, sub, error)) return false;
        }
        cfb.AddStream(storage, Widen(base + " index"), std::move(index));
        break;
      }
      case kFormWeakRefVector: {
        const std::string base = Mangle(def->name, def->pid, 32);
        PutName(value, base);
        cfb.AddStream(storage, Widen(base + " index"),
                      std::vector<uint8_t>(DataOf(*p), DataOf(*p) + p->size));
        break;
      }
      case kFormDataStream: {
        const std::string name = Mangle(def->name, def->pid, 32);
        value.push_back(0x55);
        PutName(value, name);
        const StreamSource& source = streams[p->low];
        cfb.AddFileStream(storage, Widen(name), source.path, source.offset, source.length,
                          source.prefix);
        break;
      }
      default:
        value.assign(DataOf(*p), DataOf(*p) + p->size);
        break;
    }
    // The entry's length field is 16 bits; a longer value cannot be stored.
    if (value.size() > 0xFFFF) {
      const AafClassModel* declarer = Declarer(o.cls, def);
      error = std::string("AAF property value too large: ") +
              (declarer ? declarer->name : o.cls->name) + "::" + def->name;
      return false;
    }
    PutU16(entries, def->pid);
    PutU16(entries, p->form);
    PutU16(entries, value.size());
    values.insert(values.end(), value.begin(), value.end());
  }

  std::vector<uint8_t> stream{0x4C, 0x20};
  PutU16(stream, props.size());
  stream.insert(stream.end(), entries.begin(), entries.end());
  stream.insert(stream.end(), values.begin(), values.end());
  cfb.AddStream(storage, u"properties", std::move(stream));
  cfb.EndStorage(storage);
  return true;
}

bool AafWriter::Impl::Layout(CfbSink& cfb, int header, std::string& error) {
  const int metaDictionary = BuildMetaDictionary();
  cfb.SetHeaderClsid(aaf::kAafFileClsid);
  cfb.SetRootClsid(aaf::Root::kClass.auid);

  const std::string metaName = Mangle("MetaDictionary", aaf::Root::MetaDictionary, 32);
  const std::string headerName = Mangle("Header", aaf::Root::Header, 32);
  int storage = cfb.AddStorage(0, Widen(metaName), AuidFromString(objects[metaDictionary].cls->auid));
  if (!WriteObject(cfb, metaDictionary, storage, error)) return false;
  storage = cfb.AddStorage(0, Widen(headerName), AuidFromString(objects[header].cls->auid));
  if (!WriteObject(cfb, header, storage, error)) return false;

  std::vector<uint8_t> rootProps{0x4C, 0x20};
  PutU16(rootProps, 2);
  PutU16(rootProps, aaf::Root::MetaDictionary);
  PutU16(rootProps, kFormStrongRef);
  PutU16(rootProps, (metaName.size() + 1) * 2);
  PutU16(rootProps, aaf::Root::Header);
  PutU16(rootProps, kFormStrongRef);
  PutU16(rootProps, (headerName.size() + 1) * 2);
  PutName(rootProps, metaName);
  PutName(rootProps, headerName);
  cfb.AddStream(0, u"properties", std::move(rootProps));

  std::vector<uint8_t> paths{0x4C};
  PutU16(paths, refPaths.size());
  size_t total = 0;
  for (const auto& path : refPaths) total += path.size() + 1;
  PutU32(paths, total);
  for (const auto& path : refPaths) {
    for (uint16_t pid : path) PutU16(paths, pid);
    PutU16(paths, 0);
  }
  cfb.AddStream(0, u"referenced properties", std::move(paths));
  return true;
}

// The file is written while it is laid out; a layout that fails removes it.
bool AafWriter::Write(const std::string& path, int header, std::string& error) {
  CfbStreamWriter cfb;
  cfb.progress = progress;
  if (!cfb.Open(path, error)) return false;
  if (!impl_->Layout(cfb, header, error)) {
    cfb.Abandon();
    return false;
  }
  return cfb.Finish(error);
}

}  // namespace velm
