// Lays an AafWriter graph out into an in-memory compound file tree, so that
// tests can look at storages and streams without writing a file.
#pragma once

#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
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
  w.DefineProperty("TimelineMobSlot", "SlotAttributes", "11111111-0000-0000-0000-000000000001",
                   "05060800-0000-0000-060e-2b3401040101");
  const int header = w.Create("Header");
  w.SetInt(header, "ByteOrder", 0x4949);
  w.SetVersion(header, "Version", 1, 1);
  const int ident = w.Create("Identification");
  w.SetString(ident, "CompanyName", "Velmora");
  w.Append(header, "IdentificationList", ident);
  const int content = w.Create("ContentStorage");
  w.SetRef(header, "Content", content);

  const int mob = w.Create("CompositionMob");
  w.SetMobId(mob, "MobID", TestMobId(1));
  w.SetString(mob, "Name", "Mix");
  const int slot = w.Create("TimelineMobSlot");
  w.SetInt(slot, "SlotID", 1);
  w.SetRational(slot, "EditRate", {48000, 1});
  const int tag = w.Create("TaggedValue");
  w.SetString(tag, "Name", "Colour");
  w.SetIndirectInt32(tag, "Value", 7);
  w.Append(slot, "SlotAttributes", tag);
  const int clip = w.Create("SourceClip");
  w.SetWeakRef(clip, "DataDefinition", AuidFromString("01030202-0200-0000-060e-2b3404010101"));
  w.SetInt(clip, "Length", 96000);
  w.SetRef(slot, "Segment", clip);
  w.Append(mob, "Slots", slot);
  w.Insert(content, "Mobs", mob);

  const int essence = w.Create("EssenceData");
  w.SetMobId(essence, "MobID", TestMobId(2));
  w.SetStream(essence, "Data", essencePath, 0, essenceLength);
  w.Insert(content, "EssenceData", essence);
  return header;
}

}  // namespace test
}  // namespace velm
