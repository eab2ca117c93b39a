// Clip exports: Media Composer can export master clips without a sequence.
// Each master clip becomes one item (its channels together, by the same
// rules as a clip of a composition), placed at its source timecode relative
// to the earliest one, or laid end to end when no clip has a timecode. Its
// markers go on the timeline with it. Clips that overlap in time go to
// further tracks.
#include <algorithm>
#include <cmath>

#include "aaf/model_ids.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {
namespace {

constexpr int kMaxChainDepth = 60;

struct MasterClip {
  Object mob;
  Clip clip;
  bool hasTimecode = false;
  double timecode = 0;
};

}  // namespace

// The timecode at offset seconds into slot slotId of mob: the first mob down
// the chain (master, file source, tape) with a timecode track gives it.
bool Importer::ChainTimecode(Object mob, uint32_t slotId, double offset, double& seconds,
                             int depth) {
  if (!mob || depth > kMaxChainDepth) return false;
  for (Object slot : reader.Refs(mob, aaf::Mob::Slots)) {
    if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass) || KindOf(slot) != SlotKind::kTimecode)
      continue;
    Object timecode = reader.Ref(slot, aaf::MobSlot::Segment);
    if (reader.IsA(timecode, aaf::Sequence::kClass)) {
      const std::vector<Object> components = reader.Refs(timecode, aaf::Sequence::Components);
      timecode = components.empty() ? nullptr : components.front();
    }
    if (!reader.IsA(timecode, aaf::Timecode::kClass)) continue;
    seconds = UnitsToSeconds(reader.Int(timecode, aaf::Timecode::Start, 0), SlotRate(slot)) + offset;
    return true;
  }
  Object slot = FindSlot(mob, slotId);
  if (!slot) return false;
  const AafRational rate = SlotRate(slot);
  Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
  double at = 0;
  if (reader.IsA(segment, aaf::Sequence::kClass)) {
    Object clip = nullptr;
    int64_t pos = 0;
    for (Object component : reader.Refs(segment, aaf::Sequence::Components)) {
      if (reader.IsA(component, aaf::SourceClip::kClass)) {
        clip = component;
        break;
      }
      pos = AddUnits(pos, reader.Int(component, aaf::Component::Length, 0));
    }
    segment = clip;
    at = UnitsToSeconds(pos, rate);
  }
  if (!reader.IsA(segment, aaf::SourceClip::kClass)) return false;
  const auto found = mobsById.find(reader.MobIdValue(segment, aaf::SourceReference::SourceID));
  if (found == mobsById.end()) return false;
  const double start = UnitsToSeconds(reader.Int(segment, aaf::SourceClip::StartTime, 0), rate);
  return ChainTimecode(reader.Load(found->second),
                       static_cast<uint32_t>(reader.UInt(segment, aaf::SourceReference::SourceMobSlotID, 0)),
                       offset - at + start, seconds, depth + 1);
}

void Importer::ReadMasterClips() {
  std::vector<MasterClip> found;
  for (int32_t entry : masterMobs) {
    Object mob = reader.Load(entry);
    MasterClip master;
    master.mob = mob;
    Clip& clip = master.clip;
    clip.name = clip.sourceName = reader.String(mob, aaf::Mob::Name);
    bool first = true;
    for (Object slot : reader.Refs(mob, aaf::Mob::Slots)) {
      if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass) || KindOf(slot) != SlotKind::kSound)
        continue;
      const uint32_t slotId = static_cast<uint32_t>(reader.UInt(slot, aaf::MobSlot::SlotID, 0));
      const double length = UnitsToSeconds(
          reader.Int(reader.Ref(slot, aaf::MobSlot::Segment), aaf::Component::Length, 0),
          SlotRate(slot));
      Resolved resolved;
      if (!Resolve(mob, slotId, 0.0, resolved, 0) || resolved.sources.empty()) {
        Warn("Some clips have no audio file (only tape or import sources) and were skipped");
        continue;
      }
      clip.sources.insert(clip.sources.end(), resolved.sources.begin(), resolved.sources.end());
      clip.length = std::max(clip.length, length);
      if (first) {
        clip.sourceOffset = resolved.offset;
        clip.mediaLength = resolved.mediaLength;
        if (clip.name.empty()) clip.name = clip.sourceName = resolved.name;
        master.hasTimecode = ChainTimecode(mob, slotId, 0.0, master.timecode, 0);
        first = false;
      }
    }
    if (clip.sources.empty() || clip.length <= 1e-6) continue;
    found.push_back(std::move(master));
  }

  // Timecode places a clip; the earliest timecode is the project's start.
  double start = 0;
  bool anyTimecode = false;
  for (const MasterClip& m : found) {
    if (!m.hasTimecode) continue;
    start = anyTimecode ? std::min(start, m.timecode) : m.timecode;
    anyTimecode = true;
  }
  timecodeOffset = anyTimecode ? start : 0;
  double end = 0;
  for (MasterClip& m : found) {
    if (m.hasTimecode) {
      m.clip.position = m.timecode - start;
      end = std::max(end, m.clip.position + m.clip.length);
    }
  }
  for (MasterClip& m : found) {
    if (m.hasTimecode) continue;
    m.clip.position = end;
    end += m.clip.length;
  }
  std::stable_sort(found.begin(), found.end(), [](const MasterClip& a, const MasterClip& b) {
    return a.clip.position < b.clip.position;
  });

  // Each clip on the first track where it overlaps nothing.
  std::vector<double> trackEnds;
  for (MasterClip& m : found) {
    size_t t = 0;
    while (t < trackEnds.size() && trackEnds[t] > m.clip.position + 1e-6) ++t;
    if (t == trackEnds.size()) {
      trackEnds.push_back(0);
      tracks.emplace_back();
      tracks.back().name = t == 0 ? "Clips" : "Clips " + std::to_string(t + 1);
    }
    trackEnds[t] = m.clip.position + m.clip.length;
    ReadMarkers(m.mob, m.clip.position);
    tracks[t].clips.push_back(std::move(m.clip));
  }
  std::stable_sort(markers.begin(), markers.end(),
                   [](const MarkerInfo& a, const MarkerInfo& b) { return a.position < b.position; });
  const std::string layout = anyTimecode ? "placed by their timecode" : "laid end to end";
  Note("The AAF file was imported as master clips, not a sequence: " +
       std::to_string(found.size()) + " clip" + (found.size() == 1 ? "" : "s") + ", " + layout);
}

}  // namespace aafimport
}  // namespace velm
