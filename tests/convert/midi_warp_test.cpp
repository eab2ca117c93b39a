// Placing warped MIDI events through warp markers, directly on the collector.
#include <gtest/gtest.h>

#include <vector>

#include "convert/midi.h"

using velm::convert::MidiCollector;
using velm::convert::View;
using velm::convert::WarpMarker;

namespace {

struct Placed {
  double seconds;
  int status;
};

// One event per content time (in content seconds, 120 BPM), placed through
// the markers into the view.
std::vector<Placed> Place(const std::vector<WarpMarker>& markers, const std::vector<double>& times,
                          const View& view = View(), int status = 0xB0) {
  const velm::TempoMap tempo(120);
  MidiCollector content;
  for (double t : times) content.Add(tempo.ToBeats(t), t, 1, static_cast<uint8_t>(status), 0, 0);
  MidiCollector out;
  velm::convert::PlaceWarpedMidi(tempo, markers, false, content, view, out);
  std::vector<Placed> placed;
  for (const auto& e : out.events) placed.push_back({tempo.ToSeconds(e.beat), e.status});
  return placed;
}

std::vector<double> Seconds(const std::vector<Placed>& placed) {
  std::vector<double> s;
  for (const auto& p : placed) s.push_back(p.seconds);
  return s;
}

}  // namespace

TEST(MidiWarp, MarkersMapContentTimeToTheTimeline) {
  struct Case {
    const char* what;
    std::vector<WarpMarker> markers;  // {time, contentTime}
    std::vector<double> content;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"one marker shifts", {{5, 1}}, {0, 1, 3}, {4, 5, 7}},
      {"two markers: between, before and after follow the segment",
       {{1, 0}, {3, 4}}, {-2, 0, 2, 4, 6}, {0, 1, 2, 3, 4}},
      {"markers given out of order are sorted by content time",
       {{3, 4}, {2, 2}, {1, 0}}, {1, 3, 8}, {1.5, 2.5, 5}},
      {"two rates: the last segment continues past the last marker",
       {{0, 0}, {2, 4}, {6, 6}}, {2, 5, 8}, {1, 4, 10}},
      {"markers sharing a content time hold the first one's time",
       {{0, 0}, {1, 2}, {3, 2}}, {1, 2, 3}, {0.5, 1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Seconds(Place(c.markers, c.content)), c.expected) << c.what;
}

TEST(MidiWarp, WindowDropsEventsButEndsNotes) {
  View view;
  view.windowStart = 1;
  view.windowEnd = 3;
  const std::vector<WarpMarker> shift{{0, 0}};
  EXPECT_EQ(Seconds(Place(shift, {0.5, 1, 2.5, 3, 4}, view)), (std::vector<double>{1, 2.5}));
  // Note-offs past the window end sound until the window end; note-offs
  // before its start are dropped like everything else.
  auto offs = Place(shift, {0.5, 2, 3, 9}, view, 0x85);
  EXPECT_EQ(Seconds(offs), (std::vector<double>{2, 3, 3}));
  EXPECT_EQ(offs[2].status, 0x85);
  EXPECT_TRUE(Place({}, {1, 2}).empty());
}
