#include "transcode/range_plan.h"

#include <algorithm>
#include <limits>

namespace velm {

std::vector<FrameRange> PlanRanges(std::vector<FrameRange> used, int64_t handleFrames,
                                   int64_t fileFrames) {
  const int64_t handles = std::max<int64_t>(handleFrames, 0);
  const int64_t limit = fileFrames >= 0 ? fileFrames : std::numeric_limits<int64_t>::max();
  std::vector<FrameRange> widened;
  for (const FrameRange& r : used) {
    if (r.end <= r.start) continue;
    FrameRange w;
    w.start = std::clamp<int64_t>(r.start > std::numeric_limits<int64_t>::min() + handles
                                      ? r.start - handles
                                      : 0,
                                  0, limit);
    w.end = std::clamp<int64_t>(r.end < limit - handles ? r.end + handles : limit, 0, limit);
    if (w.end > w.start) widened.push_back(w);
  }
  std::sort(widened.begin(), widened.end(),
            [](const FrameRange& a, const FrameRange& b) { return a.start < b.start; });
  std::vector<FrameRange> merged;
  for (const FrameRange& r : widened) {
    if (!merged.empty() && r.start <= merged.back().end)
      merged.back().end = std::max(merged.back().end, r.end);
    else
      merged.push_back(r);
  }
  return merged;
}

int FindRange(const std::vector<FrameRange>& planned, int64_t start, int64_t end) {
  // A clip reaching past the file's end was clamped with it: the range that
  // holds its first frame (or, for a clip wholly past the end, the last range
  // before it) is its range.
  int best = -1;
  for (size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].start > std::max<int64_t>(start, 0)) break;
    best = static_cast<int>(i);
  }
  if (best < 0 && !planned.empty() && end > planned[0].start) best = 0;
  return best;
}

}  // namespace velm
