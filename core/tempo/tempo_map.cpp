#include "tempo/tempo_map.h"

#include <algorithm>
#include <cmath>

namespace velm {

namespace {

constexpr double kPositionEpsilon = 1e-12;
constexpr double kTempoEpsilon = 1e-9;

double SaneBpm(double bpm) { return std::isfinite(bpm) && bpm >= 1 ? bpm : 120; }

// Seconds taken by `delta` beats whose tempo ramps linearly from startBpm to
// endBpm (constant when the two are equal).
double RampSeconds(double delta, double startBpm, double endBpm) {
  if (delta <= 0 || std::fabs(endBpm - startBpm) < kTempoEpsilon) return delta * 60 / startBpm;
  double u = (endBpm - startBpm) / delta;
  return (60 / u) * std::log((u * delta + startBpm) / startBpm);
}

// Beats covered by `seconds` of a tempo that ramps from startBpm to endBpm.
double RampBeats(double seconds, double startBpm, double endBpm) {
  if (std::fabs(endBpm - startBpm) < kTempoEpsilon) return startBpm * seconds / 60;
  return (endBpm - startBpm) * seconds / (60 * std::log(endBpm / startBpm));
}

}  // namespace

TempoMap::TempoMap(double bpm) { segments.push_back({0, 0, SaneBpm(bpm), false}); }

void TempoMap::Build(std::vector<Point> points, bool timesInSeconds) {
  // A point without a finite position cannot be placed; NaN would also break
  // the ordering the sort relies on.
  points.erase(std::remove_if(points.begin(), points.end(),
                              [](const Point& p) { return !std::isfinite(p.time); }),
               points.end());
  if (points.empty()) return;
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.time < b.time; });
  for (auto& p : points) p.bpm = SaneBpm(p.bpm);

  segments.clear();
  if (points.front().time > 0) segments.push_back({0, 0, points.front().bpm, false});

  // Where a segment starts when the segment before it ends at `endBpm`.
  auto startAfter = [&](const Segment& prev, double d, double endBpm, Segment& s) {
    double h = prev.linear ? endBpm : prev.bpm;
    if (timesInSeconds) {
      s.seconds = d;
      s.beat = prev.beat + RampBeats(d - prev.seconds, prev.bpm, h);
    } else {
      s.beat = d;
      s.seconds = prev.seconds + RampSeconds(d - prev.beat, prev.bpm, h);
    }
  };

  for (size_t i = 0; i < points.size(); ++i) {
    const double a = points[i].bpm;
    const bool flag = points[i].linear && i + 1 < points.size();
    const double d = std::max(points[i].time, 0.0);
    if (segments.empty()) {
      segments.push_back({0, 0, a, flag});
      continue;
    }
    Segment candidate{0, 0, a, flag};
    startAfter(segments.back(), d, a, candidate);
    if (candidate.beat <= segments.back().beat + kPositionEpsilon) {
      // Points at the same position collapse into one segment: the last wins.
      Segment& last = segments.back();
      last.bpm = a;
      last.linear = flag;
      // A ramp into this segment now ends at the new tempo; move the start so
      // that both conversions stay continuous and inverse of each other.
      if (segments.size() >= 2) {
        const Segment& prev = segments[segments.size() - 2];
        if (prev.linear) startAfter(prev, timesInSeconds ? last.seconds : last.beat, a, last);
      }
      continue;
    }
    segments.push_back(candidate);
  }
}

double TempoMap::SegmentEndBpm(int index) const {
  const int count = static_cast<int>(segments.size());
  if (index < 0) index = 0;
  if (index >= count) index = count - 1;
  const Segment& s = segments[index];
  return s.linear && index + 1 < count ? segments[index + 1].bpm : s.bpm;
}

int TempoMap::FindByBeat(double beats) const {
  int lo = 0, hi = static_cast<int>(segments.size()) - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (segments[mid].beat <= beats)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo < 0 ? 0 : lo;
}

int TempoMap::FindBySec(double seconds) const {
  int lo = 0, hi = static_cast<int>(segments.size()) - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (segments[mid].seconds <= seconds)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo < 0 ? 0 : lo;
}

double TempoMap::ToSeconds(double beats) const {
  if (!std::isfinite(beats)) return beats;
  if (beats <= 0) return beats * 60 / segments.front().bpm;
  const int i = FindByBeat(beats);
  const Segment& s = segments[i];
  const double delta = beats - s.beat;
  if (s.linear && i + 1 < static_cast<int>(segments.size())) {
    const double length = segments[i + 1].beat - s.beat;
    const double end = SegmentEndBpm(i);
    if (length > 0 && std::fabs(end - s.bpm) >= kTempoEpsilon) {
      const double u = (end - s.bpm) / length;
      return s.seconds + (60 / u) * std::log((u * delta + s.bpm) / s.bpm);
    }
  }
  return s.seconds + delta * 60 / s.bpm;
}

double TempoMap::ToBeats(double seconds) const {
  if (!std::isfinite(seconds)) return seconds;
  if (seconds <= 0) return seconds * segments.front().bpm / 60;
  const int i = FindBySec(seconds);
  const Segment& s = segments[i];
  const double delta = seconds - s.seconds;
  if (s.linear && i + 1 < static_cast<int>(segments.size())) {
    const double length = segments[i + 1].beat - s.beat;
    const double end = SegmentEndBpm(i);
    if (length > 0 && std::fabs(end - s.bpm) >= kTempoEpsilon) {
      const double u = (end - s.bpm) / length;
      return s.beat + (s.bpm / u) * std::expm1(u * delta / 60);
    }
  }
  return s.beat + delta * s.bpm / 60;
}

double TempoMap::BpmAtBeat(double beats) const {
  // Before the start the tempo is the first segment's, as in the conversions.
  const double x = std::max(beats, 0.0);
  const int i = FindByBeat(x);
  const Segment& s = segments[i];
  if (s.linear && i + 1 < static_cast<int>(segments.size())) {
    const double length = segments[i + 1].beat - s.beat;
    if (length > 0) return s.bpm + (x - s.beat) * (SegmentEndBpm(i) - s.bpm) / length;
  }
  return s.bpm;
}

bool TempoMap::IsLinearAtBeat(double beats) const {
  return segments[FindByBeat(std::max(beats, 0.0))].linear;
}

}  // namespace velm
