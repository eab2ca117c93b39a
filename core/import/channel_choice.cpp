// Which channel of a multichannel file a slot plays, read from the mob chain
// around the file source mob, and which source mobs a resolution passes on
// to the one below.
#include <algorithm>

#include "aaf/model_ids.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {
namespace {

bool IsZero(const MobId& id) {
  return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

Object Importer::FirstSourceClip(Object segment) const {
  if (reader.IsA(segment, aaf::SourceClip::kClass)) return segment;
  if (!reader.IsA(segment, aaf::Sequence::kClass)) return nullptr;
  for (Object component : reader.Refs(segment, aaf::Sequence::Components)) {
    if (reader.IsA(component, aaf::SourceClip::kClass)) return component;
  }
  return nullptr;
}

bool Importer::CanHoldMedia(Object sourceMob) const {
  const Object descriptor = reader.Ref(sourceMob, aaf::SourceMob::EssenceDescription);
  return reader.IsA(descriptor, aaf::FileDescriptor::kClass) ||
         reader.IsA(descriptor, aaf::MultipleDescriptor::kClass) ||
         essenceDataById.count(reader.MobIdValue(sourceMob, aaf::Mob::MobID)) > 0;
}

bool Importer::PassesThrough(Object sourceMob, uint32_t slotId) const {
  if (essenceDataById.count(reader.MobIdValue(sourceMob, aaf::Mob::MobID))) return false;
  if (essenceByMob.count(sourceMob)) return false;  // already a media source
  const Object clip =
      FirstSourceClip(reader.Ref(FindSlot(sourceMob, slotId), aaf::MobSlot::Segment));
  if (!clip) return false;
  const MobId below = reader.MobIdValue(clip, aaf::SourceReference::SourceID);
  const auto found = mobsById.find(below);
  if (IsZero(below) || found == mobsById.end()) return false;
  const Object next = reader.Load(found->second);
  if (!reader.IsA(next, aaf::SourceMob::kClass) || !CanHoldMedia(next)) return false;
  if (!CanHoldMedia(sourceMob)) return true;
  // A file descriptor with a location names media of its own.
  Object descriptor = reader.Ref(sourceMob, aaf::SourceMob::EssenceDescription);
  std::vector<Object> descriptors{descriptor};
  for (Object sub : reader.Refs(descriptor, aaf::MultipleDescriptor::FileDescriptors))
    descriptors.push_back(sub);
  for (Object d : descriptors) {
    if (!reader.Refs(d, aaf::EssenceDescriptor::Locator).empty()) return false;
  }
  return true;
}

const std::vector<Object>& Importer::SlotsSharing(Object parentMob, Object sourceMob,
                                                  uint32_t slotId) {
  const auto key = std::make_tuple(parentMob, sourceMob, slotId);
  const auto known = sharedSourceSlots.find(key);
  if (known != sharedSourceSlots.end()) return known->second;
  const MobId sourceId = reader.MobIdValue(sourceMob, aaf::Mob::MobID);
  std::vector<Object> slots;
  for (Object slot : reader.Refs(parentMob, aaf::Mob::Slots)) {
    if (KindOf(slot) != SlotKind::kSound) continue;
    const Object clip = FirstSourceClip(reader.Ref(slot, aaf::MobSlot::Segment));
    if (clip && reader.MobIdValue(clip, aaf::SourceReference::SourceID) == sourceId &&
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

int Importer::ChannelOf(Object mob, uint32_t slotId, const Essence& essence, const Resolved& out) {
  const Object slot = FindSlot(mob, slotId);
  const int channels = essence.channels;
  if (!slot || channels <= 1) return -1;
  const auto soundSlotsOf = [this](Object of) {
    std::vector<Object> sound;
    for (Object candidate : reader.Refs(of, aaf::Mob::Slots)) {
      if (KindOf(candidate) == SlotKind::kSound) sound.push_back(candidate);
    }
    return sound;
  };
  const auto positionIn = [](const std::vector<Object>& slots, Object wanted) {
    const auto at = std::find(slots.begin(), slots.end(), wanted);
    return at == slots.end() ? -1 : static_cast<int>(at - slots.begin());
  };

  // One sound slot per channel of the file.
  const std::vector<Object> soundSlots = soundSlotsOf(mob);
  const int position = positionIn(soundSlots, slot);
  if (static_cast<int>(soundSlots.size()) == channels && position >= 0) return position;

  // The slot stands for all channels and several slots of the mob above play
  // it: Media Composer means one channel each, in track order.
  if (out.parentSlot) {
    const std::vector<Object>& sharing = SlotsSharing(out.parentMob, mob, slotId);
    if (sharing.size() >= 2) {
      const int rank = positionIn(sharing, out.parentSlot);
      return rank >= 0 && rank < channels ? rank : -1;
    }
  }

  // The slot plays one channel of the source it was made from (a recording
  // or an import with a slot per channel): the file holds the same channels.
  if (const Object clip = FirstSourceClip(reader.Ref(slot, aaf::MobSlot::Segment))) {
    const auto found = mobsById.find(reader.MobIdValue(clip, aaf::SourceReference::SourceID));
    const Object below = found == mobsById.end() ? nullptr : reader.Load(found->second);
    if (below && below != mob) {
      const std::vector<Object> belowSlots = soundSlotsOf(below);
      const Object named = FindSlot(below, static_cast<uint32_t>(reader.UInt(
                                               clip, aaf::SourceReference::SourceMobSlotID, 0)));
      const int channel = positionIn(belowSlots, named);
      if (static_cast<int>(belowSlots.size()) == channels && channel >= 0) return channel;
    }
  }

  // One slot for the file: its track number names the channel.
  if (soundSlots.size() == 1) {
    const int64_t track = reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0);
    if (track >= 1 && track <= channels) return static_cast<int>(track - 1);
  }
  return -1;
}

}  // namespace aafimport
}  // namespace velm
