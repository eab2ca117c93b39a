// In-memory AAF object graph, filled by the export code and written out once
// as an AAF file (structured storage with its own meta-dictionary).
//
// Objects are created by class name and addressed by int handles (creation
// order, from 0). Properties are set by name; each setter checks the name
// against the model (inherited properties included) and stores the value in
// the width and layout its type asks for. Naming an unknown class or property
// is a programming error: a message goes to stderr and the process aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aaf/auid.h"

namespace velm {

struct AafRational {
  int32_t numerator;
  int32_t denominator;
};

class AafWriter {
 public:
  AafWriter();
  ~AafWriter();
  AafWriter(const AafWriter&) = delete;
  AafWriter& operator=(const AafWriter&) = delete;

  // Adds a property to a class at run time (local identifications from
  // 0xFFFF downwards). Ignored for an unknown class or a name that already
  // resolves on the class.
  void DefineProperty(const std::string& className, const std::string& propertyName,
                      const std::string& propertyAuid, const std::string& typeAuid);

  int Create(const std::string& className);

  void SetInt(int obj, const std::string& name, int64_t value);  // width from the type
  void SetBool(int obj, const std::string& name, bool value);
  void SetString(int obj, const std::string& name, const std::string& utf8);
  void SetRational(int obj, const std::string& name, AafRational value);
  void SetAuid(int obj, const std::string& name, const Auid& value);
  void SetMobId(int obj, const std::string& name, const MobId& value);
  void SetBytes(int obj, const std::string& name, std::vector<uint8_t> bytes);
  void SetTimestamp(int obj, const std::string& name, int year, int month, int day, int hour,
                    int minute, int second);
  void SetProductVersion(int obj, const std::string& name, int major, int minor, int tertiary,
                         int patchLevel, int type);
  void SetVersion(int obj, const std::string& name, int major, int minor);
  void SetIndirectRational(int obj, const std::string& name, AafRational value);
  void SetIndirectInt32(int obj, const std::string& name, int value);
  void SetIndirectString(int obj, const std::string& name, const std::string& utf8);

  void SetRef(int obj, const std::string& name, int target);   // strong reference
  // Strong-reference vector. Naming a property stored otherwise aborts.
  void Append(int obj, const std::string& name, int element);
  // Strong-reference set (an operation group's parameters included, which
  // the applications read as a set); a negative element only makes the
  // (empty) set. Naming a property stored otherwise aborts.
  void Insert(int obj, const std::string& name, int element);
  void SetWeakRef(int obj, const std::string& name, const Auid& target);
  // Data stream whose content is prefix followed by length bytes of path
  // from offset, read only while writing.
  void SetStream(int obj, const std::string& name, const std::string& path, uint64_t offset,
                 uint64_t length, std::vector<uint8_t> prefix = {});

  // Adds the meta-dictionary and writes the objects reachable from header
  // to path. Call once, last. False with error set on failure; nothing is
  // written then unless the compound file writer itself failed midway.
  bool Write(const std::string& path, int header, std::string& error);

  // Told how the copy of file-backed streams goes while Write runs (bytes
  // done, bytes in all); may be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;

  struct Impl;
  Impl& impl() { return *impl_; }  // for the layout code and its tests

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velm
