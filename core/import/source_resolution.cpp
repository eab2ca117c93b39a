// Source resolution: follows a source clip through master and source mobs
// to the media it plays, adding up offsets and choosing the channel.
#include <algorithm>

#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {
namespace {

constexpr int kMaxResolveDepth = 60;
// WAVE's limit on the channels of one file.
constexpr int64_t kMaxChannels = 65535;

}  // namespace

Object Importer::FindSlot(Object mob, uint32_t slotId) const {
  for (Object slot : reader.Refs(mob, aaf::Mob::Slots)) {
    if (reader.UInt(slot, aaf::MobSlot::SlotID, 0) == slotId) return slot;
  }
  return nullptr;
}

const std::vector<Object>& Importer::MasterSlotsSharing(Object masterMob, Object sourceMob,
                                                       uint32_t slotId) {
  const auto key = std::make_tuple(masterMob, sourceMob, slotId);
  const auto known = sharedSourceSlots.find(key);
  if (known != sharedSourceSlots.end()) return known->second;
  const MobId sourceId = reader.MobIdValue(sourceMob, aaf::Mob::MobID);
  std::vector<Object> slots;
  for (Object slot : reader.Refs(masterMob, aaf::Mob::Slots)) {
    if (KindOf(slot) != SlotKind::kSound) continue;
    Object clip = reader.Ref(slot, aaf::MobSlot::Segment);
    if (reader.IsA(clip, aaf::Sequence::kClass)) {
      Object first = nullptr;
      for (Object component : reader.Refs(clip, aaf::Sequence::Components)) {
        if (reader.IsA(component, aaf::SourceClip::kClass)) {
          first = component;
          break;
        }
      }
      clip = first;
    }
    if (reader.IsA(clip, aaf::SourceClip::kClass) &&
        reader.MobIdValue(clip, aaf::SourceReference::SourceID) == sourceId &&
        reader.UInt(clip, aaf::SourceReference::SourceMobSlotID, 0) == slotId) {
      slots.push_back(slot);
    }
  }
  std::stable_sort(slots.begin(), slots.end(), [this](Object a, Object b) {
    return reader.Int(a, aaf::MobSlot::PhysicalTrackNumber, 0) <
           reader.Int(b, aaf::MobSlot::PhysicalTrackNumber, 0);
  });
  return sharedSourceSlots.emplace(key, std::move(slots)).first->second;
}

bool Importer::Resolve(Object mob, uint32_t slotId, double offset, Resolved& out,
                       int depth) {
  if (depth > kMaxResolveDepth || !mob) return false;
  if (!reader.IsA(mob, aaf::SourceMob::kClass)) {
    Object slot = FindSlot(mob, slotId);
    if (!slot) return false;
    if (activeMobs.count(mob)) return false;  // a cycle between mobs
    const bool master = reader.IsA(mob, aaf::MasterMob::kClass);
    if (out.name.empty() && master) out.name = reader.String(mob, aaf::Mob::Name);
    if (master) {
      out.masterMob = mob;
      out.masterSlot = slot;
    }
    activeMobs.insert(mob);
    const bool resolved = ResolveSegment(reader.Ref(slot, aaf::MobSlot::Segment), SlotRate(slot),
                                         offset, out, depth + 1);
    activeMobs.erase(mob);
    return resolved;
  }
  Object descriptor = reader.Ref(mob, aaf::SourceMob::EssenceDescription);
  if (!reader.IsA(descriptor, aaf::FileDescriptor::kClass) && !reader.IsA(descriptor, aaf::MultipleDescriptor::kClass) &&
      !essenceDataById.count(reader.MobIdValue(mob, aaf::Mob::MobID))) {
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
    for (Object candidate : reader.Refs(mob, aaf::Mob::Slots)) {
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
      const int64_t track = reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0);
      if (track >= 1 && track <= essence.channels) channel = static_cast<int>(track - 1);
    }
  }
  Source source{index, channel};
  if (slot && !essence.channelsFromFile) {
    // Without the file only the slots tell the channels: a source mob of one
    // sound slot may stand for one channel of a file shared by several.
    int soundSlots = 0;
    for (Object candidate : reader.Refs(mob, aaf::Mob::Slots))
      if (KindOf(candidate) == SlotKind::kSound) ++soundSlots;
    const int64_t track = reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0);
    if (soundSlots == 1 && track >= 1 && track <= kMaxChannels) {
      source.slotChannel = static_cast<int>(track - 1);
      essence.slotChannels.insert(source.slotChannel);
    }
  }
  out.sources.push_back(source);
  out.offset = offset;
  if (essence.name.empty()) essence.name = out.name;
  if (out.name.empty()) out.name = essence.name;
  out.mediaLength = essence.length;
  return true;
}

void Importer::ChooseSlotChannels() {
  for (Track& track : tracks)
    for (Clip& clip : track.clips)
      for (Source& source : clip.sources) {
        Essence& essence = *essences[static_cast<size_t>(source.essence)];
        // Several source mobs naming different channels of one file: each
        // plays its channel, and the file has at least that many.
        if (source.channel >= 0 || source.slotChannel < 0 || essence.channelsFromFile ||
            essence.slotChannels.size() < 2)
          continue;
        source.channel = source.slotChannel;
        essence.channels = std::max(essence.channels, *essence.slotChannels.rbegin() + 1);
      }
}

bool Importer::ResolveSegment(Object segment, AafRational rate, double offset,
                              Resolved& out, int depth) {
  if (!segment || depth > kMaxResolveDepth || !TakeWalkStep()) return false;
  if (reader.IsA(segment, aaf::SourceClip::kClass)) {
    const auto found = mobsById.find(reader.MobIdValue(segment, aaf::SourceReference::SourceID));
    const Object mob = found == mobsById.end() ? nullptr : reader.Load(found->second);
    if (!mob) return false;
    const double start = UnitsToSeconds(reader.Int(segment, aaf::SourceClip::StartTime, 0), rate);
    return Resolve(
        mob,
        static_cast<uint32_t>(reader.UInt(segment, aaf::SourceReference::SourceMobSlotID, 0)),
        offset + start, out, depth + 1);
  }
  if (reader.IsA(segment, aaf::Sequence::kClass)) {
    const std::vector<Object> components = reader.Refs(segment, aaf::Sequence::Components);
    if (components.empty()) return false;
    if (rate.numerator != 0) {
      int64_t pos = 0;
      Object last = nullptr;
      int64_t lastPos = 0;
      for (Object component : components) {
        const int64_t len = reader.Int(component, aaf::Component::Length, 0);
        if (reader.IsA(component, aaf::Transition::kClass)) {
          pos = AddUnits(pos, len == INT64_MIN ? INT64_MAX : -len);
          continue;
        }
        const bool filler = reader.IsA(component, aaf::Filler::kClass);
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
      if (reader.IsA(component, aaf::Transition::kClass) || reader.IsA(component, aaf::Filler::kClass)) continue;
      if (offset < -1e-6) {
        chosen = component;
        break;
      }
      chosen = component;
    }
    return chosen && ResolveSegment(chosen, rate, offset, out, depth + 1);
  }
  if (reader.IsA(segment, aaf::EssenceGroup::kClass)) {
    const std::vector<Object> choices = reader.Refs(segment, aaf::EssenceGroup::Choices);
    return !choices.empty() && ResolveSegment(choices.front(), rate, offset, out, depth + 1);
  }
  if (reader.IsA(segment, aaf::OperationGroup::kClass)) {
    const std::vector<Object> inputs = reader.Refs(segment, aaf::OperationGroup::InputSegments);
    Auid operation{};
    reader.WeakRefKey(segment, aaf::OperationGroup::Operation, operation);
    if (operation == aaf::kOpAudioChannelCombiner ||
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
