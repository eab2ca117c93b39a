// The lines of a converted project, split into what the host's calls add to
// the open project: whole track chunks, markers and regions, the tempo map.
#pragma once

#include <string>
#include <vector>

namespace rext {

struct ConvertedProject {
  double timeOffset = 0;            // the converted project's own timecode start
  std::vector<std::string> tracks;  // each a whole TRACK chunk, shifted
  struct Mark {
    bool region = false;
    double start = 0, end = 0;
    std::string name;
    int color = 0;  // as the project text stores it: 0 or RGB | 0x1000000, red lowest
  };
  std::vector<Mark> markers;
  struct Tempo {
    double time = 0, bpm = 120;
    bool linear = false;
    int numerator = 0, denominator = 0;  // 0/0: the signature before goes on
  };
  // The tempo map; a project with only a constant tempo gives one point at 0.
  std::vector<Tempo> tempo;
};

// Splits the lines; positions on the timeline move to the open project's
// timecode (projectOffset): item positions, track envelope points, markers
// and tempo changes. A constant tempo is not moved: it holds from the start.
ConvertedProject SplitConverted(const std::vector<std::string>& lines, double projectOffset);

// The colour the host expects for a marker: 0, or the platform's own colour
// made by toNative with the custom-colour flag 0x1000000.
int NativeMarkerColor(int storedColor, int (*toNative)(int r, int g, int b));

}  // namespace rext
