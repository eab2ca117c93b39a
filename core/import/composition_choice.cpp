// The import's choice of composition and its classification of slots.
#include "import/composition_choice.h"

#include <string>

#include "import/import_constants.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

using Object = const AafReader::Object*;

constexpr uint16_t kMobId = 0x4401;
constexpr uint16_t kMobUsageCode = 0x4408;
constexpr uint16_t kSlotSegment = 0x4803;
constexpr uint16_t kComponentDataDef = 0x0201;
constexpr uint16_t kSourceId = 0x1101;

constexpr int kMaxCollectDepth = 200;

}  // namespace

SlotKind ClassifySlot(const AafReader& reader, Object slot) {
  Object segment = reader.Ref(slot, kSlotSegment);
  Auid def{};
  if (!reader.WeakRefKey(segment, kComponentDataDef, def)) return SlotKind::kOther;
  if (def == kDataDefSound || def == kDataDefLegacySound) return SlotKind::kSound;
  if (def == kDataDefPicture || def == kDataDefLegacyPicture) return SlotKind::kPicture;
  if (def == kDataDefTimecode || def == kDataDefLegacyTimecode) return SlotKind::kTimecode;
  const std::string name = ToLower(reader.DefinitionName(def));
  if (name.find("soundmaster") != std::string::npos) return SlotKind::kSoundMaster;
  if (name.find("sound") != std::string::npos) return SlotKind::kSound;
  if (name.find("picture") != std::string::npos) return SlotKind::kPicture;
  if (name.find("timecode") != std::string::npos) return SlotKind::kTimecode;
  return SlotKind::kOther;
}

std::vector<Object> CandidateCompositions(const AafReader& reader,
                                          const std::vector<Object>& compositions) {
  std::vector<Object> candidates;
  for (Object comp : compositions) {
    if (reader.AuidValue(comp, kMobUsageCode) == kUsageTopLevel) candidates.push_back(comp);
  }
  if (!candidates.empty()) return candidates;
  std::set<MobId> referenced;
  for (Object comp : compositions) CollectReferences(reader, comp, referenced);
  for (Object comp : compositions) {
    if (!referenced.count(reader.MobIdValue(comp, kMobId))) candidates.push_back(comp);
  }
  if (!candidates.empty()) return candidates;
  return compositions;
}

void CollectReferences(const AafReader& reader, Object object, std::set<MobId>& found,
                       int depth) {
  if (!object || depth > kMaxCollectDepth) return;
  if (reader.IsA(object, "SourceReference")) found.insert(reader.MobIdValue(object, kSourceId));
  for (const auto& entry : object->props) {
    const uint16_t form = entry.second.storedForm;
    if (form == AafReader::kFormStrongRef) {
      CollectReferences(reader, reader.Ref(object, entry.first), found, depth + 1);
    } else if (form == AafReader::kFormStrongRefVector || form == AafReader::kFormStrongRefSet) {
      for (Object child : reader.Refs(object, entry.first)) {
        CollectReferences(reader, child, found, depth + 1);
      }
    }
  }
}

}  // namespace aafimport
}  // namespace velm
