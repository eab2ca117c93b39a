#include "export/lane_assignment.h"

#include <algorithm>

namespace velm {

namespace {

// Fade lengths are rounded to samples on their own, apart from the edges.
bool Spans(int64_t fade, int64_t overlap) { return fade >= overlap - 1 && fade <= overlap + 1; }

// True when c may follow p on the same lane; marks the crossfade when the two
// overlap with a fade on each side that spans the overlap: a transition plays
// a whole crossfade over its length, which is what REAPER plays only then.
// Other overlaps with fades set mismatched.
bool Follows(ClipOut& p, ClipOut& c, bool& mismatched) {
  int64_t d = p.end - c.start;
  if (d <= 0) return true;
  if (p.fadeOut >= 1 && c.fadeIn >= 1 && p.end - p.start > p.crossfadeIn + d && c.end > p.end) {
    if (Spans(p.fadeOut, d) && Spans(c.fadeIn, d)) {
      p.crossfadeOut = d;
      c.crossfadeIn = d;
      return true;
    }
    mismatched = true;
  }
  return false;
}

}  // namespace

std::vector<Lane> AssignLanes(std::vector<ClipOut> clips, ExportWarnings& warnings) {
  std::stable_sort(clips.begin(), clips.end(),
                   [](const ClipOut& a, const ClipOut& b) { return a.start < b.start; });
  std::vector<Lane> lanes;
  bool overlaps = false;
  bool mismatched = false;
  for (ClipOut& c : clips) {
    bool placed = false;
    bool candidate = false;
    bool crossfadeMismatch = false;
    for (Lane& lane : lanes) {
      ClipOut& p = lane.back();
      if (p.channels.size() != c.channels.size()) continue;
      candidate = true;
      if (Follows(p, c, crossfadeMismatch)) {
        lane.push_back(std::move(c));
        placed = true;
        break;
      }
    }
    if (placed) continue;
    if (candidate) overlaps = true;
    if (crossfadeMismatch) mismatched = true;
    lanes.emplace_back();
    lanes.back().push_back(std::move(c));
  }
  if (lanes.empty()) lanes.emplace_back();
  if (mismatched)
    warnings.Add("Crossfades whose fades do not span the overlap were exported as overlapping "
                 "items on extra tracks, each with its own fades");
  if (overlaps)
    warnings.Add("Overlapping items were placed on extra tracks");
  else if (lanes.size() >= 2)
    warnings.Add("Items with different channel counts were placed on extra tracks");
  return lanes;
}

}  // namespace velm
