// In-memory AAF object graph, filled by the export code and written out once
// as an AAF file (structured storage with its own meta-dictionary).
//
// Objects are created by class and addressed by int handles (creation order,
// from 0). Classes and properties are named by the constants of model_ids.h
// (aaf::SourceClip::kClass, aaf::Component::Length), so a misspelt name does
// not compile; each setter checks that the object's class has the property
// (inherited properties included) and stores the value in the width and
// layout its type asks for. Setting a property the object's class does not
// have is a programming error: a message goes to stderr and the process
// aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aaf/auid.h"
#include "aaf/model_ids.h"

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
  // 0xFFFF downwards) and gives its id for the setters. A name that already
  // resolves on the class gives that property instead; an unknown class gives
  // id 0, which no setter accepts.
  AafPropertyId DefineProperty(const std::string& className, const std::string& propertyName,
                               const std::string& propertyAuid, const Auid& type);

  int Create(AafClassId cls);

  void SetInt(int obj, AafPropertyId prop, int64_t value);  // width from the type
  void SetBool(int obj, AafPropertyId prop, bool value);
  void SetString(int obj, AafPropertyId prop, const std::string& utf8);
  void SetRational(int obj, AafPropertyId prop, AafRational value);
  void SetAuid(int obj, AafPropertyId prop, const Auid& value);
  void SetMobId(int obj, AafPropertyId prop, const MobId& value);
  void SetBytes(int obj, AafPropertyId prop, std::vector<uint8_t> bytes);
  void SetTimestamp(int obj, AafPropertyId prop, int year, int month, int day, int hour, int minute,
                    int second);
  void SetProductVersion(int obj, AafPropertyId prop, int major, int minor, int tertiary,
                         int patchLevel, int type);
  void SetVersion(int obj, AafPropertyId prop, int major, int minor);
  void SetIndirectRational(int obj, AafPropertyId prop, AafRational value);
  void SetIndirectInt32(int obj, AafPropertyId prop, int value);
  void SetIndirectString(int obj, AafPropertyId prop, const std::string& utf8);

  void SetRef(int obj, AafPropertyId prop, int target);  // strong reference
  // Strong-reference vector. Naming a property stored otherwise aborts.
  void Append(int obj, AafPropertyId prop, int element);
  // Strong-reference set (an operation group's parameters included, which
  // the applications read as a set); a negative element only makes the
  // (empty) set. Naming a property stored otherwise aborts.
  void Insert(int obj, AafPropertyId prop, int element);
  void SetWeakRef(int obj, AafPropertyId prop, const Auid& target);
  // Data stream whose content is prefix followed by length bytes of path
  // from offset, read only while writing.
  void SetStream(int obj, AafPropertyId prop, const std::string& path, uint64_t offset,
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
