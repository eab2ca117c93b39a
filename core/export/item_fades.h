// The fades of one item on the clips it becomes. A fade that lies whole at a
// clip's edge stays a fade (a transition in the AAF file); the part of a fade
// that a clip holds only in part (the item's start cut away by a negative
// source offset or the project start, a loop piece shorter than the fade)
// multiplies the clip's gain, so the clip plays what REAPER plays.
#pragma once

#include <vector>

#include "export/export_records.h"

namespace velm {

struct ItemFades {
  double itemLength = 0;  // seconds
  double fadeIn = 0;      // seconds
  double fadeOut = 0;
  int fadeInShape = 0;
  int fadeOutShape = 0;
  double fadeInCurvature = 0;
  double fadeOutCurvature = 0;
};

// Gives the clip that plays item time [a, b] (seconds) its share of the
// fades. True when part of a fade became clip gain.
bool ApplyItemFades(const ItemFades& fades, double a, double b, double sampleRate, ClipOut& clip);

}  // namespace velm
