// Notes become MIDI items: event lines and their order, the values carried
// over, notes cut by clip windows, looped and warped MIDI clips.
#include "midi_fixture.h"

using convert_test::Convert;
using convert_test::OneTrack;
using midi_test::MidiItems;
using midi_test::Notes;
using midi_test::Source;

namespace {

const char* kSeconds = " timeUnit=\"seconds\"";

}  // namespace

TEST(MidiNotes, OneBeatNoteWithoutClip) {
  auto r = Convert(OneTrack(Notes({"time=\"0\" duration=\"1\" key=\"60\""})));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].position, 0);
  EXPECT_EQ(items[0].length, 0.5);
  EXPECT_EQ(items[0].lines, Source({"E 0 90 3c 66", "E 960 80 3c 40"}, 0));
  EXPECT_EQ(r.report.itemCount, 1);
  EXPECT_TRUE(r.report.warnings.empty());
}

TEST(MidiNotes, EventOrderOnOneTick) {
  struct Case {
    const char* what;
    std::vector<std::string> notes;
    std::vector<std::string> events;
    int closing;
  };
  const Case cases[] = {
      {"back to back on one key: the note-off comes first",
       {"time=\"0\" duration=\"1\" key=\"60\"", "time=\"1\" duration=\"1\" key=\"60\""},
       {"E 0 90 3c 66", "E 960 80 3c 40", "E 0 90 3c 66", "E 960 80 3c 40"},
       0},
      {"written in reverse order, still sorted by time",
       {"time=\"1\" duration=\"1\" key=\"62\"", "time=\"0\" duration=\"1\" key=\"60\""},
       {"E 0 90 3c 66", "E 960 80 3c 40", "E 0 90 3e 66", "E 960 80 3e 40"},
       0},
      // A zero-length note must not have its note-off before its own note-on:
      // it would sound to the end of the item.
      {"zero length",
       {"time=\"0\" duration=\"0\" key=\"60\""},
       {"E 0 90 3c 66", "E 0 80 3c 40"},
       960},
      {"shorter than a tick",
       {"time=\"0\" duration=\"0.0001\" key=\"60\""},
       {"E 0 90 3c 66", "E 0 80 3c 40"},
       0},
      {"negative length",
       {"time=\"1\" duration=\"-1\" key=\"60\""},
       {"E 0 90 3c 66", "E 0 80 3c 40"},
       960},
      {"zero length right where the same key ends",
       {"time=\"0\" duration=\"1\" key=\"60\"", "time=\"1\" duration=\"0\" key=\"60\""},
       {"E 0 90 3c 66", "E 960 80 3c 40", "E 0 90 3c 66", "E 0 80 3c 40"},
       0},
  };
  for (const Case& c : cases) {
    auto r = Convert(OneTrack(Notes(c.notes)));
    ASSERT_TRUE(r.ok) << r.error;
    auto items = MidiItems(r);
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].lines, Source(c.events, c.closing)) << c.what;
  }
}

TEST(MidiNotes, KeysVelocitiesAndChannels) {
  struct Case {
    const char* attributes;
    const char* noteOn;  // empty: the note is dropped
    const char* noteOff;
  };
  const Case cases[] = {
      {"key=\"128\"", "", ""},
      {"key=\"-1\"", "", ""},
      {"", "", ""},  // no key
      {"key=\"abc\"", "", ""},
      {"key=\"60.9\"", "E 0 90 3c 66", "E 960 80 3c 40"},  // truncated
      {"key=\"127\" vel=\"0\"", "E 0 90 7f 01", "E 960 80 7f 40"},
      {"key=\"0\" vel=\"1\" rel=\"1\"", "E 0 90 00 7f", "E 960 80 00 7f"},
      {"key=\"60\" vel=\"7\" rel=\"-2\"", "E 0 90 3c 7f", "E 960 80 3c 00"},
      {"key=\"60\" vel=\"1e300\" rel=\"-1e300\"", "E 0 90 3c 7f", "E 960 80 3c 00"},
      {"key=\"60\" vel=\"0.5\" rel=\"0.25\"", "E 0 90 3c 40", "E 960 80 3c 20"},
      {"key=\"60\" channel=\"20\"", "E 0 9f 3c 66", "E 960 8f 3c 40"},
      {"key=\"60\" channel=\"-3\"", "E 0 90 3c 66", "E 960 80 3c 40"},
      {"key=\"60\" channel=\"9\"", "E 0 99 3c 66", "E 960 89 3c 40"},
  };
  for (const Case& c : cases) {
    auto r = Convert(OneTrack(Notes({std::string("time=\"0\" duration=\"1\" ") + c.attributes})));
    ASSERT_TRUE(r.ok) << r.error;
    auto items = MidiItems(r);
    if (!*c.noteOn) {
      EXPECT_TRUE(items.empty()) << c.attributes;
      continue;
    }
    ASSERT_EQ(items.size(), 1u) << c.attributes;
    EXPECT_EQ(items[0].lines, Source({c.noteOn, c.noteOff}, 0)) << c.attributes;
  }
}

TEST(MidiNotes, UnreadableTimesDropTheNote) {
  for (const char* attributes :
       {"duration=\"1\"", "time=\"0\"", "time=\"-inf\" duration=\"1\"",
        "time=\"0\" duration=\"-nan\"", "time=\"x\" duration=\"1\""}) {
    auto r = Convert(OneTrack(Notes({std::string("key=\"60\" ") + attributes})));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(MidiItems(r).empty()) << attributes;
  }
}

TEST(MidiNotes, FarAwayNotesKeepTicksInRange) {
  // 1e300 beats is readable but has no tick count: the distance is held at
  // the largest tick instead of overflowing.
  auto r = Convert(OneTrack(Notes({"time=\"0\" duration=\"1\" key=\"60\"",
                                   "time=\"1e300\" duration=\"1\" key=\"61\""})));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].lines, Source({"E 0 90 3c 66", "E 960 80 3c 40",
                                    "E 3999999999999999040 90 3d 66", "E 0 80 3d 40"},
                                   0));
}

TEST(MidiNotes, ClipWindowDropsAndCutsNotes) {
  // Clip at beat 4 for 2 beats, playing its content from beat 1: content
  // time 0 lies at beat 3, before the clip.
  const std::string clip =
      "<Clips><Clip time=\"4\" duration=\"2\" playStart=\"1\" name=\"Riff\">" +
      Notes({"time=\"0\" duration=\"2\" key=\"1\"", "time=\"1\" duration=\"0.5\" key=\"2\"",
             "time=\"2.5\" duration=\"4\" key=\"3\"", "time=\"3\" duration=\"1\" key=\"4\""}) +
      "</Clip></Clips>";
  auto r = Convert(OneTrack(clip));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].position, 2);
  EXPECT_EQ(items[0].length, 1);
  EXPECT_EQ(items[0].name, "Riff");
  // Key 1 starts before the clip and key 4 at its end: both dropped. Key 3 is
  // cut at the clip end (beat 6).
  EXPECT_EQ(items[0].lines,
            Source({"E 0 90 02 66", "E 480 80 02 40", "E 960 90 03 66", "E 480 80 03 40"}, 0));
}

TEST(MidiNotes, NotesInSecondsFollowTheTempoMap) {
  // 60 BPM for 4 beats, then 120: a note from 3.5 s to 5 s spans beats
  // 3.5 to 6.
  const std::string transport =
      "<Transport><Tempo id=\"tempo\" value=\"60\"/></Transport>";
  const std::string tempoLane =
      "<Points><Target parameter=\"tempo\"/><RealPoint time=\"0\" value=\"60\" "
      "interpolation=\"hold\"/><RealPoint time=\"4\" value=\"120\" interpolation=\"hold\"/>"
      "</Points>";
  auto r = Convert(convert_test::Project(
      transport +
      "<Structure><Track id=\"a1\"><Channel id=\"c1\"/></Track></Structure><Arrangement>"
      "<Lanes>" + tempoLane + "<Lanes track=\"a1\"" + kSeconds + ">" +
      Notes({"time=\"3.5\" duration=\"1.5\" key=\"60\""}) + "</Lanes></Lanes></Arrangement>"));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].position, 3.5);
  EXPECT_EQ(items[0].length, 1.5);
  EXPECT_EQ(items[0].lines, Source({"E 0 90 3c 66", "E 2400 80 3c 40"}, 0));
}

TEST(MidiNotes, EmptyClipsAndClipsWithoutEnd) {
  // No events: no item.
  auto empty = Convert(OneTrack("<Clips><Clip time=\"0\" duration=\"4\"><Notes/></Clip></Clips>"));
  ASSERT_TRUE(empty.ok);
  EXPECT_TRUE(MidiItems(empty).empty());
  EXPECT_EQ(empty.report.itemCount, 0);

  // A clip without end whose only event lies at its start: one beat long.
  auto open = Convert(OneTrack(
      "<Clips><Clip time=\"2\">" +
      midi_test::Lane("expression=\"channelController\" controller=\"1\"",
                      midi_test::Hold(0, 64)) +
      "</Clip></Clips>"));
  ASSERT_TRUE(open.ok);
  auto items = MidiItems(open);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].position, 1);
  EXPECT_EQ(items[0].length, 0.5);
  EXPECT_EQ(items[0].lines, Source({"E 0 b0 01 40"}, 960));
}

TEST(MidiNotes, LoopedClipIsOneItemWithEveryPass) {
  // A one-beat loop of kick and snare, played for 3.625 beats from content
  // beat 0.25: the first pass starts late, the last is cut.
  const std::string clip =
      "<Clips><Clip time=\"0\" duration=\"3.625\" playStart=\"0.25\" loopStart=\"0\" "
      "loopEnd=\"1\" enable=\"false\">" +
      Notes({"time=\"0\" duration=\"0.5\" key=\"36\"", "time=\"0.5\" duration=\"0.5\" key=\"38\""}) +
      "</Clip></Clips>";
  auto r = Convert(OneTrack(clip));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].position, 0);
  EXPECT_EQ(items[0].length, 3.625 * 0.5);
  EXPECT_TRUE(items[0].muted);
  // Passes: content [0.25, 1) at beats 0..0.75, then [0, 1) at 0.75, 1.75,
  // 2.75 (the last cut at 3.625). The first kick starts before the window.
  EXPECT_EQ(items[0].lines, Source({"E 240 90 26 66", "E 480 80 26 40",   // snare 0.25
                                    "E 0 90 24 66", "E 480 80 24 40",     // kick 0.75
                                    "E 0 90 26 66", "E 480 80 26 40",     // snare 1.25
                                    "E 0 90 24 66", "E 480 80 24 40",     // kick 1.75
                                    "E 0 90 26 66", "E 480 80 26 40",     // snare 2.25
                                    "E 0 90 24 66", "E 480 80 24 40",     // kick 2.75
                                    "E 0 90 26 66", "E 360 80 26 40"},    // snare 3.25, cut
                                   0));
}

TEST(MidiNotes, WarpedMidiLandsAtInterpolatedTimes) {
  // Markers: content 0 s at 1 s, content 4 s at 3 s, in a seconds
  // arrangement at 120 BPM.
  const std::string warps =
      "<Warps><Warp time=\"1\" contentTime=\"0\"/><Warp time=\"3\" contentTime=\"4\"/>" +
      midi_test::Lane("expression=\"channelController\" controller=\"7\"",
                      midi_test::Hold(2, 10) + midi_test::Hold(6, 20)) +
      "</Warps>";
  auto r = Convert(OneTrack(warps, kSeconds));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 1u);
  // Content 2 s lands at 2 s, content 6 s (past the last marker, at the
  // outer segment's rate) at 4 s.
  EXPECT_EQ(items[0].position, 2);
  EXPECT_EQ(items[0].length, 2);
  EXPECT_EQ(items[0].lines, Source({"E 0 b0 07 0a", "E 3840 b0 07 14"}, 0));
}

TEST(MidiNotes, WarpedMidiInAClip) {
  // Content in beats, one marker: content beat 0 plays at clip time 1 beat.
  // The clip ends at beat 3: a note running past it ends there, one starting
  // after it is dropped. A clip nested in the warped content keeps its own
  // item, unwarped.
  const std::string warps =
      "<Warps contentTimeUnit=\"beats\"><Warp time=\"1\" contentTime=\"0\"/><Lanes>" +
      Notes({"time=\"0\" duration=\"1\" key=\"60\"", "time=\"1.5\" duration=\"4\" key=\"62\"",
             "time=\"2\" duration=\"1\" key=\"64\""}) +
      "<Clips><Clip time=\"8\" duration=\"1\">" + Notes({"time=\"0\" duration=\"1\" key=\"48\""}) +
      "</Clip></Clips></Lanes></Warps>";
  auto r = Convert(OneTrack("<Clips><Clip time=\"0\" duration=\"3\">" + warps + "</Clip></Clips>"));
  ASSERT_TRUE(r.ok) << r.error;
  auto items = MidiItems(r);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].position, 4);  // the nested clip at content beat 8
  EXPECT_EQ(items[0].length, 0.5);
  EXPECT_EQ(items[0].lines, Source({"E 0 90 30 66", "E 960 80 30 40"}, 0));
  EXPECT_EQ(items[1].position, 0);
  EXPECT_EQ(items[1].length, 1.5);
  // Key 64 starts at the clip end and is dropped; like every note-off past
  // the window, its note-off is placed at the window end.
  EXPECT_EQ(items[1].lines, Source({"E 960 90 3c 66", "E 960 80 3c 40", "E 480 90 3e 66",
                                    "E 480 80 3e 40", "E 0 80 40 40"},
                                   0));
}
