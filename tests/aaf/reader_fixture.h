// Hand-built AAF files for the reader tests: storages and "properties"
// streams laid out byte by byte through the compound file writer, so that
// tests can also build what no well-behaved writer produces (short streams,
// lying index streams, file-only classes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/auid.h"
#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "cfb/cfb_writer.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/utf.h"

namespace velm_test {

using Bytes = std::vector<uint8_t>;

inline Bytes LE(uint64_t v, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// UTF-16LE with a terminating zero unit.
inline Bytes U16z(const std::string& text) {
  Bytes b;
  for (char16_t u : velm::Utf8ToUtf16(text)) {
    b.push_back(uint8_t(u));
    b.push_back(uint8_t(u >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

inline Bytes AuidBytes(const velm::Auid& a) { return Bytes(a.begin(), a.end()); }
inline Bytes AuidBytes(const char* text) { return AuidBytes(velm::AuidFromString(text)); }

// Weak reference value: tag, key pid, key size, key.
inline Bytes WeakRef(const char* keyText) {
  return Cat({LE(0, 2), LE(velm::aaf::DefinitionObject::Identification, 2), LE(16, 1),
              AuidBytes(keyText)});
}

inline Bytes IndirectValue(const char* typeText, const Bytes& value) {
  return Cat({LE(0x4C, 1), AuidBytes(typeText), value});
}

inline Bytes VectorIndex(uint32_t claimed, const std::vector<uint32_t>& keys) {
  Bytes b = Cat({LE(claimed, 4), LE(claimed, 4), LE(0xFFFFFFFFu, 4)});
  for (uint32_t k : keys) b = Cat({b, LE(k, 4)});
  return b;
}

inline Bytes SetIndex(uint32_t claimed, const std::vector<uint32_t>& keys) {
  Bytes b = Cat({LE(claimed, 4), LE(claimed, 4), LE(0xFFFFFFFFu, 4),
                 LE(velm::aaf::DefinitionObject::Identification, 2), LE(16, 1)});
  for (uint32_t k : keys) b = Cat({b, LE(k, 4), LE(1, 4), Bytes(16, uint8_t(k))});
  return b;
}

struct P {
  uint16_t pid;
  uint16_t form;
  Bytes data;
};
constexpr uint16_t kData = velm::kFormData;
constexpr uint16_t kWeak = velm::kFormWeakRef;
constexpr uint16_t kStrong = velm::kFormStrongRef;
constexpr uint16_t kVector = velm::kFormStrongRefVector;
constexpr uint16_t kSet = velm::kFormStrongRefSet;
constexpr uint16_t kStream = velm::kFormDataStream;

// A "properties" stream: 4C 20, count, descriptors, values.
inline Bytes PropsStream(const std::vector<P>& props) {
  Bytes b = Cat({LE(0x4C, 1), LE(0x20, 1), LE(props.size(), 2)});
  for (const P& p : props) b = Cat({b, LE(p.pid, 2), LE(p.form, 2), LE(p.data.size(), 2)});
  for (const P& p : props) b = Cat({b, p.data});
  return b;
}

class AafFixture {
 public:
  velm::CfbWriter cfb;
  int header = -1;
  int metaDictionary = -1;

  static velm::CfbWriter::Clsid Cls(const char* text) { return velm::AuidFromString(text); }

  // A storage under parent holding one properties stream.
  int Object(int parent, const std::string& name, const char* classText, const std::vector<P>& props) {
    int s = cfb.AddStorage(parent, velm::Utf8ToUtf16(name), Cls(classText));
    cfb.AddStream(s, u"properties", PropsStream(props));
    return s;
  }
  int Stream(int parent, const std::string& name, Bytes content) {
    return cfb.AddStream(parent, velm::Utf8ToUtf16(name), std::move(content));
  }

  // Root with meta-dictionary and header storages; the caller adds their
  // properties streams (or not).
  void Skeleton(const std::vector<P>& headerProps, const std::vector<P>& metaProps) {
    metaDictionary = Object(0, "MetaDictionary-1", kMetaDictionaryClass, metaProps);
    header = Object(0, "Header-2", kHeaderClass, headerProps);
    cfb.AddStream(0, u"properties",
                  PropsStream({{1, kStrong, U16z("MetaDictionary-1")}, {2, kStrong, U16z("Header-2")}}));
  }

  // Writes the file into the temporary folder under a name unique to the test.
  std::string Write() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("velm_reader_") + info->test_suite_name() + "_" + info->name() + ".aaf";
    for (char& c : name)
      if (c == '/') c = '_';
    path = velm::JoinPath(velm::TempDirectory(), name);
    std::string error;
    EXPECT_TRUE(cfb.Write(path, error)) << error;
    return path;
  }
  ~AafFixture() {
    if (!path.empty()) velm::RemoveFile(path);
  }

  static constexpr const char* kHeaderClass = "0d010101-0101-2f00-060e-2b3402060101";
  static constexpr const char* kMetaDictionaryClass = "0d010101-0225-0000-060e-2b3402060101";

 private:
  std::string path;
};

}  // namespace velm_test
