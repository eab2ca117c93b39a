// Lays an AafWriter graph out into an in-memory compound file tree, so that
// tests can look at storages and streams without writing a file.
#pragma once

#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "aaf/aaf_writer_impl.h"
#include "cfb/cfb_writer.h"

namespace velm {
namespace test {

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(uint8_t(b));
  return out;
}

// The child of node named name, or -1.
inline int Child(const CfbWriter& cfb, int node, const std::string& name) {
  for (int c : cfb.nodes[node].children)
    if (cfb.nodes[c].name == std::u16string(name.begin(), name.end())) return c;
  return -1;
}

// Follows a "/"-separated path from the root; -1 when any step is missing.
inline int Find(const CfbWriter& cfb, const std::string& path) {
  int node = 0;
  size_t start = 0;
  while (node >= 0 && start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    node = Child(cfb, node, path.substr(start, slash - start));
    start = slash + 1;
  }
  return node;
}

inline std::vector<uint8_t> StreamAt(const CfbWriter& cfb, const std::string& path) {
  int node = Find(cfb, path);
  return node < 0 ? std::vector<uint8_t>{} : cfb.nodes[node].data;
}

inline std::string Utf8Name(const std::u16string& name) { return std::string(name.begin(), name.end()); }

// The value of property pid in a "properties" stream, or empty when absent.
inline std::vector<uint8_t> PropValue(const std::vector<uint8_t>& stream, uint16_t pid,
                                      uint16_t* form = nullptr) {
  if (stream.size() < 4) return {};
  const int n = stream[2] | stream[3] << 8;
  size_t offset = 4 + 6 * size_t(n);
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = &stream[4 + 6 * i];
    const uint16_t id = e[0] | e[1] << 8, len = e[4] | e[5] << 8;
    if (id == pid) {
      if (form) *form = e[2] | e[3] << 8;
      return std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + len);
    }
    offset += len;
  }
  return {};
}

inline MobId TestMobId(uint8_t last) {
  MobId id{};
  id[0] = 0x06;
  id[12] = 0x13;
  id[31] = last;
  return id;
}

// Header, a composition with one clip on one slot, an identification and an
// essence data object whose stream is the first essenceLength bytes of
// essencePath, plus one extension property. Returns the Header handle.
inline int BuildSmallGraph(AafWriter& w, const std::string& essencePath, uint64_t essenceLength) {
  const AafPropertyId slotAttributes =
      w.DefineProperty("TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000001",
                       velm::aaf::types::kAAFTypeID_TaggedValueStrongReferenceVector);
  const int header = w.Create(velm::aaf::Header::kClass);
  w.SetInt(header, velm::aaf::Header::ByteOrder, 0x4949);
  w.SetVersion(header, velm::aaf::Header::Version, 1, 1);
  const int ident = w.Create(velm::aaf::Identification::kClass);
  w.SetString(ident, velm::aaf::Identification::CompanyName, "Velmora");
  w.Append(header, velm::aaf::Header::IdentificationList, ident);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);

  const int mob = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(mob, velm::aaf::Mob::MobID, TestMobId(1));
  w.SetString(mob, velm::aaf::Mob::Name, "Mix");
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, velm::aaf::MobSlot::SlotID, 1);
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
  const int tag = w.Create(velm::aaf::TaggedValue::kClass);
  w.SetString(tag, velm::aaf::TaggedValue::Name, "Colour");
  w.SetIndirectInt32(tag, velm::aaf::TaggedValue::Value, 7);
  w.Append(slot, slotAttributes, tag);
  const int clip = w.Create(velm::aaf::SourceClip::kClass);
  w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetInt(clip, velm::aaf::Component::Length, 96000);
  w.SetRef(slot, velm::aaf::MobSlot::Segment, clip);
  w.Append(mob, velm::aaf::Mob::Slots, slot);
  w.Insert(content, velm::aaf::ContentStorage::Mobs, mob);

  const int essence = w.Create(velm::aaf::EssenceData::kClass);
  w.SetMobId(essence, velm::aaf::EssenceData::MobID, TestMobId(2));
  w.SetStream(essence, velm::aaf::EssenceData::Data, essencePath, 0, essenceLength);
  w.Insert(content, velm::aaf::ContentStorage::EssenceData, essence);
  return header;
}

}  // namespace test
}  // namespace velm
