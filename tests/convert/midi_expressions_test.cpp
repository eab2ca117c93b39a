// MIDI expression lanes and per-note expressions: value scaling, ramp
// sampling, the opening value at a window start and the warnings.
#include <chrono>
#include <cmath>

#include "midi_fixture.h"

using convert_test::Convert;
using convert_test::OneTrack;
using midi_test::Hold;
using midi_test::Lane;
using midi_test::MidiItems;
using midi_test::Ramp;
using midi_test::Source;

namespace {

// Three hold points at beats 0, 1 and 2.
std::string ThreeHolds(double a, double b, double c) { return Hold(0, a) + Hold(1, b) + Hold(2, c); }

std::string E(int delta, int status, int data1, int data2) {
  char text[48];
  std::snprintf(text, sizeof text, "E %d %02x %02x %02x", delta, status, data1, data2);
  return text;
}

std::vector<std::string> OnlyItemLines(const convert_test::Result& r) {
  auto items = MidiItems(r);
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? std::vector<std::string>{} : items[0].lines;
}

}  // namespace

TEST(MidiExpressions, ValuesByStatusAndUnit) {
  struct Case {
    const char* what;
    const char* target;
    const char* laneAttributes;
    double values[3];
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"pitch bend -1..1 is bipolar", "expression=\"pitchBend\"", "", {-1, 0, 1},
       {"E 0 e0 00 00", "E 960 e0 00 40", "E 960 e0 7f 7f"}},
      {"pitch bend 0..1 is scaled", "expression=\"pitchBend\"", "", {0, 0.5, 1},
       {"E 0 e0 00 00", "E 960 e0 00 40", "E 960 e0 7f 7f"}},
      {"pitch bend in raw values", "expression=\"pitchBend\"", "", {0, 8192, 16383},
       {"E 0 e0 00 00", "E 960 e0 00 40", "E 960 e0 7f 7f"}},
      {"pitch bend in percent, bipolar", "expression=\"pitchBend\"", " unit=\"percent\"",
       {-100, 0, 100}, {"E 0 e0 00 00", "E 960 e0 00 40", "E 960 e0 7f 7f"}},
      {"controller, raw", "expression=\"channelController\" controller=\"7\"", "", {0, 64, 127},
       {"E 0 b0 07 00", "E 960 b0 07 40", "E 960 b0 07 7f"}},
      {"controller, scaled", "expression=\"channelController\" controller=\"7\"", "",
       {0, 0.5, 1}, {"E 0 b0 07 00", "E 960 b0 07 40", "E 960 b0 07 7f"}},
      {"controller, percent", "expression=\"channelController\" controller=\"7\"",
       " unit=\"percent\"", {0, 50, 100}, {"E 0 b0 07 00", "E 960 b0 07 40", "E 960 b0 07 7f"}},
      {"controller, percent below 1: tiny, and repeats are dropped",
       "expression=\"channelController\" controller=\"7\"", " unit=\"percent\"", {0, 0.5, 1},
       {"E 0 b0 07 00", "E 960 b0 07 01"}},
      {"controller, out of range values are clamped",
       "expression=\"channelController\" controller=\"1\"", "", {-5, 300, 64},
       {"E 0 b0 01 00", "E 960 b0 01 7f", "E 960 b0 01 40"}},
      {"channel pressure on channel 20 (15)", "expression=\"channelPressure\" channel=\"20\"", "",
       {0.5, 0.5, 1}, {"E 0 df 40 00", "E 1920 df 7f 00"}},
      {"poly pressure on key 61", "expression=\"polyPressure\" key=\"61\" channel=\"2\"", "",
       {0, 0.25, 1}, {"E 0 a2 3d 00", "E 960 a2 3d 20", "E 960 a2 3d 7f"}},
      {"program change, raw", "expression=\"programChange\"", "", {0, 5, 127},
       {"E 0 c0 00 00", "E 960 c0 05 00", "E 960 c0 7f 00"}},
  };
  for (const Case& c : cases) {
    const auto& v = c.values;
    auto r = Convert(OneTrack(Lane(c.target, ThreeHolds(v[0], v[1], v[2]), c.laneAttributes)));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(OnlyItemLines(r), Source(c.events, 0)) << c.what;
    EXPECT_TRUE(r.report.warnings.empty()) << c.what;
  }
}

TEST(MidiExpressions, BoolPointsAndUnreadablePoints) {
  const std::string points = "<BoolPoint time=\"0\" value=\"true\"/><BoolPoint time=\"1\"/>"
                             "<RealPoint time=\"1.5\"/><RealPoint value=\"1\"/>"
                             "<RealPoint time=\"inf\" value=\"0\"/><Point time=\"2\" value=\"1\"/>";
  auto r = Convert(OneTrack(Lane("expression=\"channelController\" controller=\"64\"", points)));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(OnlyItemLines(r), Source({"E 0 b0 40 7f", "E 960 b0 40 00", "E 960 b0 40 7f"}, 0));
}

TEST(MidiExpressions, RampsAreSampledEvery32ndBeat) {
  // 0 to 1 over one beat: 127/32 per sample, so every sample is sent.
  auto ramp = Convert(OneTrack(
      Lane("expression=\"channelController\" controller=\"1\"", Ramp(0, 0) + Ramp(1, 1))));
  ASSERT_TRUE(ramp.ok);
  std::vector<std::string> expected{"E 0 b0 01 00"};
  for (int k = 1; k < 32; ++k) expected.push_back(E(30, 0xB0, 1, std::lround(k * 127 / 32.0)));
  expected.push_back("E 30 b0 01 7f");
  EXPECT_EQ(OnlyItemLines(ramp), Source(expected, 0));

  // A ramp that does not change sends nothing between its points; a program
  // change never ramps; a hold point does not ramp to the next.
  struct Case {
    const char* what;
    std::string lane;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"flat ramp",
       Lane("expression=\"channelController\"", Ramp(0, 0.5) + Hold(4, 0.5) + Ramp(5, 1)),
       {"E 0 b0 00 40", "E 4800 b0 00 7f"}},
      {"program change", Lane("expression=\"programChange\"", Ramp(0, 0) + Ramp(1, 1)),
       {"E 0 c0 00 00", "E 960 c0 7f 00"}},
      {"hold then ramp",
       Lane("expression=\"channelPressure\"", Hold(0, 0) + Ramp(1, 100) + Ramp(1.0625, 102)),
       {"E 0 d0 00 00", "E 960 d0 64 00", "E 30 d0 65 00", "E 30 d0 66 00"}},
  };
  for (const Case& c : cases) {
    auto r = Convert(OneTrack(c.lane));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(OnlyItemLines(r), Source(c.events, 0)) << c.what;
  }
}

TEST(MidiExpressions, LongRampsSendEachValueOnceAtItsFirstSample) {
  // A clip from beat 1 to 6 plays an 8-beat ramp from its content beat 1.
  // Every 1/32 beat inside the window gives a value; only changes are sent,
  // beginning with the value at the window start.
  struct Case {
    const char* what;
    const char* target;
    const char* unit;
    double from, to;
    double largest;
    bool bipolar;
  };
  const Case cases[] = {
      {"rising controller", "expression=\"channelController\"", "", 0, 127, 127, false},
      {"falling controller", "expression=\"channelController\"", "", 127, 0, 127, false},
      {"bipolar pitch bend", "expression=\"pitchBend\"", "", -1, 1, 16383, true},
      {"pitch bend in percent", "expression=\"pitchBend\"", " unit=\"percent\"", 0, 100, 16383,
       false},
  };
  for (const Case& c : cases) {
    const std::string lane = Lane(c.target, Ramp(0, c.from) + Ramp(8, c.to), c.unit);
    auto r = Convert(OneTrack("<Clips><Clip time=\"1\" duration=\"5\" playStart=\"1\">" + lane +
                              "</Clip></Clips>"));
    ASSERT_TRUE(r.ok) << r.error;

    const bool percent = *c.unit != 0, raw = !c.bipolar && !percent;
    const auto value = [&](double beat) {
      double v = c.from + (c.to - c.from) * (beat - 0) / (8 - 0);
      if (percent) v /= 100;
      if (c.bipolar) v = (v + 1) * 0.5;
      const double x = raw ? v : v * c.largest;
      return static_cast<int>(std::lround(std::fmin(std::fmax(x, 0), c.largest)));
    };
    const auto event = [&](int delta, int n) {
      return c.largest > 127 ? E(delta, 0xE0, n & 0x7F, n >> 7) : E(delta, 0xB0, 0, n);
    };
    int last = value(1);
    std::vector<std::string> expected{event(0, last)};
    int lastTick = 0;
    for (int k = 33; k < 192; ++k) {  // beats 1 + 1/32 .. 6 - 1/32
      const int n = value(k / 32.0);
      if (n == last) continue;
      expected.push_back(event((k - 32) * 30 - lastTick, n));
      last = n;
      lastTick = (k - 32) * 30;
    }
    EXPECT_EQ(OnlyItemLines(r), Source(expected, 4800 - lastTick)) << c.what;
  }
}

TEST(MidiExpressions, HugeRampsStayCheap) {
  // Billions of samples, of which only the value changes are visited.
  const auto started = std::chrono::steady_clock::now();
  auto r = Convert(OneTrack(
      Lane("expression=\"channelController\"", Ramp(0, 0) + Ramp(1e9, 1) + Ramp(2e9, 1)) +
      Lane("expression=\"pitchBend\"", Ramp(0, -1) + Ramp(1e12, 1))));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].lines.size(), 128u + 2);  // values 0..127, header, all-notes-off
  EXPECT_EQ(items[0].lines[128].substr(items[0].lines[128].size() - 9), " b0 00 7f");
  EXPECT_EQ(items[1].lines.size(), 16384u + 2);
  EXPECT_LT(seconds, 10);
}

TEST(MidiExpressions, LaneStartingBeforeTheClipOpensWithItsValue) {
  // The clip shows beats 2..4 of its content.
  struct Case {
    const char* what;
    std::string points;
    std::vector<std::string> events;
    int closing;
  };
  const Case cases[] = {
      {"held value", Hold(0, 10) + Hold(1, 20) + Hold(3, 30),
       {"E 0 b0 07 14", "E 960 b0 07 1e"}, 960},
      {"interpolated value", Ramp(0, 0) + Ramp(4, 127) + Hold(5, 0),
       {"E 0 b0 07 40", "E 60 b0 07 41"}, -1},
      {"every point before the window", Hold(0, 10) + Hold(1, 20), {"E 0 b0 07 14"}, 1920},
      {"first point at the window start", Hold(2, 10) + Hold(3, 20),
       {"E 0 b0 07 0a", "E 960 b0 07 14"}, 960},
  };
  for (const Case& c : cases) {
    auto r = Convert(OneTrack("<Clips><Clip time=\"2\" duration=\"2\" playStart=\"2\">" +
                              Lane("expression=\"channelController\" controller=\"7\"", c.points) +
                              "</Clip></Clips>"));
    ASSERT_TRUE(r.ok) << r.error;
    auto lines = OnlyItemLines(r);
    if (c.closing < 0) {
      ASSERT_GE(lines.size(), 3u) << c.what;
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 3), c.events)
          << c.what;
    } else {
      EXPECT_EQ(lines, Source(c.events, c.closing)) << c.what;
    }
  }
}

TEST(MidiExpressions, UnconvertedExpressionsAndWarnings) {
  const std::string perNote =
      "Per-note timbre expressions are not converted (REAPER has no per-note expressions; "
      "per-note pressure becomes polyphonic aftertouch)";
  struct Case {
    const char* what;
    std::string lanes;
    size_t items;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"controller 200", Lane("expression=\"channelController\" controller=\"200\"", Hold(0, 1)),
       0, {}},
      {"key 128", Lane("expression=\"polyPressure\" key=\"128\"", Hold(0, 1)), 0, {}},
      {"unknown lane expression", Lane("expression=\"timbre\"", Hold(0, 1)), 0,
       {"Note expression automation (timbre) is not converted"}},
      {"pressure is per-note only", Lane("expression=\"pressure\"", Hold(0, 1)), 0,
       {"Note expression automation (pressure) is not converted"}},
      {"unknown per-note expression",
       "<Notes><Note time=\"0\" duration=\"1\" key=\"60\">" +
           Lane("expression=\"timbre\"", Hold(0, 1)) + "</Note></Notes>",
       1, {perNote}},
      {"lane without points", Lane("expression=\"pitchBend\"", ""), 0, {}},
  };
  for (const Case& c : cases) {
    auto r = Convert(OneTrack(c.lanes));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(MidiItems(r).size(), c.items) << c.what;
    EXPECT_EQ(r.report.warnings, c.warnings) << c.what;
  }
}

TEST(MidiExpressions, PerNotePressureIsPolyphonicAftertouch) {
  // A note on channel 3 from beat 1 to 3. Its pressure lanes count from the
  // note start: one in beats (the point at the note end is dropped), one in
  // seconds (0.25 s after the note start, at beat 1.5).
  const std::string note =
      "<Notes><Note time=\"1\" duration=\"2\" key=\"60\" channel=\"3\"><Lanes>" +
      Lane("expression=\"pressure\"", Hold(0, 0.5) + Hold(1, 1) + Hold(2, 0.25)) +
      Lane("expression=\"polyPressure\" key=\"10\" channel=\"9\"", Hold(0.25, 0.5),
           " timeUnit=\"seconds\"") +
      "</Lanes></Note></Notes>";
  auto r = Convert(OneTrack(note));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(OnlyItemLines(r), Source({"E 0 93 3c 66", "E 0 a3 3c 40", "E 480 a3 3c 40",
                                      "E 480 a3 3c 7f", "E 960 83 3c 40"},
                                     0));
  EXPECT_TRUE(r.report.warnings.empty());
}
