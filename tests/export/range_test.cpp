// Exporting a part of a project: the time selection or a given range (in
// seconds or timecode) and the selected tracks. Items, fades, envelopes,
// markers and regions are cut at the range edges and moved to start at 0.
#include <iterator>

#include "aaf_view.h"
#include "export/project_range.h"
#include "export_fixtures.h"

namespace velm_test {
namespace {

constexpr int64_t kRate = 48000;

// Reads a project the way the exporter does for a range: the range and the
// tracks are resolved first, and what was read is cut to them.
struct RangeRead {
  ScratchFolder dir;
  velm::AafExportOptions options;
  velm::ExportWarnings warnings;
  velm::ExportIds ids{42};
  velm::AafExportReport report;
  velm::ExportSession session;
  std::string error;

  RangeRead() {
    WriteWav(dir / "a.wav", kRate, 1, 16, 20 * kRate);
    WriteWav(dir / "b.wav", kRate, 2, 16, 20 * kRate);
    options.searchFolders = {dir.path()};
  }
  void Given(double start, double end) {
    options.range = velm::ExportRange::kGiven;
    options.rangeStart.seconds = start;
    options.rangeEnd.seconds = end;
  }
  bool Read(const std::string& text) {
    velm::RppTree project;
    EXPECT_TRUE(velm::ParseRpp(text, project, error)) << error;
    velm::ProjectRange range;
    if (!velm::ResolveProjectRange(project.Root(), options, range, error)) return false;
    velm::ReadContext ctx{options, warnings, ids, report, session, &range};
    velm::ReadProject(project.Root(), ctx);
    report.clips -= velm::CutSessionToRange(range, session, warnings);
    return true;
  }
  const std::vector<velm::ClipOut>& Clips(size_t track = 0) const {
    return session.tracks.at(track).clips;
  }
};

std::string Fades(double in, double out) {
  return "      FADEIN 1 " + std::to_string(in) + " 0 1 0 0 0\n      FADEOUT 2 " +
         std::to_string(out) + " 0 1 0 0 0\n";
}

const char kFadesCut[] = "Fades cut by the range edges were shortened";

// Range 2 s to 6 s.
TEST(ProjectRange, ItemsAreCutAtBothEdgesWithTheirOffsetsRatesAndFades) {
  RangeRead r;
  r.Given(2, 6);
  const std::string secondTake =
      "      <SOURCE WAVE\n        FILE \"b.wav\"\n      >\n"
      "      TAKE SEL\n      NAME a.wav\n      SOFFS 3\n      PLAYRATE 0.5 1 0 -1 0 0.0025\n"
      "      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n";
  ASSERT_TRUE(r.Read(Project(Track(
      "T",
      // 1-3 s at rate 2 from 0.5 s: its fade-in lies before the range, its
      // fade-out inside it.
      Item(1, 2, "a.wav", Fades(0.5, 0.25), "      SOFFS 0.5\n      PLAYRATE 2 1 0 -1 0 0.0025\n") +
          // 5-8 s: the edge at 6 s runs through its 2.5 s fade-out.
          Item(5, 3, "a.wav", Fades(0.5, 2.5)) +
          // 1-7 s over both edges; the edge at 2 s runs through its fade-in.
          Item(1, 6, "a.wav", Fades(1.5, 0), "      SOFFS 1\n") +
          // The second, selected take plays at half speed from 3 s.
          Item(1.5, 1, "b.wav", "", "", secondTake) +
          // Outside the range: not read, so its missing file raises nothing.
          Item(7, 1, "missing.wav") + Item(0, 2, "missing.wav") +
          // Touches the range, but its audio starts only at 6.5 s.
          Item(5.5, 2, "b.wav", "", "      SOFFS -1\n")))));

  const auto& c = r.Clips();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].start, 0);  // sorted as read: first item
  EXPECT_EQ(c[0].end, 1 * kRate);
  EXPECT_DOUBLE_EQ(c[0].sourceOffset, 0.5 + 1 * 2);
  EXPECT_EQ(c[0].speed, 2);
  EXPECT_EQ(c[0].fadeIn, 0);
  EXPECT_EQ(c[0].fadeOut, kRate / 4);

  EXPECT_EQ(c[1].start, 3 * kRate);
  EXPECT_EQ(c[1].end, 4 * kRate);
  EXPECT_DOUBLE_EQ(c[1].sourceOffset, 0);
  EXPECT_EQ(c[1].fadeIn, kRate / 2);
  EXPECT_EQ(c[1].fadeOut, kRate / 2);  // 5.5-8 s of the fade, 5.5-6 s kept
  EXPECT_EQ(c[1].fadeOutShape, 2);

  EXPECT_EQ(c[2].start, 0);
  EXPECT_EQ(c[2].end, 4 * kRate);
  EXPECT_DOUBLE_EQ(c[2].sourceOffset, 2);
  EXPECT_EQ(c[2].fadeIn, kRate / 2);
  EXPECT_EQ(c[2].fadeOut, 0);

  EXPECT_EQ(c[3].start, 0);
  EXPECT_EQ(c[3].end, kRate / 2);
  EXPECT_DOUBLE_EQ(c[3].sourceOffset, 3 + 0.5 * 0.5);
  EXPECT_EQ(c[3].speed, 0.5);
  EXPECT_EQ(r.session.media[c[3].mediaIndex].path, r.dir / "a.wav");

  EXPECT_EQ(r.report.clips, 4);
  // b.wav was registered for the last item only and no clip plays it.
  ASSERT_EQ(r.session.media.size(), 1u);
  EXPECT_EQ(r.session.mediaIndex.size(), 1u);
  EXPECT_EQ(r.warnings.Count(kFadesCut), 2);
  EXPECT_EQ(r.warnings.Lines(),
            (std::vector<std::string>{
                std::string(kFadesCut) + " (2x)",
                "Item playback rates were exported as speed changes (pitch follows) (2x)",
                "Items that begin before their source were exported from where the source "
                "begins (the silence before it is no clip)",
                "Only the active take of items with several takes was exported"}));
}

TEST(ProjectRange, EnvelopesKeepTheirValuesAtTheEdges) {
  RangeRead r;
  r.Given(2, 6);
  const std::string takeEnvelope =
      "      <VOLENV\n        EGUID {E}\n        PT 0 0.2 0\n        PT 6 0.8 0\n      >\n";
  const std::string trackEnvelopes =
      "    <VOLENV2\n      EGUID {V}\n      PT 0 1 0\n      PT 4 0.5 0\n      PT 10 0.5 0\n    >\n"
      "    <PANENV2\n      EGUID {P}\n      PT 1 1 0\n    >\n";
  ASSERT_TRUE(r.Read(Project(
      Track("T", trackEnvelopes + Item(1, 6, "a.wav", "", "      VOLPAN 1 0 0.5 -1\n" + takeEnvelope) +
                     Item(1, 2, "a.wav", "", takeEnvelope)))));
  const velm::TrackIn& t = r.session.tracks.at(0);
  ASSERT_EQ(t.volumeEnvelope.size(), 3u);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[0].time, 0);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[0].value, 0.75);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[1].time, 2);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[1].value, 0.5);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[2].time, 4);
  EXPECT_DOUBLE_EQ(t.volumeEnvelope[2].value, 0.5);
  // A single point holds its value over the whole range.
  ASSERT_EQ(t.panEnvelope.size(), 2u);
  EXPECT_DOUBLE_EQ(t.panEnvelope[1].time, 4);
  EXPECT_DOUBLE_EQ(t.panEnvelope[1].value, 0);

  // The take envelope of the 1-7 s item runs 0.2 to 0.8 over its 6 s: 0.3 at
  // 2 s and 0.7 at 6 s, times the take volume 0.5.
  const auto& c = r.Clips();
  ASSERT_EQ(c.size(), 2u);
  ASSERT_EQ(c[0].volumeEnvelope.size(), 2u);
  EXPECT_DOUBLE_EQ(c[0].volumeEnvelope[0].time, 0);
  EXPECT_NEAR(c[0].volumeEnvelope[0].value, 0.15, 1e-12);
  EXPECT_DOUBLE_EQ(c[0].volumeEnvelope[1].time, 4);
  EXPECT_NEAR(c[0].volumeEnvelope[1].value, 0.35, 1e-12);
  // 1-3 s: its envelope over 2-3 s is still a ramp.
  EXPECT_EQ(c[1].volumeEnvelope.size(), 2u);
  // Every media file is still in use and keeps its record.
  ASSERT_EQ(r.session.media.size(), 1u);
  EXPECT_EQ(r.session.media[0].path, r.dir / "a.wav");
}

TEST(ProjectRange, MarkersAndRegionsInsideTheRangeAreClippedToIt) {
  RangeRead r;
  r.Given(2, 6);
  ASSERT_TRUE(r.Read(Project(
      Track("T", "") + "  PROJOFFS 3600 0 0\n"
      "  MARKER 1 1 \"Before\" 0\n  MARKER 2 2 \"At start\" 0\n  MARKER 3 5.5 \"Inside\" 0\n"
      "  MARKER 4 6 \"At end\" 0\n"
      "  MARKER 5 1 \"Over start\" 1\n  MARKER 5 3 \"\" 1\n"
      "  MARKER 6 5 \"Over end\" 1\n  MARKER 6 9 \"\" 1\n"
      "  MARKER 7 3 \"Inside region\" 1\n  MARKER 7 4 \"\" 1\n"
      "  MARKER 8 6 \"After\" 1\n  MARKER 8 8 \"\" 1\n")));
  struct Expected {
    double position, length;
    const char* name;
  };
  // In the order of their original positions.
  const Expected expected[] = {{0, 1, "Over start"},
                               {0, 0, "At start"},
                               {1, 1, "Inside region"},
                               {3, 1, "Over end"},
                               {3.5, 0, "Inside"}};
  const auto& m = r.session.markers;
  ASSERT_EQ(m.size(), std::size(expected));
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].name, expected[i].name);
    EXPECT_DOUBLE_EQ(m[i].position, expected[i].position) << m[i].name;
    EXPECT_DOUBLE_EQ(m[i].length, expected[i].length) << m[i].name;
  }
  EXPECT_DOUBLE_EQ(r.session.projectOffset, 3602);
}

TEST(ProjectRange, SelectedTracksAndTheChildrenOfSelectedFolders) {
  RangeRead r;
  r.options.selectedTracksOnly = true;
  auto track = [](const char* name, const char* lines) {
    return Track(name, std::string(lines) + Item(0, 1, "a.wav"));
  };
  ASSERT_TRUE(r.Read(Project(
      track("Loose", "    SEL 0\n") + track("Folder", "    SEL 1\n    ISBUS 1 1\n") +
      track("Child", "    ISBUS 0 0\n") + track("Inner folder", "    SEL 1\n    ISBUS 1 1\n") +
      track("Inner child", "    ISBUS 2 -2\n") + track("After", "    SEL 0\n    ISBUS 0 0\n") +
      track("Other folder", "    SEL 0\n    ISBUS 1 1\n") + track("Picked", "    SEL 1\n") +
      track("Last of other", "    ISBUS 2 -1\n") + track("Alone", "    SEL 1\n"))));
  std::vector<std::string> names;
  for (const velm::TrackIn& t : r.session.tracks) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Child", "Inner folder", "Inner child",
                                             "Picked", "Alone"}));
}

TEST(ProjectRange, TimecodeAtTheProjectsFrameRate) {
  struct Case {
    const char* text;
    int32_t num, den, fps;
    bool drop;
    double seconds;  // < 0: not a timecode at that rate
  };
  const Case cases[] = {
      {"00:00:10:12", 25, 1, 25, false, 10.48},
      {"01:00:00:00", 24, 1, 24, false, 3600},
      {"00:00:10:00", 30000, 1001, 30, false, 300 * 1001.0 / 30000},
      {"00:01:00;02", 30000, 1001, 30, true, 1800 * 1001.0 / 30000},
      {"00:10:00;00", 30000, 1001, 30, true, 17982 * 1001.0 / 30000},
      {"00:01:00;00", 30000, 1001, 30, true, -1},  // dropped frame number
      {"00:00:00:25", 25, 1, 25, false, -1},
      {"00:60:00:00", 25, 1, 25, false, -1},
      {"00:00:10", 25, 1, 25, false, -1},
      {"00:00:10:00:00", 25, 1, 25, false, -1},
      {"00:00:1a:00", 25, 1, 25, false, -1},
      {"-1:00:00:00", 25, 1, 25, false, -1},
  };
  for (const Case& c : cases) {
    double seconds = -1;
    const bool ok = velm::TimecodeToSeconds(c.text, c.num, c.den, c.fps, c.drop, seconds);
    EXPECT_EQ(ok, c.seconds >= 0) << c.text;
    if (ok) {
      EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.text;
    }
  }
}

TEST(ProjectRange, EmptyRangesAndSelectionsFailTheExportAndWriteNothing) {
  struct Case {
    const char* lines;
    velm::ExportRange range;
    const char* start;
    const char* end;
    bool selectedTracks;
    const char* error;
  };
  const Case cases[] = {
      {"", velm::ExportRange::kTimeSelection, "", "", false, "The project has no time selection"},
      {"  SELECTION 4 4\n", velm::ExportRange::kTimeSelection, "", "", false,
       "The project has no time selection"},
      {"", velm::ExportRange::kGiven, "5", "3", false, "The export range is empty"},
      {"", velm::ExportRange::kGiven, "5", "5.00001", false, "The export range is empty"},
      {"", velm::ExportRange::kGiven, "-1", "3", false,
       "The export range starts before the project start"},
      // 00:59:59:00 lies before a start offset of one hour.
      {"  PROJOFFS 3600 0 0\n", velm::ExportRange::kGiven, "00:59:59:00", "01:00:01:00", false,
       "The export range starts before the project start"},
      {"", velm::ExportRange::kGiven, "00:00:01:30", "00:00:02:00", false,
       "Not a timecode at the project's frame rate: 00:00:01:30"},
      {"", velm::ExportRange::kWholeProject, "", "", true, "No track is selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder dir;
    velm::AafExportOptions options;
    options.range = c.range;
    auto edge = [](const char* text, velm::ExportTime& t) {
      if (std::string(text).find(':') != std::string::npos)
        t.timecode = text;
      else if (*text)
        t.seconds = std::stod(text);
    };
    edge(c.start, options.rangeStart);
    edge(c.end, options.rangeEnd);
    options.selectedTracksOnly = c.selectedTracks;
    velm::AafExportReport report;
    std::string error;
    const std::string text = Project(std::string(c.lines) + "  TIMEMODE 5 0 -1 25 0 0 -1\n" +
                                     Track("T", "    SEL 0\n"));
    EXPECT_FALSE(velm::ExportAaf(text, dir / "out.aaf", options, report, error));
    EXPECT_EQ(error, c.error);
    std::vector<std::string> names;
    std::vector<bool> folders;
    ASSERT_TRUE(velm::ListDirectory(dir.path(), names, folders));
    EXPECT_TRUE(names.empty());
  }
}

// The whole file: the composition is as long as the range, its timecode
// starts at the range start, and markers and clips sit where the range puts
// them.
TEST(ProjectRange, TimeSelectionExportStartsTheCompositionAtTheSelection) {
  ScratchFolder dir;
  WriteWav(dir / "a.wav", kRate, 1, 16, 20 * kRate);
  velm::AafExportOptions options;
  options.searchFolders = {dir.path()};
  options.range = velm::ExportRange::kTimeSelection;
  velm::AafExportReport report;
  std::string error;
  const std::string target = dir / "out.aaf";
  ASSERT_TRUE(velm::ExportAaf(
      Project("  TIMEMODE 5 0 -1 25 0 0 -1\n  PROJOFFS 3600 0 0\n  SELECTION 2 8\n" +
              Track("T", Item(1, 3, "a.wav", "", "      SOFFS 0.5\n")) +
              "  MARKER 1 3 \"Hit\" 0\n  MARKER 2 9 \"Late\" 0\n"),
      target, options, report, error))
      << error;
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(report.clips, 1);

  AafView v;
  ASSERT_TRUE(v.Open(target));
  auto slots = v.Slots(v.Composition());
  ASSERT_EQ(slots.size(), 3u);  // timecode, T, markers
  auto tc = v.Segment(slots[0]);
  EXPECT_EQ(v.Int(tc, "Timecode", "Start"), 3602 * 25);
  EXPECT_EQ(v.Int(tc, "Component", "Length"), 6 * 25);

  auto sequence = v.Segment(slots[1]);
  EXPECT_EQ(v.Int(sequence, "Component", "Length"), 6 * kRate);
  auto parts = v.Components(sequence);
  ASSERT_EQ(v.Classes(parts), (std::vector<std::string>{"SourceClip", "Filler"}));
  EXPECT_EQ(v.Int(parts[0], "Component", "Length"), 2 * kRate);
  EXPECT_EQ(v.Int(parts[0], "SourceClip", "StartTime"), kRate * 3 / 2);
  EXPECT_EQ(v.Int(parts[1], "Component", "Length"), 4 * kRate);

  auto masters = v.MobsOf("MasterMob");
  ASSERT_EQ(masters.size(), 1u);
  EXPECT_EQ(v.String(masters[0], "Mob", "Name"), "a.wav");  // the take's name

  auto markers = v.Components(v.Segment(slots[2]));
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(v.Int(markers[0], "Event", "Position"), kRate);
  EXPECT_EQ(v.String(markers[0], "Event", "Comment"), "Hit");
}

}  // namespace
}  // namespace velm_test
