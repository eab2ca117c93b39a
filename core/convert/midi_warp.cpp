// Warped MIDI: the events of content walked in its own time are moved onto the
// project timeline through the warp markers, piecewise linearly between
// markers and at the outer segments' rates beyond the first and last.
#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/midi.h"

namespace velm {
namespace convert {

namespace {

constexpr double kEps = 1e-9;

// Project seconds of content time n.
double Warp(const TempoMap& tempo, const std::vector<WarpMarker>& markers, bool contentBeats,
            double n) {
  if (markers.size() == 1) {
    const WarpMarker& p0 = markers.front();
    return contentBeats ? tempo.ToSeconds(tempo.ToBeats(p0.time) + n - p0.contentTime)
                        : n - p0.contentTime + p0.time;
  }
  // The segment of the last marker (after the first) at or before n, so that
  // content before the second marker and after the last follows the outer
  // segments.
  const auto after = std::upper_bound(
      markers.begin() + 1, markers.end(), n,
      [](double value, const WarpMarker& m) { return value < m.contentTime; });
  const size_t i = std::min<size_t>(after - (markers.begin() + 1), markers.size() - 2);
  const WarpMarker& a = markers[i];
  const WarpMarker& b = markers[i + 1];
  const double dc = b.contentTime - a.contentTime;
  if (dc < kEps) return a.time;
  return a.time + (b.time - a.time) * (n - a.contentTime) / dc;
}

}  // namespace

void PlaceWarpedMidi(const TempoMap& tempo, std::vector<WarpMarker> markers, bool contentBeats,
                     const MidiCollector& content, const View& view, MidiCollector& out) {
  if (markers.empty()) return;
  std::stable_sort(markers.begin(), markers.end(), [](const WarpMarker& a, const WarpMarker& b) {
    return a.contentTime < b.contentTime || (a.contentTime == b.contentTime && a.time < b.time);
  });
  for (const MidiEvent& ev : content.events) {
    const double n = contentBeats ? ev.beat : tempo.ToSeconds(ev.beat);
    double d = Warp(tempo, markers, contentBeats, n);
    if (!std::isfinite(d) || d < view.windowStart - kEps) continue;
    if (d >= view.windowEnd - kEps) {
      // A note that runs past the window still ends at its edge.
      if ((ev.status & 0xF0) != 0x80) continue;
      d = view.windowEnd;
    }
    out.Add(tempo.ToBeats(d), d, ev.order, ev.status, ev.data1, ev.data2);
  }
}

}  // namespace convert
}  // namespace velm
