// Tagged values the export writes for what only REAPER knows and its own
// import reads back: the exact shape, curvature and length of each fade on
// a transition's operation group, regions of no length and the true times of
// markers before the composition on the marker track. Other applications ignore them and read the standard form next to
// them (the transition and its interpolation, a marker).
#pragma once

#include <cstdint>
#include <string>

namespace velm {

// On a transition's operation group (ComponentAttributeList): the fade-in of
// the clip after the transition and the fade-out of the clip before it.
extern const char kTagReaperFadeIn[];
extern const char kTagReaperFadeOut[];
// On a descriptive marker (ComponentAttributeList): the marker is a region,
// also when it has no length.
extern const char kTagReaperRegion[];
// On a descriptive marker that lay before the composition and was written at
// its start: where it was, in the marker track's edit units.
extern const char kTagReaperMarkerTime[];

// One REAPER fade: shape 0-6, curvature -1..1, length in edit units of the
// track (it may be longer than the transition when the fade did not fit).
struct ReaperFade {
  int shape = 0;
  double curvature = 0;
  int64_t length = 0;
};

// "shape=1 curvature=0.25 length=48000", the value of the fade tags.
std::string FormatReaperFade(const ReaperFade& fade);
// False when the text is not such a value (or holds a shape outside 0-6).
bool ParseReaperFade(const std::string& text, ReaperFade& fade);

// A marker's position (negative before the composition) and length.
struct ReaperMarkerTime {
  int64_t position = 0;
  int64_t length = 0;
};

// "position=-96000 length=144000", the value of the marker time tag.
std::string FormatReaperMarkerTime(const ReaperMarkerTime& time);
// False when the text is not such a value (or holds a negative length).
bool ParseReaperMarkerTime(const std::string& text, ReaperMarkerTime& time);

}  // namespace velm
