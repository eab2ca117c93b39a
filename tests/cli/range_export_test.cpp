// velmora export with a time selection, a timecode range and selected
// tracks: the AAF file imported back holds the cut items, to the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../export/export_fixtures.h"
#include "rpp/rpp.h"
#include "run_velmora.h"
#include "util/files.h"

namespace velm_test {
namespace {

// Every time lands on a sample of the 48 kHz project and comes back within
// half a sample, so a one-sample slip is always outside (the small extra is
// double rounding).
constexpr double kHalfSample = 0.5 / 48000 + 1e-9;

double LineNum(const velm::RppNode& node, const char* name, size_t index) {
  const velm::RppNode* line = node.Child(name);
  return line ? line->Num(index, 0) : 0;
}

double FadeLength(const velm::RppNode& item, const char* name) {
  const double curve = LineNum(item, name, 3);
  return curve > 0 ? curve : LineNum(item, name, 2);
}

// 25 fps, one hour of start offset, the selection from 2.52 s (frame 63)
// to 7.24 s; only "Dialog" is selected.
std::string RangeProject() {
  return Project(
      "  TIMEMODE 5 0 -1 25 0 0 -1\n  PROJOFFS 3600 0 0\n  SELECTION 2.52 7.24\n" +
      Track("Dialog", "    SEL 1\n" +
                          Item(1, 4, "a.wav",
                               "      FADEIN 1 0.25 0 1 0 0 0\n      FADEOUT 1 0.5 0 1 0 0 0\n",
                               "      SOFFS 0.5\n      PLAYRATE 1.5 1 0 -1 0 0.0025\n") +
                          Item(6, 3, "a.wav", "      FADEIN 1 0.5 0 1 0 0 0\n")) +
      Track("Music", "    SEL 0\n" + Item(0, 10, "a.wav")) +
      "  MARKER 1 1 \"Before\" 0\n  MARKER 2 3 \"Hit\" 0\n"
      "  MARKER 3 2 \"Scene\" 1\n  MARKER 3 4 \"\" 1\n");
}

TEST(RangeExport, CutItemsAndMarkersComeBackToTheSample) {
  if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
  ScratchFolder dir;
  WriteWav(dir / "a.wav", 48000, 1, 16, 20 * 48000);
  const std::string project = dir / "range.rpp";
  const std::string body = RangeProject();
  WriteBytes(project, std::vector<uint8_t>(body.begin(), body.end()));

  // The selection, and the same stretch given as timecode as REAPER shows it.
  for (const std::vector<std::string>& range : std::vector<std::vector<std::string>>{
           {"--time-selection"}, {"--range", "01:00:02:13", "01:00:07:06"}}) {
    SCOPED_TRACE(range[0]);
    const std::string aaf = dir / "range.aaf";
    const std::string back = dir / "back.rpp";
    velm::RemoveFile(aaf);
    velm::RemoveFile(back);
    std::vector<std::string> args = {"export", project, "-o", aaf};
    args.insert(args.end(), range.begin(), range.end());
    args.push_back("--selected-tracks");
    const CommandRun exported = Velmora(args);
    ASSERT_EQ(exported.status, 0) << exported.out;
    const CommandRun imported = Velmora({"import", aaf, "-o", back});
    ASSERT_EQ(imported.status, 0) << imported.out;

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(velm::ReadFileBytes(back, bytes));
    velm::RppTree tree;
    std::string error;
    ASSERT_TRUE(velm::ParseRpp(std::string(bytes.begin(), bytes.end()), tree, error)) << error;
    const velm::RppNode& root = tree.Root();
    EXPECT_NEAR(LineNum(root, "PROJOFFS", 1), 3602.52, kHalfSample);

    const std::vector<const velm::RppNode*> tracks = root.Children("TRACK");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->Child("NAME")->Token(1), "Dialog");
    std::vector<const velm::RppNode*> items = tracks[0]->Children("ITEM");
    ASSERT_EQ(items.size(), 2u);
    std::sort(items.begin(), items.end(), [](const velm::RppNode* a, const velm::RppNode* b) {
      return LineNum(*a, "POSITION", 1) < LineNum(*b, "POSITION", 1);
    });
    struct Expected {
      double position, length, offset, rate, fadeIn, fadeOut;
    };
    const Expected expected[] = {
        // 1-5 s from 0.5 s at rate 1.5, cut at 2.52 s: 1.52 s later in the
        // item is 2.28 s later in the source; its fade-in lay before.
        {0, 2.48, 0.5 + 1.52 * 1.5, 1.5, 0, 0.5},
        // 6-9 s cut at 7.24 s.
        {3.48, 1.24, 0, 1, 0.5, 0},
    };
    for (size_t i = 0; i < items.size(); ++i) {
      const velm::RppNode& item = *items[i];
      const Expected& e = expected[i];
      EXPECT_NEAR(LineNum(item, "POSITION", 1), e.position, kHalfSample) << i;
      EXPECT_NEAR(LineNum(item, "LENGTH", 1), e.length, kHalfSample) << i;
      EXPECT_NEAR(LineNum(item, "SOFFS", 1), e.offset, kHalfSample) << i;
      EXPECT_NEAR(item.Child("PLAYRATE") ? LineNum(item, "PLAYRATE", 1) : 1, e.rate, 1e-9) << i;
      EXPECT_NEAR(FadeLength(item, "FADEIN"), e.fadeIn, kHalfSample) << i;
      EXPECT_NEAR(FadeLength(item, "FADEOUT"), e.fadeOut, kHalfSample) << i;
      const velm::RppNode* source = item.Child("SOURCE");
      ASSERT_NE(source, nullptr);
      ASSERT_NE(source->Child("FILE"), nullptr);
      EXPECT_EQ(source->Child("FILE")->Token(1), dir / "a.wav") << i;
    }

    // The region from 2 s to 4 s is clipped to 2.52-4 s; "Before" is gone.
    std::vector<std::string> names;
    int sceneIndex = -1;
    for (const velm::RppNode* m : root.Children("MARKER")) {
      const std::string name(m->Token(3));
      names.push_back(name);
      // On the timeline as REAPER shows it, start offset included.
      const double shown = m->Num(2, -1) + LineNum(root, "PROJOFFS", 1);
      if (name == "Hit") {
        EXPECT_NEAR(shown, 3603, kHalfSample);
      }
      if (name == "Scene") {
        sceneIndex = m->Int(1, 0);
        EXPECT_NEAR(shown, 3602.52, kHalfSample);
      }
      if (name.empty() && m->Int(1, 0) == sceneIndex) {
        EXPECT_NEAR(shown, 3604, kHalfSample);
      }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "Before"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Hit"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Scene"), 1);
  }
}

TEST(RangeExport, UsageAndRangeErrors) {
  if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
  ScratchFolder dir;
  const std::string project = dir / "p.rpp";
  const std::string body = RangeProject();
  WriteBytes(project, std::vector<uint8_t>(body.begin(), body.end()));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--range", "5"}, 2, "--range needs a start and an end"},
      {{"--range", "1", "2s"}, 2, "--range needs seconds or HH:MM:SS:FF timecodes"},
      {{"--time-selection", "--range", "1", "2"}, 2, "give one of --time-selection and --range, once"},
      {{"--range", "01:00:01:25", "01:00:02:00"}, 1,
       "Not a timecode at the project's frame rate: 01:00:01:25"},
      {{"--range", "3", "3"}, 1, "The export range is empty"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export", project, "-o", dir / "p.aaf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandRun run = Velmora(args);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.message << "\n" << run.out;
    EXPECT_FALSE(velm::FileExists(dir / "p.aaf")) << c.message;
  }
  const CommandRun help = Velmora({"export", "--help"});
  EXPECT_NE(help.out.find("--time-selection"), std::string::npos);
  EXPECT_NE(help.out.find("--selected-tracks"), std::string::npos);
}

}  // namespace
}  // namespace velm_test
