// The object graph behind AafWriter, shared by the builder, the
// meta-dictionary emitter and the stored layout. Not for the export code.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/model.h"
#include "aaf/stored_forms.h"

namespace velm {

class CfbSink;

// Property values, one after the other in blocks of 1 MiB (a value larger
// than a quarter block gets a block of its own): no allocation per value and
// no copy of everything when the store grows. A value is named by its block
// and its offset in the block.
class ValueStore {
 public:
  uint64_t Add(const uint8_t* data, size_t size);
  const uint8_t* At(uint64_t address) const {
    return blocks_[address >> kOffsetBits].data() + (address & kOffsetMask);
  }

 private:
  static constexpr int kOffsetBits = 20;
  static constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
  std::vector<std::vector<uint8_t>> blocks_;
  size_t used_ = 0;  // bytes used in the last normal block
  size_t open_ = SIZE_MAX;  // index of the block being filled
};

struct AafWriter::Impl {
  // One property of one object, 24 bytes, all of them in one deque: what
  // kind of value it holds decides what the fields mean.
  struct PropRec {
    const AafPropModel* def = nullptr;
    uint32_t next = kNone;  // the object's next property, in the order they were first set
    uint32_t size = 0;      // data: bytes; collections: members
    uint32_t low = 0;       // data: address (low half); strong reference: target;
                            // collections: last member node; stream: index in streams
    uint16_t high = 0;      // data: address (high bits)
    uint8_t form = kFormData;
  };
  struct ObjRec {
    const AafClassModel* cls = nullptr;
    uint32_t first = kNone, last = kNone;  // its properties
  };
  struct MemberNode {  // collection members, linked from the last added
    int element;
    uint32_t previous;
  };
  struct StreamSource {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::vector<uint8_t> prefix;  // written before the file's bytes
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // A copy of one property as plain values, for tests and messages.
  struct WProp {
    const AafPropModel* def = nullptr;
    uint16_t form = kFormData;
    std::vector<uint8_t> bytes;
    int target = -1;
    std::vector<int> members;
    std::string sourcePath;
    uint64_t sourceOffset = 0;
    uint64_t sourceLength = 0;
    std::vector<uint8_t> sourcePrefix;
  };

  std::deque<ObjRec> objects;
  std::deque<PropRec> props;
  std::deque<MemberNode> memberNodes;
  std::vector<StreamSource> streams;
  ValueStore values;
  std::vector<std::vector<uint16_t>> refPaths;  // weak-reference target paths as pids
  std::deque<AafPropModel> extPropRows;         // deque: rows keep their addresses
  std::deque<std::string> keptStrings;
  std::map<const AafClassModel*, std::vector<const AafPropModel*>> extByClass;
  uint16_t nextExtPid = 0xFFFF;
  std::set<const AafClassModel*> usedClasses;
  std::set<const AafTypeModel*> usedTypes;

  // --- builder (aaf_writer.cpp) ---
  int NewObj(const AafClassModel* cls);
  // The row named name on cls, its extension rows or its ancestors; null if none.
  const AafPropModel* PropDef(const AafClassModel* cls, const std::string& name) const;
  // The same by local identification; null for 0.
  const AafPropModel* PropDef(const AafClassModel* cls, uint16_t pid) const;
  // The record of a property the object's class has, made on first use;
  // aborts otherwise.
  PropRec& Prop(int obj, AafPropertyId prop);
  void SetData(PropRec& p, uint8_t form, const std::vector<uint8_t>& bytes);
  void AddMember(PropRec& p, uint8_t form, int element);
  const uint8_t* DataOf(const PropRec& p) const { return values.At(p.low | uint64_t{p.high} << 32); }
  std::vector<int> MembersOf(const PropRec& p) const;  // in the order added
  std::vector<const PropRec*> PropsOf(int obj) const;  // in the order first set
  std::vector<WProp> CopyProps(int obj) const;
  // Sets a weak reference through the property's own type.
  void SetWeakRef(int obj, AafPropertyId prop, const Auid& key);
  // Tag, key pid, key size and key: the stored weak-reference value.
  std::vector<uint8_t> WeakRefValue(const AafTypeModel* weakType, const Auid& key);
  // Index of the type's target path in refPaths, added on first use.
  uint16_t PathTag(const AafTypeModel* weakType);
  // The class on the way up from cls that holds the unique identifier.
  static const AafPropModel* KeyDef(const AafClassModel* cls);
  static int KeySize(const AafPropModel* keyDef);  // 32 for a MobID, else 16
  // The class that declares def (searching from cls upwards), for messages.
  const AafClassModel* Declarer(const AafClassModel* cls, const AafPropModel* def) const;

  // --- meta-dictionary (meta_dictionary.cpp) ---
  int BuildMetaDictionary();
  void UseClass(const AafClassModel* cls);
  void UseType(const AafTypeModel* type);
  static std::vector<uint8_t> Utf16Array(const std::vector<std::string>& texts);

  // --- stored layout (stored_layout.cpp) ---
  // Gives the whole compound file to cfb (meta-dictionary included), one
  // object's storage after the other, each ended once written.
  bool Layout(CfbSink& cfb, int header, std::string& error);
  bool WriteObject(CfbSink& cfb, int obj, int storage, std::string& error) const;
  bool KeyOf(int obj, std::vector<uint8_t>& key, uint16_t& keyPid, int& keySize) const;

  // --- little-endian helpers ---
  static void PutU8(std::vector<uint8_t>& out, uint64_t v) { out.push_back(uint8_t(v)); }
  static void PutU16(std::vector<uint8_t>& out, uint64_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  static void PutU32(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  static void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  static void PutAuid(std::vector<uint8_t>& out, const Auid& a) {
    out.insert(out.end(), a.begin(), a.end());
  }
  // UTF-8 text as UTF-16LE code units followed by a 16-bit 0.
  static void PutUtf16(std::vector<uint8_t>& out, const std::string& utf8);
};

}  // namespace velm
