// REAPER's fade curves as the export needs them: the gain of a fade at a
// point, for the parts of fades that become clip gain, and the AAF
// interpolation that comes closest, for the transitions other applications
// read.
#pragma once

#include "aaf/auid.h"

namespace velm {

// Gain (0..1) of a REAPER fade-in of shape 0-6 with curvature -1..1 at
// progress x (0..1). Shapes: 0 linear, 1 fast start, 2 fast end, 3 fast
// start (steep), 4 fast end (steep), 5 slow start and end, 6 slow start and
// end (steep); a positive curvature bends the fade-in towards a slow start,
// a negative one towards a fast start. REAPER does not publish its exact
// curves; these keep their character, and the linear fade exactly.
double FadeInGain(int shape, double curvature, double x);
// A fade-out plays the fade-in of the opposite curvature backwards.
double FadeOutGain(int shape, double curvature, double x);

// The interpolation of a transition's level that other applications draw
// closest to this fade: power (equal power, fast start), log (slow start) or
// linear (straight and S-shaped fades).
Auid FadeInterpolation(int shape, double curvature, bool fadeOut);

}  // namespace velm
