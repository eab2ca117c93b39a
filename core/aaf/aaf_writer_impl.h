// The object graph behind AafWriter, shared by the builder, the
// meta-dictionary emitter and the stored layout. Not for the export code.
#pragma once

#include <cstdint>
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

struct AafWriter::Impl {
  struct WProp {
    const AafPropModel* def = nullptr;
    uint16_t form = kFormData;
    std::vector<uint8_t> bytes;
    int target = -1;
    std::vector<int> members;
    std::string sourcePath;
    uint64_t sourceOffset = 0;
    uint64_t sourceLength = 0;
    std::vector<uint8_t> sourcePrefix;  // written before the file's bytes
  };

  struct WObj {
    const AafClassModel* cls = nullptr;
    std::vector<WProp> props;  // in the order each was first set
  };

  std::vector<WObj> objects;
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
  // The value slot of a settable property; aborts on an unknown name.
  WProp& Prop(int obj, const std::string& name);
  // Sets a weak reference through the property's own type.
  void SetWeakRef(int obj, const std::string& name, const Auid& key);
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
