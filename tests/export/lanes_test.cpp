// Distribution of a track's clips over lanes, with crossfades.
#include "export/lane_assignment.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

ClipOut Clip(int64_t start, int64_t end, int channels = 1, int64_t fadeIn = 0, int64_t fadeOut = 0) {
  ClipOut c;
  c.start = start;
  c.end = end;
  for (int i = 0; i < channels; ++i) c.channels.push_back(i);
  c.fadeIn = fadeIn;
  c.fadeOut = fadeOut;
  return c;
}

// Lane number of each clip, in timeline order, with the warnings raised.
struct Layout {
  std::vector<std::vector<int64_t>> laneStarts;
  std::vector<std::string> warnings;
};

Layout Assign(std::vector<ClipOut> clips) {
  ExportWarnings w;
  Layout out;
  for (const Lane& lane : AssignLanes(std::move(clips), w)) {
    out.laneStarts.emplace_back();
    for (const ClipOut& c : lane) out.laneStarts.back().push_back(c.start);
  }
  out.warnings = w.Lines();
  return out;
}

TEST(ExportLanes, LayoutTable) {
  const std::string overlap = "Overlapping items were placed on extra tracks";
  const std::string layouts = "Items with different channel counts were placed on extra tracks";
  const std::string mismatch =
      "Crossfades whose fades do not span the overlap were exported as overlapping items on "
      "extra tracks, each with its own fades";
  struct Case {
    const char* what;
    std::vector<ClipOut> clips;
    std::vector<std::vector<int64_t>> lanes;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"no clips", {}, {{}}, {}},
      {"touching and gaps, out of order", {Clip(200, 300), Clip(0, 100), Clip(100, 200)},
       {{0, 100, 200}}, {}},
      {"overlap without fades", {Clip(0, 100), Clip(50, 150)}, {{0}, {50}}, {overlap}},
      {"mono then stereo", {Clip(0, 100, 1), Clip(200, 300, 2)}, {{0}, {200}}, {layouts}},
      {"stereo overlapping mono only", {Clip(0, 100, 1), Clip(50, 150, 2)}, {{0}, {50}}, {layouts}},
      {"third clip goes back to the first free lane",
       {Clip(0, 100), Clip(50, 150), Clip(120, 200)}, {{0, 120}, {50}}, {overlap}},
      {"crossfade", {Clip(0, 100, 1, 0, 10), Clip(90, 200, 1, 10, 0)}, {{0, 90}}, {}},
      {"crossfade with fades a sample off the overlap", {Clip(0, 100, 1, 0, 11), Clip(90, 200, 1, 9, 0)},
       {{0, 90}}, {}},
      {"fades shorter and longer than the overlap", {Clip(0, 100, 1, 0, 30), Clip(90, 200, 1, 2, 0)},
       {{0}, {90}}, {mismatch, overlap}},
      {"fade on one side only", {Clip(0, 100, 1, 0, 10), Clip(90, 200)}, {{0}, {90}}, {overlap}},
      {"second clip inside the first", {Clip(0, 100, 1, 0, 10), Clip(50, 80, 1, 10, 0)},
       {{0}, {50}}, {overlap}},
  };
  for (const Case& c : cases) {
    Layout got = Assign(c.clips);
    EXPECT_EQ(got.laneStarts, c.lanes) << c.what;
    EXPECT_EQ(got.warnings, c.warnings) << c.what;
  }
}

TEST(ExportLanes, CrossfadesAreMarkedOnBothClips) {
  ExportWarnings w;
  auto lanes = AssignLanes({Clip(0, 48000, 1, 0, 1000), Clip(47000, 96000, 1, 1000, 1000),
                            Clip(95000, 100000, 1, 1000, 0)},
                           w);
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0][0].crossfadeOut, 1000);
  EXPECT_EQ(lanes[0][1].crossfadeIn, 1000);
  EXPECT_EQ(lanes[0][1].crossfadeOut, 1000);
  EXPECT_EQ(lanes[0][2].crossfadeIn, 1000);
}

}  // namespace
}  // namespace velm
