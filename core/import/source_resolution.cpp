// Source resolution: follows a source clip through master and source mobs
// to the media it plays, adding up offsets and choosing the channel.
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

bool Importer::Resolve(Object mob, uint32_t slotId, double offset, Resolved& out,
                       int depth) {
  if (depth > kMaxResolveDepth || !mob) return false;
  if (!reader.IsA(mob, aaf::SourceMob::kClass) || PassesThrough(mob, slotId)) {
    Object slot = FindSlot(mob, slotId);
    if (!slot) return false;
    if (activeMobs.count(mob)) return false;  // a cycle between mobs
    const bool master = reader.IsA(mob, aaf::MasterMob::kClass);
    if (out.name.empty() && master) out.name = reader.String(mob, aaf::Mob::Name);
    out.parentMob = mob;
    out.parentSlot = slot;
    activeMobs.insert(mob);
    const bool resolved = ResolveSegment(reader.Ref(slot, aaf::MobSlot::Segment), SlotRate(slot),
                                         offset, out, depth + 1);
    activeMobs.erase(mob);
    return resolved;
  }
  if (!CanHoldMedia(mob)) return false;  // tape, film and import sources have no audio file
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
  const int channel = ChannelOf(mob, slotId, essence, out);
  Source source{index, channel};
  const Object slot = FindSlot(mob, slotId);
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
        part.parentMob = out.parentMob;
        part.parentSlot = out.parentSlot;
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
