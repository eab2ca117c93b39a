// Audio and video items: geometry, media paths, source types and warps.
#include <cstdio>

#include "convert_fixture.h"
#include "support/temp_folder.h"
#include "util/files.h"

using convert_test::Convert;
using convert_test::Num;
using convert_test::OneTrack;
using convert_test::Project;

namespace {

std::string AudioFile(const std::string& path, const std::string& attributes = "duration=\"10\"",
                      const std::string& element = "Audio") {
  return "<" + element + " " + attributes + "><File path=\"" + path + "\" external=\"true\"/></" +
         element + ">";
}

std::string SecondsClip(const std::string& attributes, const std::string& content) {
  return "<Clips><Clip " + attributes + ">" + content + "</Clip></Clips>";
}

const char* kSeconds = " timeUnit=\"seconds\"";

}  // namespace

TEST(ConvertAudio, ItemGeometryFollowsTheWindowAndTheFile) {
  const std::string a = AudioFile("/m/a.wav");
  struct Case {
    const char* name;
    std::string lanes;
    double position, length, offset, fadeIn, fadeOut;
  } cases[] = {
      {"window inside the file",
       SecondsClip("time=\"2\" duration=\"4\" playStart=\"1\" fadeInTime=\"0.5\" fadeOutTime=\"0.5\"", a),
       2, 4, 1, 0.5, 0.5},
      {"window opens before the file",
       SecondsClip("time=\"0\" duration=\"6\" playStart=\"-1\" fadeInTime=\"0.5\" fadeOutTime=\"0.5\"", a),
       1, 5, 0, 0, 0.5},
      {"window beyond the file end",
       SecondsClip("time=\"0\" duration=\"10\" fadeOutTime=\"1\"", AudioFile("/m/a.wav", "duration=\"3\"")),
       0, 3, 0, 0, 0},
      {"no duration fills the window",
       SecondsClip("time=\"1\" duration=\"2\"", AudioFile("/m/a.wav", "")), 1, 2, 0, 0, 0},
      {"fades longer than the item are cut",
       SecondsClip("time=\"0\" duration=\"1\" fadeInTime=\"3\" fadeOutTime=\"4\"", a), 0, 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.lanes, kSeconds));
    ASSERT_TRUE(r.ok) << c.name;
    auto items = r.Items(0);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(Num(items[0], "POSITION", 1), c.position) << c.name;
    EXPECT_DOUBLE_EQ(Num(items[0], "LENGTH", 1), c.length) << c.name;
    EXPECT_DOUBLE_EQ(Num(items[0], "SOFFS", 1), c.offset) << c.name;
    EXPECT_DOUBLE_EQ(Num(items[0], "FADEIN", 2), c.fadeIn) << c.name;
    EXPECT_DOUBLE_EQ(Num(items[0], "FADEOUT", 2), c.fadeOut) << c.name;
  }
  // Unbounded and without a length: nothing to play.
  auto open = Convert(OneTrack(AudioFile("/m/a.wav", ""), kSeconds));
  EXPECT_EQ(open.report.itemCount, 0);
}

TEST(ConvertAudio, ItemLines) {
  auto r = Convert(OneTrack(
      SecondsClip("time=\"1\" duration=\"2\" name=\"Take &quot;1&quot;\" enable=\"false\"",
                  AudioFile("/m/a.wav", "duration=\"9\" xChannel=\"1\" algorithm=\"repitch\"")),
      kSeconds));
  ASSERT_TRUE(r.ok);
  std::vector<std::string> lines;
  for (const auto& child : r.Items(0).at(0)->Children()) lines.emplace_back(child.Text());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "POSITION 1", "LENGTH 2", "LOOP 0", "MUTE 1 0", "FADEIN 0 0 0 0 0 0 0",
                       "FADEOUT 0 0 0 0 0 0 0", "NAME 'Take \"1\"'", "SOFFS 0",
                       "PLAYRATE 1 0 0 -1 0 0.0025", "CHANMODE 4", "SOURCE WAVE"}));
  EXPECT_EQ(r.Items(0).at(0)->Child("SOURCE")->Child("FILE")->Text(), "FILE \"/m/a.wav\"");
}

TEST(ConvertAudio, SourceTypesAndNames) {
  struct Case {
    std::string content;
    const char* clipName;  // nullptr: the clip has no name attribute
    const char* sourceType;
    const char* name;
  } cases[] = {
      {AudioFile("/m/LOUD.OGG"), nullptr, "VORBIS", "LOUD.OGG"},
      {AudioFile("/m/x.flac"), "", "FLAC", "x.flac"},
      {AudioFile("/m/x.mp3"), "Verse", "MP3", "Verse"},
      {AudioFile("/m/x.opus"), nullptr, "OPUS", "x.opus"},
      {AudioFile("/m/x.aif"), nullptr, "WAVE", "x.aif"},
      {AudioFile("/m/noext"), nullptr, "WAVE", "noext"},
      {AudioFile("/m/film.mov", "duration=\"10\"", "Video"), nullptr, "VIDEO", "film.mov"},
  };
  for (const auto& c : cases) {
    std::string attributes = "time=\"0\" duration=\"1\"";
    if (c.clipName) attributes += std::string(" name=\"") + c.clipName + "\"";
    auto r = Convert(OneTrack(SecondsClip(attributes, c.content), kSeconds));
    ASSERT_TRUE(r.ok);
    auto item = r.Items(0).at(0);
    EXPECT_EQ(item->Child("SOURCE")->Token(1), c.sourceType) << c.content;
    EXPECT_EQ(item->Child("NAME")->Token(1), c.name) << c.content;
  }
}

TEST(ConvertAudio, MediaPaths) {
  // A real file next to the converted document is found without warning.
  const testsupport::TempFolder scratch("velm_convert_");
  const std::string dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(velm::CreateDirectories(dir + "/audio"));
  { velm::FilePtr f(velm::OpenFile(dir + "/audio/here.wav", "wb")); }

  struct Case {
    std::string path;
    bool external;
    std::string file;  // empty: no item
    std::vector<std::string> warnings;
  } cases[] = {
      {"audio\\a.wav", true, "/x/audio/a.wav", {}},
      {"/abs/b.wav", true, "/abs/b.wav", {}},
      {"inside.wav", false, "", {"Media embedded in the project is not supported: inside.wav"}},
      {"", true, "", {}},
      {dir + "/audio/here.wav", true, dir + "/audio/here.wav", {}},
  };
  for (const auto& c : cases) {
    const std::string content = "<Audio duration=\"4\"><File path=\"" + c.path + "\" external=\"" +
                                (c.external ? "true" : "false") + "\"/></Audio>";
    auto r = Convert(OneTrack(content, kSeconds), "/x/y.aaf");
    ASSERT_TRUE(r.ok);
    auto items = r.Items(0);
    ASSERT_EQ(items.size(), c.file.empty() ? 0u : 1u) << c.path;
    if (!c.file.empty()) {
      EXPECT_EQ(items[0]->Child("SOURCE")->Child("FILE")->Token(1), c.file);
    }
    EXPECT_EQ(r.report.warnings, c.warnings) << c.path;
    const bool missing = c.external && !c.file.empty() && c.file != dir + "/audio/here.wav";
    EXPECT_EQ(r.report.missingMedia,
              missing ? std::vector<std::string>{c.file} : std::vector<std::string>{})
        << c.path;
  }
  // Relative to the folder of the converted file.
  auto r = Convert(OneTrack(AudioFile("audio/here.wav"), kSeconds), dir + "/session.aaf");
  EXPECT_TRUE(r.report.warnings.empty());
}

TEST(ConvertAudio, ItemsNeedAnOrdinaryTrack) {
  auto r = Convert(Project(
      "<Structure><Channel id=\"m\" role=\"master\"/><Track id=\"a1\"><Channel/></Track></Structure>"
      "<Arrangement><Lanes timeUnit=\"seconds\">"
      "<Lanes track=\"m\">" + AudioFile("/m/a.wav") + AudioFile("/m/b.wav") + "</Lanes>" +
      AudioFile("/m/c.wav") + "</Lanes></Arrangement>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.report.itemCount, 0);
  EXPECT_TRUE(r.Warned(
      "Clips on the master track were skipped (REAPER's master track cannot hold items) (2x)"));
  EXPECT_TRUE(r.Warned("Some clips are not assigned to a track and were skipped"));
}

TEST(ConvertAudio, WarpsBecomeRateSegments) {
  const std::string audio = AudioFile("/m/a.wav", "duration=\"40\"");
  auto warps = [&](const std::string& markers, const std::string& attributes = "") {
    return SecondsClip("time=\"0\" duration=\"4\" xGain=\"0.5\"",
                       "<Warps" + attributes + ">" + markers + audio + "</Warps>");
  };
  struct Case {
    const char* name;
    std::string lanes;
    std::vector<std::vector<double>> items;  // position, length, offset, rate
  } cases[] = {
      {"two markers, one rate",
       warps("<Warp time=\"0\" contentTime=\"0\"/><Warp time=\"4\" contentTime=\"8\"/>"),
       {{0, 4, 0, 2}}},
      {"nearly equal rates merge",
       warps("<Warp time=\"0\" contentTime=\"0\"/><Warp time=\"1\" contentTime=\"2\"/>"
             "<Warp time=\"2\" contentTime=\"4.0000001\"/>"),
       {{0, 4, 0, 2}}},
      {"two rates meet at the middle marker",
       warps("<Warp time=\"2\" contentTime=\"4\"/><Warp time=\"0\" contentTime=\"0\"/>"
             "<Warp time=\"4\" contentTime=\"6\"/>"),
       {{0, 2, 0, 2}, {2, 2, 4, 1}}},
      {"one marker shifts the content",
       warps("<Warp time=\"1\" contentTime=\"0.5\"/>"), {{0.5, 3.5, 0, 1}}},
      {"no markers", warps(""), {{0, 4, 0, 1}}},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.lanes, kSeconds));
    ASSERT_TRUE(r.ok) << c.name;
    auto items = r.Items(0);
    ASSERT_EQ(items.size(), c.items.size()) << c.name;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_NEAR(Num(items[i], "POSITION", 1), c.items[i][0], 1e-6) << c.name;
      EXPECT_NEAR(Num(items[i], "LENGTH", 1), c.items[i][1], 1e-6) << c.name;
      EXPECT_NEAR(Num(items[i], "SOFFS", 1), c.items[i][2], 1e-6) << c.name;
      EXPECT_NEAR(Num(items[i], "PLAYRATE", 1), c.items[i][3], 1e-6) << c.name;
      // The clip's gain reaches every stretch, warped or not.
      EXPECT_NEAR(Num(items[i], "VOLPAN", 1), 0.5, 1e-9) << c.name;
    }
  }
}

TEST(ConvertAudio, WarpsThatCannotBeConverted) {
  struct Case {
    std::string warps;
    const char* warning;
  } cases[] = {
      {"<Warps contentTimeUnit=\"beats\"><Warp time=\"0\" contentTime=\"0\"/>" +
           AudioFile("/m/a.wav") + "</Warps>",
       "Audio warped in beats is not converted"},
      {"<Warps><Notes/></Warps>", "Warped content without warp markers was skipped"},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.warps, kSeconds));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.report.itemCount, 0);
    EXPECT_EQ(r.report.warnings, std::vector<std::string>{c.warning});
  }
}
