// The hand-written drums document: a looped drum pattern and a pitch-bend
// ramp across a tempo change, checked event by event.
#include <cmath>

#include "midi_fixture.h"
#include "util/files.h"

using convert_test::Convert;
using midi_test::MidiItems;
using midi_test::Source;

namespace {

std::string Fixture() {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(velm::ReadFileBytes(
      std::string(VELM_SOURCE_DIR) + "/tests/convert/fixtures/drums.xml", bytes));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(MidiDrums, EventsFollowTheDocument) {
  auto r = Convert(Fixture(), "/sessions/drums.xml");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.report.itemCount, 2);
  EXPECT_TRUE(r.report.warnings.empty());
  EXPECT_EQ(r.With("PT "), (std::vector<std::string>{"PT 0 120 1", "PT 4 90 1"}));

  // Beat 8 is at 4 s; after it a beat lasts 2/3 s.
  const auto seconds = [](double beat) { return beat <= 8 ? beat / 2 : 4 + (beat - 8) / 1.5; };

  // Groove: beats 4 to 12, the two-beat pattern played four times. Ticks count
  // quarter notes, so every pass takes 1920 ticks on both sides of the
  // tempo change.
  auto drums = MidiItems(r, 0);
  ASSERT_EQ(drums.size(), 1u);
  EXPECT_EQ(drums[0].name, "Groove");
  EXPECT_EQ(drums[0].position, 2);
  EXPECT_NEAR(drums[0].length, seconds(12) - 2, 1e-12);
  const std::vector<std::string> pass = {
      "E 0 90 24 7f",   "E 0 90 2a 4c",  // kick and hat at beat 0
      "E 240 80 24 40", "E 0 80 2a 40",  //
      "E 240 90 2a 4c", "E 240 80 2a 40",  // hat at beat 0.5
      "E 240 90 26 72", "E 0 90 2a 4c",    // snare and hat at beat 1
      "E 240 80 26 40", "E 0 80 2a 40",  //
      "E 240 90 2a 4c", "E 240 80 2a 40",  // hat at beat 1.5, off at 1680
  };
  std::vector<std::string> expected;
  for (int p = 0; p < 4; ++p) {
    expected.insert(expected.end(), pass.begin(), pass.end());
    if (p > 0) expected[expected.size() - pass.size()] = "E 240 90 24 7f";  // 1920 - 1680
  }
  EXPECT_EQ(drums[0].lines, Source(expected, 240));  // 8 beats = 7680 ticks, last at 7440

  // Bend: beats 6 to 10; the note fills it, the ramp runs from beat 7 to 9 in
  // 64 steps of 1/32 beat (30 ticks).
  auto keys = MidiItems(r, 1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].position, 3);
  EXPECT_NEAR(keys[0].length, seconds(10) - 3, 1e-12);
  std::vector<std::string> bend = {"E 0 90 3c 66", "E 960 e0 00 00"};
  for (int k = 1; k <= 64; ++k) {
    const long n = std::lround(k / 32.0 * 0.5 * 16383);
    char line[32];
    std::snprintf(line, sizeof line, "E 30 e0 %02lx %02lx", n & 0x7F, n >> 7);
    bend.push_back(line);
  }
  bend.push_back("E 960 80 3c 40");
  EXPECT_EQ(keys[0].lines, Source(bend, 0));
  EXPECT_EQ(keys[0].lines[66], "E 30 e0 7f 7f");
}
