// Source resolution: follows a source clip through master and source mobs
// to the media it plays, adding up offsets and choosing the channel.
#include <algorithm>

#include "import/import_constants.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {
namespace {

constexpr uint16_t kMobId = 0x4401;
constexpr uint16_t kMobName = 0x4402;
constexpr uint16_t kMobSlots = 0x4403;
constexpr uint16_t kSlotId = 0x4801;
constexpr uint16_t kSlotSegment = 0x4803;
constexpr uint16_t kSlotPhysicalTrack = 0x4804;
constexpr uint16_t kSourceMobDescriptor = 0x4701;
constexpr uint16_t kComponentLength = 0x0202;
constexpr uint16_t kSequenceComponents = 0x1001;
constexpr uint16_t kSourceId = 0x1101;
constexpr uint16_t kSourceSlotId = 0x1102;
constexpr uint16_t kSourceClipStart = 0x1201;
constexpr uint16_t kEssenceGroupChoices = 0x0501;
constexpr uint16_t kGroupOperation = 0x0B01;
constexpr uint16_t kGroupInputs = 0x0B02;

constexpr int kMaxResolveDepth = 60;

}  // namespace

Object Importer::FindSlot(Object mob, uint32_t slotId) const {
  for (Object slot : reader.Refs(mob, kMobSlots)) {
    if (reader.UInt(slot, kSlotId, 0) == slotId) return slot;
  }
  return nullptr;
}

const std::vector<Object>& Importer::MasterSlotsSharing(Object masterMob, Object sourceMob,
                                                       uint32_t slotId) {
  const auto key = std::make_tuple(masterMob, sourceMob, slotId);
  const auto known = sharedSourceSlots.find(key);
  if (known != sharedSourceSlots.end()) return known->second;
  const MobId sourceId = reader.MobIdValue(sourceMob, kMobId);
  std::vector<Object> slots;
  for (Object slot : reader.Refs(masterMob, kMobSlots)) {
    if (KindOf(slot) != SlotKind::kSound) continue;
    Object clip = reader.Ref(slot, kSlotSegment);
    if (reader.IsA(clip, "Sequence")) {
      Object first = nullptr;
      for (Object component : reader.Refs(clip, kSequenceComponents)) {
        if (reader.IsA(component, "SourceClip")) {
          first = component;
          break;
        }
      }
      clip = first;
    }
    if (reader.IsA(clip, "SourceClip") && reader.MobIdValue(clip, kSourceId) == sourceId &&
        reader.UInt(clip, kSourceSlotId, 0) == slotId) {
      slots.push_back(slot);
    }
  }
  std::stable_sort(slots.begin(), slots.end(), [this](Object a, Object b) {
    return reader.Int(a, kSlotPhysicalTrack, 0) < reader.Int(b, kSlotPhysicalTrack, 0);
  });
  return sharedSourceSlots.emplace(key, std::move(slots)).first->second;
}

bool Importer::Resolve(Object mob, uint32_t slotId, double offset, Resolved& out,
                       int depth) {
  if (depth > kMaxResolveDepth || !mob) return false;
  if (!reader.IsA(mob, "SourceMob")) {
    Object slot = FindSlot(mob, slotId);
    if (!slot) return false;
    if (activeMobs.count(mob)) return false;  // a cycle between mobs
    const bool master = reader.IsA(mob, "MasterMob");
    if (out.name.empty() && master) out.name = reader.String(mob, kMobName);
    if (master) {
      out.masterMob = mob;
      out.masterSlot = slot;
    }
    activeMobs.insert(mob);
    const bool resolved =
        ResolveSegment(reader.Ref(slot, kSlotSegment), SlotRate(slot), offset, out, depth + 1);
    activeMobs.erase(mob);
    return resolved;
  }
  Object descriptor = reader.Ref(mob, kSourceMobDescriptor);
  if (!reader.IsA(descriptor, "FileDescriptor") &&
      !reader.IsA(descriptor, "MultipleDescriptor") &&
      !essenceDataById.count(reader.MobIdValue(mob, kMobId))) {
    return false;  // tape, film and import sources have no audio file
  }
  int index;
  const auto known = essenceByMob.find(mob);
  if (known != essenceByMob.end()) {
    index = known->second;
  } else {
    index = RegisterEssence(mob);
    essenceByMob[mob] = index;
  }
  if (index < 0) return false;
  Essence& essence = *essences[static_cast<size_t>(index)];
  int channel = -1;
  Object slot = FindSlot(mob, slotId);
  if (slot && essence.channels > 1) {
    std::vector<Object> soundSlots;
    for (Object candidate : reader.Refs(mob, kMobSlots)) {
      if (KindOf(candidate) == SlotKind::kSound) soundSlots.push_back(candidate);
    }
    int position = -1;
    for (size_t i = 0; i < soundSlots.size(); ++i) {
      if (soundSlots[i] == slot) position = static_cast<int>(i);
    }
    const std::vector<Object>& sharing =
        out.masterSlot ? MasterSlotsSharing(out.masterMob, mob, slotId) : std::vector<Object>();
    if (static_cast<int>(soundSlots.size()) == essence.channels && position >= 0) {
      channel = position;
    } else if (sharing.size() >= 2) {
      // The source slot stands for all channels and several master slots
      // play it: Media Composer means one channel each, in track order.
      const auto at = std::find(sharing.begin(), sharing.end(), out.masterSlot);
      const int rank = static_cast<int>(at - sharing.begin());
      if (at != sharing.end() && rank < essence.channels) channel = rank;
    } else if (soundSlots.size() == 1) {
      const int64_t track = reader.Int(slot, kSlotPhysicalTrack, 0);
      if (track >= 1 && track <= essence.channels) channel = static_cast<int>(track - 1);
    }
  }
  out.sources.push_back(Source{index, channel});
  out.offset = offset;
  if (essence.name.empty()) essence.name = out.name;
  if (out.name.empty()) out.name = essence.name;
  out.mediaLength = essence.length;
  return true;
}

bool Importer::ResolveSegment(Object segment, AafRational rate, double offset,
                              Resolved& out, int depth) {
  if (!segment || depth > kMaxResolveDepth || !TakeWalkStep()) return false;
  if (reader.IsA(segment, "SourceClip")) {
    const auto found = mobsById.find(reader.MobIdValue(segment, kSourceId));
    if (found == mobsById.end() || !found->second) return false;
    const double start = UnitsToSeconds(reader.Int(segment, kSourceClipStart, 0), rate);
    return Resolve(found->second, static_cast<uint32_t>(reader.UInt(segment, kSourceSlotId, 0)),
                   offset + start, out, depth + 1);
  }
  if (reader.IsA(segment, "Sequence")) {
    const std::vector<Object> components = reader.Refs(segment, kSequenceComponents);
    if (components.empty()) return false;
    if (rate.numerator != 0) {
      int64_t pos = 0;
      Object last = nullptr;
      int64_t lastPos = 0;
      for (Object component : components) {
        const int64_t len = reader.Int(component, kComponentLength, 0);
        if (reader.IsA(component, "Transition")) {
          pos = AddUnits(pos, len == INT64_MIN ? INT64_MAX : -len);
          continue;
        }
        const bool filler = reader.IsA(component, "Filler");
        if (!filler && UnitsToSeconds(AddUnits(pos, len), rate) - 1e-6 > offset) {
          return ResolveSegment(component, rate, offset - UnitsToSeconds(pos, rate), out,
                                depth + 1);
        }
        if (!filler) {
          last = component;
          lastPos = pos;
        }
        pos = AddUnits(pos, len);
      }
      if (!last) return false;
      return ResolveSegment(last, rate, offset - UnitsToSeconds(lastPos, rate), out,
                            depth + 1);
    }
    Object chosen = nullptr;
    for (Object component : components) {
      if (reader.IsA(component, "Transition") || reader.IsA(component, "Filler")) continue;
      if (offset < -1e-6) {
        chosen = component;
        break;
      }
      chosen = component;
    }
    return chosen && ResolveSegment(chosen, rate, offset, out, depth + 1);
  }
  if (reader.IsA(segment, "EssenceGroup")) {
    const std::vector<Object> choices = reader.Refs(segment, kEssenceGroupChoices);
    return !choices.empty() && ResolveSegment(choices.front(), rate, offset, out, depth + 1);
  }
  if (reader.IsA(segment, "OperationGroup")) {
    const std::vector<Object> inputs = reader.Refs(segment, kGroupInputs);
    Auid operation{};
    reader.WeakRefKey(segment, kGroupOperation, operation);
    if (operation == kOpChannelCombiner ||
        reader.DefinitionName(operation) == "Audio Channel Combiner") {
      bool any = false;
      for (Object input : inputs) {
        Resolved part;
        part.name = out.name;
        if (!ResolveSegment(input, rate, offset, part, depth + 1)) continue;
        out.sources.insert(out.sources.end(), part.sources.begin(), part.sources.end());
        if (!any) {
          out.offset = part.offset;
          out.name = part.name;
          out.mediaLength = part.mediaLength;
        }
        any = true;
      }
      return any;
    }
    return !inputs.empty() && ResolveSegment(inputs.front(), rate, offset, out, depth + 1);
  }
  return false;
}

}  // namespace aafimport
}  // namespace velm
