// The import's choice of composition and its classification of slots.
#include "import/composition_choice.h"

#include <string>

#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

using Object = AafReader::Object;

constexpr int kMaxCollectDepth = 200;

}  // namespace

SlotKind ClassifySlot(const AafReader& reader, Object slot) {
  Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
  Auid def{};
  if (!reader.WeakRefKey(segment, aaf::Component::DataDefinition, def)) return SlotKind::kOther;
  if (def == aaf::kDataDefSound || def == aaf::kDataDefLegacySound) return SlotKind::kSound;
  if (def == aaf::kDataDefPicture || def == aaf::kDataDefLegacyPicture) return SlotKind::kPicture;
  if (def == aaf::kDataDefTimecode || def == aaf::kDataDefLegacyTimecode)
    return SlotKind::kTimecode;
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
    if (reader.AuidValue(comp, aaf::Mob::UsageCode) == aaf::UsageType::Usage_TopLevel)
      candidates.push_back(comp);
  }
  if (!candidates.empty()) return candidates;
  std::set<MobId> referenced;
  for (Object comp : compositions) CollectReferences(reader, comp, referenced);
  for (Object comp : compositions) {
    if (!referenced.count(reader.MobIdValue(comp, aaf::Mob::MobID))) candidates.push_back(comp);
  }
  if (!candidates.empty()) return candidates;
  return compositions;
}

void CollectReferences(const AafReader& reader, Object object, std::set<MobId>& found,
                       int depth) {
  if (!object || depth > kMaxCollectDepth) return;
  if (reader.IsA(object, aaf::SourceReference::kClass))
    found.insert(reader.MobIdValue(object, aaf::SourceReference::SourceID));
  for (const auto& entry : object->props) {
    const uint16_t form = entry.second.storedForm;
    if (form == kFormStrongRef) {
      CollectReferences(reader, reader.Ref(object, entry.first), found, depth + 1);
    } else if (form == kFormStrongRefVector || form == kFormStrongRefSet) {
      for (Object child : reader.Refs(object, entry.first)) {
        CollectReferences(reader, child, found, depth + 1);
      }
    }
  }
}

}  // namespace aafimport
}  // namespace velm
