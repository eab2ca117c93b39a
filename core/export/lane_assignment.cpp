/*
 * Clips are sorted by start, and each joins the first lane with its channel count whose last clip
 * it can follow, or else opens a new lane. The sort is what makes comparing with the last clip
 * enough.
 */
#include "export/lane_assignment.h"

#include <algorithm>

namespace velm {

namespace {

// True when c may follow p on the same lane; marks the crossfade when the two
// overlap with fades on both sides.
bool Follows(ClipOut& p, ClipOut& c) {
  int64_t d = p.end - c.start;
  if (d <= 0) return true;
  // An overlap is accepted only if p is longer than its crossfades at both ends together and c
  // outlasts p. With p at 0 to 100 and c at 80 to 200, d is 20.
  if (p.fadeOut >= 1 && c.fadeIn >= 1 && p.end - p.start > p.crossfadeIn + d && c.end > p.end) {
    p.crossfadeOut = d;
    c.crossfadeIn = d;
    return true;
  }
  return false;
}

}  // namespace

std::vector<Lane> AssignLanes(std::vector<ClipOut> clips, ExportWarnings& warnings) {
  std::stable_sort(clips.begin(), clips.end(),
                   [](const ClipOut& a, const ClipOut& b) { return a.start < b.start; });
  std::vector<Lane> lanes;
  bool overlaps = false;
  for (ClipOut& c : clips) {
    bool placed = false;
    bool candidate = false;
    for (Lane& lane : lanes) {
      ClipOut& p = lane.back();
      if (p.channels.size() != c.channels.size()) continue;
      candidate = true;
      if (Follows(p, c)) {
        lane.push_back(std::move(c));
        placed = true;
        break;
      }
    }
    if (placed) continue;
    if (candidate) overlaps = true;
    lanes.emplace_back();
    lanes.back().push_back(std::move(c));
  }
  if (lanes.empty()) lanes.emplace_back();
  if (overlaps)
    warnings.Add("Overlapping items were placed on extra tracks");
  else if (lanes.size() >= 2)
    warnings.Add("Items with different channel counts were placed on extra tracks");
  return lanes;
}

}  // namespace velm
