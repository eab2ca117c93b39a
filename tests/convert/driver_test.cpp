// Document reading, tempo, time signatures, metadata and warnings.
#include <cmath>
#include <cstring>

#include "convert_fixture.h"
#include "util/numbers.h"

using convert_test::Convert;
using convert_test::OneTrack;
using convert_test::Project;

TEST(ConvertDriver, RejectsDocumentsThatAreNotProjects) {
  struct Case {
    const char* xml;
    const char* error;
  } cases[] = {
      {"", "project.xml could not be parsed: "},
      {"<Project><Structure></Project>", "project.xml could not be parsed: "},
      {"<Song><Project/></Song>", "project.xml has no <Project> element"},
  };
  for (const auto& c : cases) {
    velm::ConvertReport before;
    before.warnings = {"kept"};
    auto r = Convert(c.xml, "/x/p.xml", before);
    EXPECT_FALSE(r.ok) << c.xml;
    EXPECT_EQ(r.error.compare(0, std::strlen(c.error), c.error), 0) << r.error;
    EXPECT_GT(r.error.size(), std::strlen(c.error) - 1);
    EXPECT_EQ(r.report.warnings, std::vector<std::string>{"kept"});
  }
}

TEST(ConvertDriver, EmptyProjectGivesTheMinimalProject) {
  auto r = Convert(Project(""));
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<std::string> expected = {
      "<REAPER_PROJECT 0.1 \"7.0/win64\" 0", "TIMELOCKMODE 1", "TEMPOENVLOCKMODE 1",
      "TEMPO 120 4 4", "MASTERMUTESOLO 0", "MASTER_NCH 2 2", "MASTER_VOLUME 1 0 -1 -1 1", ">"};
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.report.trackCount, 0);
  EXPECT_EQ(r.report.itemCount, 0);
  EXPECT_TRUE(r.report.warnings.empty());
}

TEST(ConvertDriver, ProjectSettingsLines) {
  auto r = Convert(
      "<Project xTimeOffset=\"3.5\"><Application name=\"Bitwig Studio\" version=\"5.1\"/>"
      "<Arrangement><Lanes timeUnit=\"seconds\"/></Arrangement></Project>");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.report.application, "Bitwig Studio 5.1");
  EXPECT_TRUE(r.Has("PROJOFFS 3.5 0 0"));
  EXPECT_TRUE(r.Has("TIMELOCKMODE 0"));
  EXPECT_TRUE(r.Has("TEMPOENVLOCKMODE 0"));

  auto noVersion = Convert(Project("<Application name=\"Other\"/>"));
  EXPECT_EQ(noVersion.report.application, "Other");
  EXPECT_TRUE(noVersion.With("PROJOFFS").empty());
}

TEST(ConvertDriver, NotesAuthorAndRenderMetadata) {
  auto r = Convert(Project(
      "<xMetaData><Title>Song</Title><Year>2024</Year><Artist>Ann &quot;A&quot;</Artist>"
      "<Comment>a&#13;\nb\n</Comment><Genre></Genre></xMetaData>"));
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<std::string> expected = {
      "<REAPER_PROJECT 0.1 \"7.0/win64\" 0",
      "<NOTES 0 2",
      "|a",
      "|b",
      "|",
      ">",
      "TIMELOCKMODE 1",
      "TEMPOENVLOCKMODE 1",
      "TEMPO 120 4 4",
      "AUTHOR 'Ann \"A\"'",
      "<RENDER_METADATA",
      "TAG ID3:TIT2 \"Song\"",
      "TAG ID3:TPE1 'Ann \"A\"'",
      "TAG ID3:TYER \"2024\"",
      "TAG ID3:COMM \"a b \"",
      ">",
      "MASTERMUTESOLO 0",
      "MASTER_NCH 2 2",
      "MASTER_VOLUME 1 0 -1 -1 1",
      ">"};
  EXPECT_EQ(r.lines, expected);
}

TEST(ConvertDriver, BaseTempoAndSignatureFallBackToDefaults) {
  struct Case {
    const char* transport;
    const char* tempoLine;
  } cases[] = {
      {"<Tempo value=\"95.5\"/><TimeSignature numerator=\"7\" denominator=\"8\"/>", "TEMPO 95.5 7 8"},
      {"<Tempo value=\"0\"/><TimeSignature numerator=\"0\" denominator=\"4\"/>", "TEMPO 120 4 4"},
      {"<Tempo value=\"-10\"/><TimeSignature numerator=\"3\" denominator=\"512\"/>", "TEMPO 120 3 4"},
      {"<Tempo value=\"x\"/><TimeSignature numerator=\"6.9\" denominator=\"8\"/>", "TEMPO 120 6 8"},
  };
  for (const auto& c : cases) {
    auto r = Convert(Project(std::string("<Transport>") + c.transport + "</Transport>"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.With("TEMPO ").at(0), c.tempoLine) << c.transport;
  }
}

TEST(ConvertDriver, TempoRampWritesTheTempoEnvelope) {
  auto r = Convert(Project(
      "<Arrangement><Lanes/><TempoAutomation>"
      "<RealPoint time=\"0\" value=\"60\"/><RealPoint time=\"4\" value=\"120\" interpolation=\"hold\"/>"
      "</TempoAutomation></Arrangement>"));
  ASSERT_TRUE(r.ok);
  const std::vector<std::string> expected = {
      "TEMPO 60 4 4", "<TEMPOENVEX", "ACT 1 -1", "VIS 1 0 1", "LANEHEIGHT 0 0", "ARM 0",
      "DEFSHAPE 1 -1 -1", "PT 0 60 0", "PT " + velm::FormatDouble(4 * std::log(2.0)) + " 120 1",
      ">"};
  auto at = std::find(r.lines.begin(), r.lines.end(), "TEMPO 60 4 4");
  ASSERT_NE(at, r.lines.end());
  auto tempoEnvelope = std::find(r.lines.begin(), r.lines.end(), "<TEMPOENVEX");
  std::vector<std::string> got{*at};
  got.insert(got.end(), tempoEnvelope, tempoEnvelope + 9);
  EXPECT_EQ(got, expected);
}

TEST(ConvertDriver, TempoAutomationLanes) {
  const std::string transport =
      "<Transport><Tempo id=\"tempo\" value=\"120\"/></Transport>";
  struct Case {
    const char* name;
    std::string body;
    const char* tempoLine;
  } cases[] = {
      {"normalized without range",
       transport + "<Arrangement><TempoAutomation unit=\"normalized\">"
                   "<RealPoint time=\"0\" value=\"0.5\"/></TempoAutomation></Arrangement>",
       "TEMPO 343 4 4"},
      {"lane of the tempo parameter",
       transport + "<Arrangement><Lanes><Points><Target parameter=\"tempo\"/>"
                   "<RealPoint time=\"0\" value=\"90\"/></Points></Lanes></Arrangement>",
       "TEMPO 90 4 4"},
      {"lane inside a clip is ignored",
       transport + "<Arrangement><Lanes><Clips><Clip time=\"0\" duration=\"4\"><Points>"
                   "<Target parameter=\"tempo\"/><RealPoint time=\"0\" value=\"90\"/></Points>"
                   "</Clip></Clips></Lanes></Arrangement>",
       "TEMPO 120 4 4"},
  };
  for (const auto& c : cases) {
    auto r = Convert(Project(c.body));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.With("TEMPO ").at(0), c.tempoLine) << c.name;
    EXPECT_FALSE(r.Warned("Automation of an unknown parameter was skipped")) << c.name;
  }
}

TEST(ConvertDriver, TimeSignaturePoints) {
  struct Case {
    const char* name;
    const char* points;
    std::vector<std::string> expected;  // TEMPO line, then the tempo envelope points
  } cases[] = {
      {"change at beat 8", "<TimeSignaturePoint time=\"8\" numerator=\"3\" denominator=\"4\"/>",
       {"TEMPO 120 4 4", "PT 0 120 1", "PT 4 120 1 262147"}},
      {"change at beat 0 becomes the base",
       "<TimeSignaturePoint time=\"0\" numerator=\"6\" denominator=\"8\"/>", {"TEMPO 120 6 8"}},
      {"signature beyond 255 is ignored",
       "<TimeSignaturePoint time=\"8\" numerator=\"3\" denominator=\"300\"/>"
       "<TimeSignaturePoint time=\"0\" numerator=\"256\" denominator=\"4\"/>",
       {"TEMPO 120 4 4"}},
      {"zero is ignored", "<TimeSignaturePoint time=\"8\" numerator=\"0\" denominator=\"4\"/>",
       {"TEMPO 120 4 4"}},
  };
  for (const auto& c : cases) {
    auto r = Convert(Project(std::string("<Arrangement><TimeSignatureAutomation>") + c.points +
                             "</TimeSignatureAutomation></Arrangement>"));
    ASSERT_TRUE(r.ok);
    std::vector<std::string> got = r.With("TEMPO ");
    for (const auto& pt : r.With("PT ")) got.push_back(pt);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ConvertDriver, TimeSignatureInSecondsFollowsTheTempoMap) {
  // 60 BPM: 2 s is beat 2, which the envelope writes back at 2 s.
  auto r = Convert(Project(
      "<Transport><Tempo value=\"60\"/></Transport><Arrangement><Lanes timeUnit=\"seconds\"/>"
      "<TimeSignatureAutomation><TimeSignaturePoint time=\"2\" numerator=\"5\" denominator=\"8\"/>"
      "</TimeSignatureAutomation></Arrangement>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.With("PT "), (std::vector<std::string>{"PT 0 60 1", "PT 2 60 1 524293"}));
}

TEST(ConvertDriver, WarningsAreCountedSortedAndAppended) {
  velm::ConvertReport before;
  before.warnings = {"z earlier warning"};
  auto r = Convert(OneTrack("<Lanes track=\"nope\"/>"
                            "<Points><Target parameter=\"p1\"/></Points>"
                            "<Points><Target parameter=\"p2\"/></Points>"),
                   "/x/p.xml", before);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.report.warnings,
            (std::vector<std::string>{"z earlier warning",
                                      "Automation of an unknown parameter was skipped (2x)",
                                      "Lanes refer to an unknown track"}));
}

TEST(ConvertDriver, DeepDocumentsDoNotExhaustTheStack) {
  const int depth = 100000;
  std::string lanes, close;
  for (int i = 0; i < depth; ++i) {
    lanes += "<Lanes id=\"l" + std::to_string(i) + "\">";
    close += "</Lanes>";
  }
  std::string folders, folderClose;
  for (int i = 0; i < 2000; ++i) {
    folders += "<Track contentType=\"tracks\" id=\"t" + std::to_string(i) + "\">";
    folderClose += "</Track>";
  }
  auto r = Convert(Project("<Structure>" + folders + folderClose + "</Structure><Arrangement>" +
                           lanes + close + "</Arrangement>"));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.Warned("Timeline nesting too deep (circular clip references?)"));
  EXPECT_EQ(r.report.trackCount, 2000);
  EXPECT_EQ(r.With("ISBUS ").back(), "ISBUS 2 -1999");
}
