// Which parts of a media file a consolidated export keeps: the ranges its
// clips use, widened by handles, clamped to the file and merged where they
// overlap or touch.
#pragma once

#include <cstdint>
#include <vector>

namespace velm {

struct FrameRange {
  int64_t start = 0;  // first frame
  int64_t end = 0;    // frame after the last
};

// Sorted, disjoint, non-touching ranges within [0, fileFrames); empty ranges
// (after clamping) are dropped. fileFrames < 0 means the length is unknown
// and only the start is clamped.
std::vector<FrameRange> PlanRanges(std::vector<FrameRange> used, int64_t handleFrames,
                                   int64_t fileFrames);

// Index of the planned range a clip using [start, end) reads from, or -1
// when none does.
int FindRange(const std::vector<FrameRange>& planned, int64_t start, int64_t end);

}  // namespace velm
