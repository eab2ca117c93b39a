// Items and takes: active take, sources, loops, offsets, channels, gains,
// take envelopes and fades.
#include "export/envelope_cut.h"
#include "export_fixtures.h"

namespace velm_test {
namespace {

constexpr int64_t kRate = 48000;

// A scratch folder with a 4-second mono and a 4-second stereo WAV file.
struct ItemFixture : ::testing::Test {
  ScratchFolder dir;
  ReadResult r;
  void SetUp() override {
    WriteWav(dir / "mono.wav", kRate, 1, 16, 4 * kRate);
    WriteWav(dir / "stereo.wav", kRate, 2, 24, 4 * kRate);
    r.options.searchFolders = {dir.path()};
  }
  void ReadItems(const std::string& items) { r.Read(Project(Track("T", items))); }
};

TEST_F(ItemFixture, ActiveTakeIsTheLastSelectedOne) {
  auto twoTakes = [](const char* secondTake) {
    return Item(0, 1, "mono.wav", "", "",
                "      <SOURCE WAVE\n        FILE \"mono.wav\"\n      >\n"
                "      " + std::string(secondTake) + "\n      NAME stereo.wav\n"
                "      VOLPAN 1 0 0.5 -1\n      SOFFS 1\n"
                "      <SOURCE WAVE\n        FILE \"stereo.wav\"\n      >\n");
  };
  ReadItems(twoTakes("TAKE SEL") + twoTakes("TAKE"));
  const auto& clips = r.Clips();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(r.session.media[clips[0].mediaIndex].path, dir / "stereo.wav");
  EXPECT_EQ(clips[0].sourceOffset, 1);
  EXPECT_EQ(clips[0].volume, 0.5);
  EXPECT_EQ(r.session.media[clips[1].mediaIndex].path, dir / "mono.wav");
  EXPECT_EQ(clips[1].volume, 1);
  EXPECT_EQ(r.warnings.Count("Only the active take of items with several takes was exported"), 2);
}

TEST_F(ItemFixture, LoopedItemsAreUnrolledIntoPieces) {
  struct Case {
    double length, offset, rate;
    std::vector<std::array<double, 3>> pieces;  // start, end, source offset (seconds)
  };
  const Case cases[] = {
      {10, 0, 1, {{0, 4, 0}, {4, 8, 0}, {8, 10, 0}}},
      {6, 5, 1, {{0, 3, 1}, {3, 6, 0}}},
      {6, -1, 1, {{0, 1, 3}, {1, 5, 0}, {5, 6, 0}}},
      {3, 0, 2, {{0, 2, 0}, {2, 3, 0}}},
      {3, 0.5, 1, {{0, 3, 0.5}}},  // fits in the source: not looped
  };
  for (const Case& c : cases) {
    ReadResult rr;
    rr.options.searchFolders = {dir.path()};
    char take[80];
    std::snprintf(take, sizeof take, "      SOFFS %g\n      PLAYRATE %g 1 0 -1 0 0.0025\n", c.offset, c.rate);
    rr.Read(Project(Track("T", Item(1, c.length, "mono.wav", "      LOOP 1\n", take))));
    SCOPED_TRACE(c.length + c.offset);
    const auto& clips = rr.Clips();
    ASSERT_EQ(clips.size(), c.pieces.size());
    for (size_t i = 0; i < clips.size(); ++i) {
      EXPECT_EQ(clips[i].start, static_cast<int64_t>((1 + c.pieces[i][0]) * kRate));
      EXPECT_EQ(clips[i].end, static_cast<int64_t>((1 + c.pieces[i][1]) * kRate));
      EXPECT_NEAR(clips[i].sourceOffset, c.pieces[i][2], 1e-9);
      EXPECT_EQ(clips[i].speed, c.rate);
    }
  }
}

TEST_F(ItemFixture, EndlessLoopsStopAfterTenThousandPiecesWithAWarning) {
  WriteWav(dir / "blip.wav", kRate, 1, 16, 480);  // 10 ms
  ReadItems(Item(0, 200, "blip.wav", "      LOOP 1\n"));
  EXPECT_EQ(r.Clips().size(), 10000u);
  EXPECT_EQ(r.report.clips, 10000);
  EXPECT_EQ(r.warnings.Count("Looped items were cut off after 10000 repetitions"), 1);
}

TEST_F(ItemFixture, NegativeOffsetsAndItemsBeforeTheStart) {
  // Source offset -2: the clip starts 2 s into the item and plays the last
  // second of the 3 s fade-in, as clip gain from where the fade has got to.
  ReadItems(Item(0, 4, "mono.wav", "      FADEIN 0 3 0 0 0 0 0\n", "      SOFFS -2\n") +
            Item(-1, 3, "mono.wav", "", "      PLAYRATE 2 1 0 -1 0 0.0025\n"));
  const auto& clips = r.Clips();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].start, 2 * kRate);
  EXPECT_EQ(clips[0].end, 4 * kRate);
  EXPECT_EQ(clips[0].sourceOffset, 0);
  EXPECT_EQ(clips[0].fadeIn, 0);
  ASSERT_FALSE(clips[0].volumeEnvelope.empty());
  EXPECT_NEAR(clips[0].volumeEnvelope.front().value, 2.0 / 3, 1e-9);
  EXPECT_NEAR(velm::EnvelopeValueAt(clips[0].volumeEnvelope, 0.5), 2.5 / 3, 1e-9);
  EXPECT_EQ(clips[0].volumeEnvelope.back().time, 2);
  EXPECT_EQ(clips[0].volumeEnvelope.back().value, 1);
  EXPECT_EQ(clips[1].start, 0);
  EXPECT_EQ(clips[1].end, 2 * kRate);
  EXPECT_EQ(clips[1].sourceOffset, 2);  // 1 second times the rate
  EXPECT_EQ(r.warnings.Count("Items before the project start were cut"), 1);
  EXPECT_EQ(r.warnings.Count("Fades that play only in part (cut by the item's start, split by "
                             "its loops or longer than the item) were written as clip gain"),
            1);
  EXPECT_EQ(r.warnings.Count("Item playback rates were exported as speed changes (pitch follows)"), 1);
}

TEST_F(ItemFixture, ChannelModes) {
  struct Case {
    int mode;
    const char* file;
    std::vector<int32_t> channels;
    const char* warning;
  };
  const Case cases[] = {
      {0, "stereo.wav", {0, 1}, nullptr},
      {1, "stereo.wav", {1, 0}, nullptr},
      {1, "mono.wav", {0}, nullptr},
      {2, "stereo.wav", {0, 1}, "Mono downmix of items was not exported (all channels kept)"},
      {3, "stereo.wav", {0}, nullptr},
      {4, "stereo.wav", {1}, nullptr},
      {5, "stereo.wav", {0, 1}, "An item channel mode was not exported (all channels kept)"},
      {4, "mono.wav", {0}, "An item channel mode was not exported (all channels kept)"},
  };
  for (const Case& c : cases) {
    ReadResult rr;
    rr.options.searchFolders = {dir.path()};
    rr.Read(Project(Track("T", Item(0, 1, c.file, "", "      CHANMODE " + std::to_string(c.mode) + "\n"))));
    SCOPED_TRACE(std::to_string(c.mode) + c.file);
    ASSERT_EQ(rr.Clips().size(), 1u);
    EXPECT_EQ(rr.Clips()[0].channels, c.channels);
    EXPECT_EQ(rr.warnings.Lines(), c.warning ? std::vector<std::string>{c.warning}
                                             : std::vector<std::string>{});
  }
}

TEST_F(ItemFixture, GainsAndTakeVolumeEnvelope) {
  const std::string constantEnv =
      "      <VOLENV\n        EGUID {E1}\n        ACT 1 -1\n        VIS 1 1 1\n"
      "        PT 0 0.5 0\n        PT 3 0.5 0\n      >\n";
  const std::string rampEnv =
      "      <VOLENV\n        EGUID {E2}\n        ACT 1 -1\n        PT 0 0 0\n        PT 2 1 0\n"
      "        PT 4 1 0\n      >\n";
  ReadItems(Item(0, 2, "mono.wav", "", "      VOLPAN 0.5 0 0.8 -1\n") +
            Item(2, 2, "mono.wav", "", "      TAKEVOLPAN 0.25 0.5\n" + constantEnv) +
            // Rate 2 halves the envelope times to 0, 1 and 2 s; the clip covers 0-1.5 s.
            Item(5, 1.5, "mono.wav", "", "      SOFFS 1\n      PLAYRATE 2 1 0 -1 0 0.0025\n" + rampEnv));
  const auto& clips = r.Clips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_DOUBLE_EQ(clips[0].volume, 0.4);
  EXPECT_TRUE(clips[0].volumeEnvelope.empty());
  EXPECT_DOUBLE_EQ(clips[1].volume, 0.25);  // 0.5 take volume times the constant 0.5
  EXPECT_TRUE(clips[1].volumeEnvelope.empty());
  EXPECT_EQ(r.warnings.Count("Take pan was not exported"), 1);
  const auto& env = clips[2].volumeEnvelope;
  ASSERT_EQ(env.size(), 3u);
  EXPECT_DOUBLE_EQ(env[0].value, 0);
  EXPECT_DOUBLE_EQ(env[1].time, 1);
  EXPECT_DOUBLE_EQ(env[1].value, 1);
  EXPECT_DOUBLE_EQ(env[2].time, 1.5);
  EXPECT_DOUBLE_EQ(env[2].value, 1);
  EXPECT_EQ(clips[2].volume, 1);
}

TEST_F(ItemFixture, EnvelopeIsCutToEachClip) {
  const std::string env =
      "      <VOLENV\n        EGUID {E3}\n        PT 1 0 0\n        PT 2 1 0\n        PT 2 0.5 0\n"
      "        PT 3 0.25 0\n      >\n";
  ReadItems(Item(10, 4, "mono.wav", "", "      VOLPAN 1 0 2 -1\n" + env));
  const auto& e = r.Clips().at(0).volumeEnvelope;
  // {0, v(0)}, the three inner points, {4, v(4)}; values times the take volume 2.
  std::vector<std::pair<double, double>> want = {{0, 0}, {1, 0}, {2, 2}, {2, 1}, {3, 0.5}, {4, 0.5}};
  ASSERT_EQ(e.size(), want.size());
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_DOUBLE_EQ(e[i].time, want[i].first) << i;
    EXPECT_DOUBLE_EQ(e[i].value, want[i].second) << i;
  }
}

TEST_F(ItemFixture, SourcesThatYieldNothing) {
  const std::string midi = "      <SOURCE MIDIPOOL\n        HASDATA 1 960 QN\n        POOLEDEVTS {P1}\n      >\n";
  const std::string empty = "      <SOURCE EMPTY\n      >\n";
  const std::string video = "      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >\n";
  const std::string click = "      <SOURCE CLICK\n        CLICKSRC 0\n      >\n";
  ReadItems(Item(0, 1, "", "", "", midi) + Item(0, 1, "", "", "", empty) +
            Item(0, 1, "", "", "", video) + Item(0, 1, "", "", "", click) +
            Item(0, 0, "mono.wav") + "    <ITEM\n      POSITION 0\n      LENGTH 1\n    >\n");
  EXPECT_TRUE(r.session.tracks.empty());
  EXPECT_TRUE(r.session.media.empty());
  EXPECT_EQ(r.warnings.Lines(),
            (std::vector<std::string>{"Empty items were not exported (2x)",
                                      "Items of length 0 were not exported",
                                      "Items with CLICK sources were not exported",
                                      "Items with VIDEO sources were not exported",
                                      "MIDI items were not exported (AAF has no MIDI)",
                                      "Track \"T\" was not exported (none of its items could be)"}));
}

TEST_F(ItemFixture, SectionSources) {
  const std::string section =
      "      <SOURCE SECTION\n        LENGTH 1.5\n        STARTPOS 2\n        OVERLAP 0.01\n"
      "        MODE 3\n        <SOURCE WAVE\n          FILE \"stereo.wav\"\n        >\n      >\n";
  ReadItems(Item(0, 4, "stereo.wav", "      LOOP 1\n", "      SOFFS 0.5\n", section));
  const auto& clips = r.Clips();
  ASSERT_EQ(clips.size(), 3u);  // 0-1 from 2.5 s, 1-2.5 and 2.5-4 from 2 s
  EXPECT_EQ(clips[0].end, 1 * kRate);
  EXPECT_DOUBLE_EQ(clips[0].sourceOffset, 2.5);
  EXPECT_EQ(clips[1].end, 2 * kRate + kRate / 2);
  EXPECT_DOUBLE_EQ(clips[1].sourceOffset, 2);
  EXPECT_EQ(r.warnings.Count("Reversed items were exported playing forwards"), 1);
}

TEST_F(ItemFixture, RelativePathsResolveAgainstTheSearchFolders) {
  ScratchFolder other;
  WriteWav(other / "only-here.wav", kRate, 1, 16, kRate);
  r.options.searchFolders = {dir.path(), other.path()};
  ReadItems(Item(0, 1, "only-here.wav") + Item(1, 1, "mono.wav") + Item(2, 1, "nowhere.wav") +
            Item(3, 1, other / "only-here.wav") + Item(4, 1, "sub\\mono.wav"));
  ASSERT_EQ(r.session.media.size(), 4u);
  EXPECT_EQ(r.session.media[0].path, other / "only-here.wav");
  EXPECT_EQ(r.session.media[1].path, dir / "mono.wav");
  EXPECT_EQ(r.session.media[2].path, dir / "nowhere.wav");  // first folder when found nowhere
  EXPECT_EQ(r.session.media[3].path, dir / "sub/mono.wav");
  EXPECT_EQ(r.Clips()[3].mediaIndex, 0);  // same file, same record
}

}  // namespace
}  // namespace velm_test
