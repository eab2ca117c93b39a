/*
 * Checks the conversion between beats and seconds through a list of tempo segments, each either
 * constant or a ramp that is linear in beats. Built makes a map from points placed in beats or in
 * seconds, and ExpectConsistent holds the rules that any such map must keep. Named tests add exact
 * values worked out by hand, and the last one runs the same rules over random maps. Invalid
 * tempos, unplaceable points and points at one position are covered as well.
 */
#include "tempo/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace velm {
namespace {

using Point = TempoMap::Point;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// seconds tells the unit of the point positions. The map starts at 100, so a start tempo that
// Build failed to replace would show, as where 60 is expected ahead of the first point.
TempoMap Built(std::vector<Point> points, bool seconds) {
  TempoMap map(100);
  map.Build(std::move(points), seconds);
  return map;
}

// Each segment starts where the conversions put it, and the conversions undo
// each other everywhere, across steps and ramps.
void ExpectConsistent(const TempoMap& map) {
  const auto& segs = map.segments;
  ASSERT_FALSE(segs.empty());
  EXPECT_EQ(segs[0].beat, 0);
  EXPECT_EQ(segs[0].seconds, 0);
  // A ramp needs a following tempo to run to, so the last segment is constant.
  EXPECT_FALSE(segs.back().linear);
  for (size_t i = 0; i < segs.size(); ++i) {
    EXPECT_GE(segs[i].bpm, 1);
    if (i == 0) continue;
    EXPECT_GT(segs[i].beat, segs[i - 1].beat);
    EXPECT_GT(segs[i].seconds, segs[i - 1].seconds);
    EXPECT_NEAR(map.ToSeconds(segs[i].beat), segs[i].seconds, 1e-9 * (1 + segs[i].seconds)) << i;
    // Just before a boundary the previous segment arrives at the same place.
    const double before = segs[i].beat - 1e-7;
    // At 20 bpm, the slowest of the random maps, 1e-7 beat lasts 3e-7 s, which is within the
    // tolerance; a real gap at the boundary is not.
    EXPECT_NEAR(map.ToSeconds(before), segs[i].seconds, 1e-6) << i;
  }
  const double end = segs.back().beat + 10;
  double previous = -kInf;
  // Samples from 1% of the range before the start to 10 beats into the last segment. With a last
  // segment at beat 4 that is -0.14 to 14 in steps of 0.007.
  for (int k = -20; k <= 2000; ++k) {
    const double beat = end * k / 2000.0;
    const double seconds = map.ToSeconds(beat);
    // Seconds must rise strictly with beats, or ToBeats would have no single answer.
    EXPECT_GT(seconds, previous) << beat;
    previous = seconds;
    EXPECT_NEAR(map.ToBeats(seconds), beat, 1e-9 * (1 + std::fabs(beat))) << beat;
  }
}

// 1 bpm is the lowest tempo that is kept. Anything below it, infinite or not a number becomes 120,
// both in the constructor and for a point given to Build.
TEST(TempoMap, InvalidTempoBecomes120) {
  for (double bpm : {0.0, -5.0, 0.99, kNaN, kInf, -kInf}) {
    TempoMap map(bpm);
    ASSERT_EQ(map.segments.size(), 1u) << bpm;
    EXPECT_EQ(map.segments[0].bpm, 120) << bpm;
    EXPECT_FALSE(map.segments[0].linear);
  }
  EXPECT_EQ(TempoMap(1).segments[0].bpm, 1);
  for (double bpm : {0.5, kNaN, -kInf}) {
    TempoMap map = Built({{0, 90, false}, {4, bpm, false}}, false);
    ASSERT_EQ(map.segments.size(), 2u);
    EXPECT_EQ(map.segments[1].bpm, 120) << bpm;
  }
}

// At 120 bpm a beat lasts half a second, also before the start. Infinities keep their sign and NaN
// stays NaN in both directions.
TEST(TempoMap, ConstantTempo) {
  TempoMap map(120);
  const struct {
    double beats, seconds;
  } cases[] = {{4, 2}, {0, 0}, {-1, -0.5}, {1e9, 5e8}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(map.ToSeconds(c.beats), c.seconds);
    EXPECT_DOUBLE_EQ(map.ToBeats(c.seconds), c.beats);
  }
  for (double x : {kInf, -kInf}) {
    EXPECT_EQ(map.ToSeconds(x), x);
    EXPECT_EQ(map.ToBeats(x), x);
  }
  EXPECT_TRUE(std::isnan(map.ToSeconds(kNaN)));
  EXPECT_TRUE(std::isnan(map.ToBeats(kNaN)));

  map.Build({}, false);
  ASSERT_EQ(map.segments.size(), 1u);
  EXPECT_EQ(map.segments[0].bpm, 120);
}

TEST(TempoMap, EmptyBuildKeepsABuiltMap) {
  TempoMap map = Built({{0, 60, true}, {4, 120, false}}, false);
  const auto before = map.segments;
  map.Build({}, true);
  // Once the point without a position is dropped, nothing is left, so this call must act like the
  // empty one above it.
  map.Build({{kNaN, 200, false}}, true);  // a point that cannot be placed
  ASSERT_EQ(map.segments.size(), before.size());
  EXPECT_EQ(map.segments[1].seconds, before[1].seconds);
}

TEST(TempoMap, FirstPointAfterTheStart) {
  TempoMap map = Built({{4, 60, false}}, false);
  ASSERT_EQ(map.segments.size(), 2u);
  // The tempo of the first point also holds back to beat 0, where a segment of its own is added.
  // At 60 bpm a beat is a second, hence 4 and 6 below.
  EXPECT_EQ(map.segments[0].bpm, 60);
  EXPECT_DOUBLE_EQ(map.ToSeconds(4), 4);
  EXPECT_DOUBLE_EQ(map.ToSeconds(6), 6);
  ExpectConsistent(map);
}

TEST(TempoMap, RampInBeats) {
  // A ramp flag on the last point has nothing to run to, so both values must give the same map.
  for (bool secondLinear : {false, true}) {
    TempoMap map = Built({{4, 120, secondLinear}, {0, 60, true}}, false);  // sorted by Build
    ASSERT_EQ(map.segments.size(), 2u);
    EXPECT_TRUE(map.segments[0].linear);
    EXPECT_FALSE(map.segments[1].linear);
    // The tempo at beat b is 60 + 15 * b, so the time is the integral of 60 / (60 + 15 * b) from 0
    // to 4, which is 4 * ln 2, about 2.77 s. Two more beats at 120 then add 1 s.
    EXPECT_NEAR(map.segments[1].seconds, 4 * std::log(2.0), 1e-12);
    EXPECT_NEAR(map.ToSeconds(4), 4 * std::log(2.0), 1e-12);
    EXPECT_NEAR(map.ToSeconds(6), 4 * std::log(2.0) + 1, 1e-12);
    EXPECT_DOUBLE_EQ(map.BpmAtBeat(2), 90);
    EXPECT_DOUBLE_EQ(map.BpmAtBeat(5), 120);
    EXPECT_DOUBLE_EQ(map.BpmAtBeat(-3), 60);  // before the start: the first tempo
    EXPECT_DOUBLE_EQ(map.SegmentEndBpm(0), 120);
    EXPECT_DOUBLE_EQ(map.SegmentEndBpm(1), 120);
    EXPECT_TRUE(map.IsLinearAtBeat(-1));
    EXPECT_TRUE(map.IsLinearAtBeat(3.9));
    EXPECT_FALSE(map.IsLinearAtBeat(4));
    ExpectConsistent(map);
  }
}

TEST(TempoMap, PointsInSeconds) {
  TempoMap steps = Built({{0, 120, false}, {1, 60, false}}, true);
  ASSERT_EQ(steps.segments.size(), 2u);
  // One second at 120 bpm covers 2 beats, and the next second at 60 adds 1, which gives 3 beats at
  // 2 s.
  EXPECT_DOUBLE_EQ(steps.segments[1].beat, 2);
  EXPECT_DOUBLE_EQ(steps.ToBeats(2), 3);
  ExpectConsistent(steps);

  // A ramp from 60 to 120 over 4 * ln 2 seconds covers 4 beats.
  TempoMap ramp = Built({{0, 60, true}, {4 * std::log(2.0), 120, false}}, true);
  ASSERT_EQ(ramp.segments.size(), 2u);
  EXPECT_NEAR(ramp.segments[1].beat, 4, 1e-12);
  ExpectConsistent(ramp);
}

TEST(TempoMap, PointsAtTheSamePositionCollapse) {
  for (bool seconds : {false, true}) {
    SCOPED_TRACE(seconds ? "seconds" : "beats");
    TempoMap map = Built({{0, 100, false}, {0, 80, true}, {-2, 70, false}, {4, 90, false}},
                         seconds);
    // The negative point counts as 0 and sorts first; the last at 0 wins.
    ASSERT_EQ(map.segments.size(), 2u);
    // Points at equal positions must keep their given order when sorted, or 100 could win over 80.
    EXPECT_EQ(map.segments[0].bpm, 80);
    EXPECT_TRUE(map.segments[0].linear);
    EXPECT_EQ(map.segments[1].bpm, 90);
    ExpectConsistent(map);
  }
}

// A ramp that runs into a collapsed position ends at the tempo that won, and
// the start of the next segment follows, so time stays continuous.
TEST(TempoMap, RampIntoCollapsedPointStaysContinuous) {
  for (bool seconds : {false, true}) {
    SCOPED_TRACE(seconds ? "seconds" : "beats");
    TempoMap map =
        Built({{0, 60, true}, {4, 90, true}, {4, 120, false}, {8, 100, false}}, seconds);
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[1].bpm, 120);
    EXPECT_FALSE(map.segments[1].linear);
    // In seconds the boundary is given as 4, so only the map in beats has a time to work out.
    // Ending at 120 gives about 2.77 s, while a ramp to the dropped 90 would give 8 * ln 1.5,
    // about 3.24 s.
    if (!seconds) {
      EXPECT_NEAR(map.segments[1].seconds, 4 * std::log(2.0), 1e-12);
    }
    ExpectConsistent(map);
  }
}

TEST(TempoMap, Searches) {
  TempoMap map = Built({{0, 120, false}, {4, 60, false}, {8, 240, false}}, false);
  ASSERT_EQ(map.segments.size(), 3u);  // starts at 0 s, 2 s, 6 s
  // The result is the last segment that starts at or before x, and 0 for an x before the start or
  // NaN. Each x is read once as beats and once as seconds: 6 is in segment 1 by beats, but segment
  // 2 starts at exactly 6 s.
  const struct {
    double x;
    int byBeat, bySec;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1.9, 0, 0}, {2, 0, 1}, {3.99, 0, 1},
               {4, 1, 1},  {6, 1, 2}, {8, 2, 2},   {1e12, 2, 2}, {kNaN, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(map.FindByBeat(c.x), c.byBeat) << c.x;
    EXPECT_EQ(map.FindBySec(c.x), c.bySec) << c.x;
  }
  EXPECT_EQ(TempoMap(90).FindByBeat(1e9), 0);
}

TEST(TempoMap, RandomMapsAreExactInverses) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> bpm(20, 300), gap(0.05, 8);
  for (int round = 0; round < 60; ++round) {
    std::vector<Point> points;
    // Every third round has a point at 0; the others start later and so need the added first
    // segment.
    double t = (round % 3 == 0) ? 0 : gap(rng);
    for (int k = 0, n = 1 + static_cast<int>(rng() % 12); k < n; ++k) {
      points.push_back({t, bpm(rng), rng() % 2 == 0});
      if (rng() % 5 != 0) t += gap(rng);  // sometimes two points at one position
    }
    SCOPED_TRACE(round);
    // Even rounds place the points in seconds and odd ones in beats.
    ExpectConsistent(Built(points, round % 2 == 0));
  }
}

}  // namespace
}  // namespace velm
