// Read access to an AAF file stored as a Microsoft compound file. Objects are
// loaded lazily, one storage at a time, and their properties are decoded on
// demand by local property id. Objects come as handles (aaf_object.h); the
// reader itself keeps only the objects and collections used last, so that
// reading a large file does not hold all of it. The file's own meta-dictionary and dictionary
// are read at Open so that classes and properties that only the file defines
// can be tested and looked up by name.
//
// Every accessor accepts a null object and a property id of 0 and then gives
// its default; no accessor throws or reports an error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "aaf/aaf_object.h"
#include "aaf/aaf_writer.h"  // AafRational
#include "aaf/auid.h"
#include "aaf/model.h"
#include "aaf/stored_forms.h"
#include "cfb/cfb_reader.h"

namespace velm {

class AafReader {
 public:
  using Prop = AafProp;
  // One object: a storage of the compound file.
  using Object = AafObject;

  AafReader() = default;
  AafReader(const AafReader&) = delete;
  AafReader& operator=(const AafReader&) = delete;

  // Opens the file and reads root, header, meta-dictionary and dictionary.
  // False with error set when the file is not a readable AAF file.
  bool Open(const std::string& path, std::string& error);

  // The object stored at directory entry index, or null.
  Object Load(int index) const;
  // Follows a strong object reference.
  Object Ref(const Object& obj, uint16_t pid) const;
  // Follows a strong reference vector or set, elements in index-stream order.
  std::vector<Object> Refs(const Object& obj, uint16_t pid) const;
  // The directory entries of those elements, none of them loaded: for
  // collections too large to hold loaded at once (Load each in turn).
  std::vector<int32_t> RefEntries(const Object& obj, uint16_t pid) const;

  const Prop* Find(const Object& obj, uint16_t pid) const;
  uint64_t UInt(const Object& obj, uint16_t pid, uint64_t def) const;
  // 4-byte values are sign-extended, 8-byte values taken as they are, other
  // widths zero-extended.
  int64_t Int(const Object& obj, uint16_t pid, int64_t def) const;
  bool Bool(const Object& obj, uint16_t pid, bool def) const;
  AafRational Rational(const Object& obj, uint16_t pid) const;  // default 0/1
  Auid AuidValue(const Object& obj, uint16_t pid) const;
  MobId MobIdValue(const Object& obj, uint16_t pid) const;
  std::string String(const Object& obj, uint16_t pid) const;  // UTF-8
  // The 16-byte key of a weak reference; false (key unchanged) otherwise.
  bool WeakRefKey(const Object& obj, uint16_t pid, Auid& key) const;
  // Splits an indirect value into its type AUID and value bytes.
  bool Indirect(const Object& obj, uint16_t pid, Auid& type, std::vector<uint8_t>& bytes) const;
  bool IndirectNumber(const Object& obj, uint16_t pid, double& out) const;
  bool IndirectString(const Object& obj, uint16_t pid, std::string& out) const;
  // Directory entry of the stream a data-stream property names, or -1.
  int StreamEntry(const Object& obj, uint16_t pid) const;
  // Bytes in the stream a data-stream property names; false when there is none.
  bool StreamSize(const Object& obj, uint16_t pid, uint64_t& size) const;

  // Class-hierarchy tests through the static model and the file's own
  // class definitions.
  bool IsA(const Auid& classAuid, const Auid& baseAuid) const;
  // By the generated class constant (aaf::Sequence::kClass): a misspelt
  // class does not compile.
  bool IsA(const Object& obj, AafClassId cls) const { return obj && IsA(obj->classId, cls.auid); }
  // Name of the nearest class the static model knows, else the AUID text.
  std::string ClassName(const Object& obj) const;

  // Local id of a property defined in the file's meta-dictionary, 0 if none.
  uint16_t PidByName(const std::string& name) const;
  // Name of a definition in the file's Dictionary, empty if none.
  std::string DefinitionName(const Auid& auid) const;
  // Type name from the file first, then the static model, else empty.
  std::string TypeName(const Auid& auid) const;

  // The compound file, for reading the streams StreamEntry names.
  CfbReader& Cfb() const { return cfb; }

  Object header;
  Object metaDictionary;

 private:
  static std::u16string RefName(const Prop& prop);
  static std::u16string HexKey(uint32_t key);
  void ReadMetaDictionary();
  void ReadDictionary();
  int ChildOf(int parent, const std::u16string& name) const;
  // Directory entries of the elements of a collection.
  std::vector<int32_t> ReadRefs(const Object& obj, uint16_t pid) const;

  // Loading fills the caches behind const accessors.
  mutable CfbReader cfb;
  // The objects loaded last, one slot per directory entry number modulo
  // the count: a walk finds the objects it has just seen without a read.
  static constexpr size_t kObjectCacheSlots = 4096;
  mutable std::vector<Object> objectCache;
  // Collections read last, as their elements' directory entries: compositions
  // used several times are walked again. Dropped when it grows too large.
  mutable std::unordered_map<uint64_t, std::vector<int32_t>> refsCache;
  mutable size_t refsCacheSize = 0;
  std::map<Auid, Auid, AuidLess> classParents;
  std::map<std::string, uint16_t> propertyPids;
  std::map<Auid, std::string, AuidLess> definitionNames;
  std::map<Auid, std::string, AuidLess> typeNames;
};

}  // namespace velm
