// Beats (quarter notes) to seconds and back, for a tempo that steps and ramps
// linearly in beats.
#pragma once

#include <vector>

namespace velm {

class TempoMap {
 public:
  struct Point {
    double time = 0;  // seconds or beats, as Build is told
    double bpm = 120;
    bool linear = false;  // ramps to the next point's tempo
  };
  struct Segment {
    double beat = 0;
    double seconds = 0;
    double bpm = 120;
    bool linear = false;
  };

  explicit TempoMap(double bpm = 120);

  void Build(std::vector<Point> points, bool timesInSeconds);
  double SegmentEndBpm(int index) const;
  int FindByBeat(double beats) const;
  int FindBySec(double seconds) const;
  double ToSeconds(double beats) const;
  double ToBeats(double seconds) const;
  double BpmAtBeat(double beats) const;
  bool IsLinearAtBeat(double beats) const;

  std::vector<Segment> segments;
};

}  // namespace velm
