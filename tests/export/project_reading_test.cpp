// Project settings, tracks, envelopes, master warnings, markers and regions.
#include "export_fixtures.h"

namespace velm_test {
namespace {

using velm::EnvPoint;

TEST(ExportProjectReading, SampleRateAndTimecodeSettings) {
  struct Case {
    const char* lines;
    int rate, fps, num, den;
    bool drop;
  };
  const Case cases[] = {
      {"", 48000, 30, 30, 1, false},
      {"  SAMPLERATE 0 0 0\n", 48000, 30, 30, 1, false},
      {"  SAMPLERATE 44100 0 0\n  TIMEMODE 5 0 -1 29.97 1 0 -1\n", 44100, 30, 30000, 1001, true},
      {"  SAMPLERATE 96000 0 0\n  TIMEMODE 5 0 -1 29.97 0 0 -1\n", 96000, 30, 30000, 1001, false},
      {"  TIMEMODE 5 0 -1 25 1 0 -1\n", 48000, 25, 25, 1, false},
      {"  TIMEMODE 5 0 -1 0.5 0 0 -1\n", 48000, 1, 1, 1, false},
      {"  TIMEMODE 5 0 -1 29.5 1 0 -1\n", 48000, 30, 30, 1, false},
      {"  TIMEMODE 5 0 -1 23.976 0 0 -1\n", 48000, 24, 24000, 1001, false},
  };
  for (const Case& c : cases) {
    ReadResult r;
    r.Read(std::string("<REAPER_PROJECT 0.1 \"7.22\" 1\n") + c.lines + "  PROJOFFS 3600 0 0\n>\n");
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(r.session.sampleRate, c.rate);
    EXPECT_EQ(r.session.timecodeFps, c.fps);
    EXPECT_EQ(r.session.timecodeRateNum, c.num);
    EXPECT_EQ(r.session.timecodeRateDen, c.den);
    EXPECT_EQ(r.session.dropFrame, c.drop);
    EXPECT_EQ(r.session.projectOffset, 3600);
  }
}

TEST(ExportProjectReading, MarkersAndRegions) {
  ReadResult r;
  r.Read(Project(
      "  MARKER 1 12 \"Late marker\" 0 0 1 B {A1} 0\n"
      "  MARKER 2 4 \"Verse\" 1 0 1 R {A2} 0\n"
      "  MARKER 2 10 \"\" 1\n"
      "  MARKER 3 2 \"Chorus\" 1 0 1 R {A3} 0\n"
      "  MARKER 3 3 \"\" 1\n"
      "  MARKER 3 5 \"Chorus again\" 1 0 1 R {A4} 0\n"
      "  MARKER 3 6.5 \"\" 1\n"
      "  MARKER 9 20 \"\" 1\n"
      "  MARKER 4 1 \"\" 0\n"));
  const auto& m = r.session.markers;
  ASSERT_EQ(m.size(), 6u);
  struct Want {
    double position, length;
    const char* name;
    bool region;
  };
  const Want want[] = {{1, 0, "", false},         {2, 1, "Chorus", true},
                       {4, 6, "Verse", true},     {5, 1.5, "Chorus again", true},
                       {12, 0, "Late marker", false}, {20, 0, "", false}};
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].position, want[i].position) << i;
    EXPECT_EQ(m[i].length, want[i].length) << i;
    EXPECT_EQ(m[i].name, want[i].name) << i;
    EXPECT_EQ(m[i].region, want[i].region) << i;
  }
}

TEST(ExportProjectReading, TracksAreDroppedOrRenamed) {
  ScratchFolder dir;
  WriteWav(dir / "a.wav", 48000, 1, 16, 48000);
  ReadResult r;
  r.options.searchFolders = {dir.path()};
  const std::string midi =
      "    <ITEM\n      POSITION 0\n      LENGTH 2\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
      "        E 0 90 3c 60\n        E 960 80 3c 00\n      >\n    >\n";
  const std::string zeroLength =
      "    <ITEM\n      POSITION 0\n      LENGTH 0\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";
  r.Read(Project(Track("", "") +                           // empty: kept, named
                 Track("Keys", midi) +                     // only MIDI: dropped
                 Track("", Item(0, 1, "a.wav")) +          // kept, named by position
                 Track("Empty item", zeroLength) +         // items yield nothing: dropped
                 Track("Folder", "    ISBUS 1 1\n") +      // folder without clips: dropped
                 Track("Folder with clips", "    ISBUS 1 1\n" + Item(0, 1, "a.wav"))));
  ASSERT_EQ(r.session.tracks.size(), 3u);
  EXPECT_EQ(r.session.tracks[0].name, "Audio 1");
  EXPECT_EQ(r.session.tracks[1].name, "Audio 2");
  EXPECT_EQ(r.session.tracks[2].name, "Folder with clips");
  EXPECT_EQ(r.warnings.Count("MIDI items were not exported (AAF has no MIDI)"), 1);
  EXPECT_EQ(r.warnings.Count("Folder tracks were flattened"), 2);
  // Every drop and name the summary would otherwise keep quiet about.
  for (const char* w : {"Track \"Keys\" was not exported (none of its items could be)",
                        "Track \"Empty item\" was not exported (none of its items could be)",
                        "Items of length 0 were not exported",
                        "An unnamed track was exported as \"Audio 1\"",
                        "An unnamed track was exported as \"Audio 2\""})
    EXPECT_EQ(r.warnings.Count(w), 1) << w;
}

TEST(ExportProjectReading, TrackMixAndEnvelopes) {
  ReadResult r;
  // Trim/read mode: the fader scales the volume envelope.
  const std::string mix = "    VOLPAN 0.5 0 -1 -1 1\n    MUTESOLO 1 2 0\n";
  const std::string body =
      "    <VOLENV2\n      EGUID {B1}\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n"
      "      ARM 0\n      DEFSHAPE 0 -1 -1\n      PT 4 0.5 0\n      PT 0 1 2\n    >\n"
      "    <PANENV2\n      EGUID {B2}\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 -1 0\n"
      "      PT 2 0 0\n      PT 3 -5 0\n    >\n"
      "    <WIDTHENV2\n      EGUID {B3}\n      ACT 0 -1\n      PT 0 1 0\n    >\n"
      "    <MUTEENV\n      EGUID {B4}\n      ACT 1 -1\n      PT 0 0 1\n      POOLEDENVINST 1 0 1\n    >\n"
      "    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n"
      "      <VST \"VST: ReaEQ (Cockos)\" reaeq.vst.so 0 \"\" 1919247729<56535472656571726561657100000000> \"\"\n"
      "        cWVxZe5e7f4AAAAAAgAAAAEAAAAAAAAAAgAAAAAAAAACAAAAAQAAAAAAAAACAAAAAAAAAAAAAAA=\n"
      "        AAAQAAAA\n      >\n      FXID {C1}\n      WAK 0 0\n    >\n"
      "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";
  r.Read(Project(Track("Mix", body, mix) + Track("Hard left", "", "    VOLPAN 1 -3 -1 -1 1\n")));
  ASSERT_EQ(r.session.tracks.size(), 2u);
  EXPECT_EQ(r.session.tracks[1].pan, -1);  // limited to -1..1
  const velm::TrackIn& t = r.session.tracks[0];
  EXPECT_EQ(t.volume, 1);  // folded into the envelope
  EXPECT_TRUE(t.mute);
  EXPECT_TRUE(t.solo);
  ASSERT_EQ(t.volumeEnvelope.size(), 2u);  // sorted by time
  EXPECT_EQ(t.volumeEnvelope[0].time, 0);
  EXPECT_EQ(t.volumeEnvelope[0].value, 0.5);
  EXPECT_EQ(t.volumeEnvelope[1].value, 0.25);
  EXPECT_EQ(r.warnings.Count("Track volumes were folded into their volume envelopes"), 1);
  ASSERT_EQ(t.panEnvelope.size(), 4u);
  EXPECT_EQ(t.panEnvelope[0].value, 0);    // the envelope's +1 is left: AAF 0
  EXPECT_EQ(t.panEnvelope[1].value, 1);    // -1 is right: AAF 1
  EXPECT_EQ(t.panEnvelope[2].value, 0.5);  // centre
  EXPECT_EQ(t.panEnvelope[3].value, 1);    // out of range, limited
  EXPECT_EQ(r.warnings.Count("Envelope segment shapes were exported as linear"), 2);
  for (const char* w : {"Mute envelopes were not exported", "Automation items were not exported",
                        "Track FX were not exported (AAF carries no plug-ins)",
                        "Sends were not exported (AAF has no routing)"})
    EXPECT_EQ(r.warnings.Count(w), 1) << w;
  EXPECT_EQ(r.warnings.Count("Width envelopes were not exported"), 0);  // inactive
}

TEST(ExportProjectReading, MasterTrackWarnings) {
  struct Case {
    const char* lines;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  <MASTERFXLIST\n    SHOW 0\n  >\n", {}},
      {"  MASTER_VOLUME 0.5 0 -1 -1 1\n", {"Master volume/pan was not exported"}},
      {"  MASTER_VOLUME 1 0.25 -1 -1 1\n", {"Master volume/pan was not exported"}},
      {"  <MASTERPANENV2\n    EGUID {D1}\n    ACT 1 -1\n    PT 0 0 0\n  >\n",
       {"Master envelopes were not exported"}},
      {"  <MASTERFXLIST\n    SHOW 0\n    <JS loser/limiter \"\"\n      0 - -\n    >\n  >\n",
       {"Master FX were not exported"}},
  };
  for (const Case& c : cases) {
    ReadResult r;
    r.Read(Project(c.lines));
    EXPECT_EQ(r.warnings.Lines(), c.warnings) << c.lines;
  }
}

TEST(ExportProjectReading, WarningsAreListedOnceWithTheirCount) {
  velm::ExportWarnings w;
  for (int i = 0; i < 5; ++i) w.Add("Take FX were not exported");
  w.Add("Master FX were not exported");
  w.Add("Automation items were not exported");
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"Automation items were not exported",
                                                 "Master FX were not exported",
                                                 "Take FX were not exported (5x)"}));
}

}  // namespace
}  // namespace velm_test
