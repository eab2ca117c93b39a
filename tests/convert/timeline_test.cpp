// The timeline walk: clip windows, fades, loops, references, automation,
// markers and scenes. Audio content serves as the probe that shows where a
// clip's content ends up.
#include <cmath>

#include "convert_fixture.h"
#include "util/numbers.h"

using convert_test::Convert;
using convert_test::Num;
using convert_test::OneTrack;
using convert_test::Project;

namespace {

std::string Audio(const std::string& duration = "10") {
  return "<Audio duration=\"" + duration + "\"><File path=\"/m/a.wav\" external=\"true\"/></Audio>";
}

std::string Clip(const std::string& attributes, const std::string& content = Audio()) {
  return "<Clips><Clip " + attributes + ">" + content + "</Clip></Clips>";
}

const char* kSeconds = " timeUnit=\"seconds\"";

struct Geometry {
  double position, length, offset;
};

std::vector<Geometry> ItemGeometry(const convert_test::Result& r) {
  std::vector<Geometry> out;
  for (const auto* item : r.Items(0))
    out.push_back({Num(item, "POSITION", 1), Num(item, "LENGTH", 1), Num(item, "SOFFS", 1)});
  return out;
}

void ExpectGeometry(const convert_test::Result& r, const std::vector<Geometry>& expected,
                    const std::string& what) {
  auto got = ItemGeometry(r);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].position, expected[i].position, 1e-9) << what << " item " << i;
    EXPECT_NEAR(got[i].length, expected[i].length, 1e-9) << what << " item " << i;
    EXPECT_NEAR(got[i].offset, expected[i].offset, 1e-9) << what << " item " << i;
  }
}

}  // namespace

TEST(ConvertTimeline, ClipWindowsPlaceTheirContent) {
  struct Case {
    const char* name;
    std::string lanes;
    std::string lanesAttributes;
    std::vector<Geometry> items;
  } cases[] = {
      {"beats clip at 4 for 2", Clip("time=\"4\" duration=\"2\""), "", {{2, 1, 0}}},
      {"playStart skips into the content", Clip("time=\"4\" duration=\"2\" playStart=\"2\""), "",
       {{2, 1, 1}}},
      {"content in seconds", Clip("time=\"4\" duration=\"2\" contentTimeUnit=\"seconds\" playStart=\"0.25\""),
       "", {{2, 1, 0.25}}},
      {"playStop ends an open clip",
       Clip("time=\"1\" playStart=\"0.5\" playStop=\"2\"", Audio()), kSeconds, {{1, 1.5, 0.5}}},
      {"Seconds with a capital S means beats", Clip("time=\"4\" duration=\"2\""),
       " timeUnit=\"Seconds\"", {{2, 1, 0}}},
      {"lanes in seconds inside beats",
       "<Lanes timeUnit=\"seconds\">" + Clip("time=\"4\" duration=\"2\"") + "</Lanes>", "",
       {{4, 2, 0}}},
      {"file shorter than the window",
       Clip("time=\"0\" duration=\"10\"", Audio("3")), kSeconds, {{0, 3, 0}}},
      {"content starting inside the window",
       Clip("time=\"0\" duration=\"6\"", "<Lanes>" + Clip("time=\"1\" duration=\"20\"") + "</Lanes>"),
       kSeconds, {{1, 5, 0}}},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.lanes, c.lanesAttributes));
    ASSERT_TRUE(r.ok) << c.name;
    ExpectGeometry(r, c.items, c.name);
  }
}

TEST(ConvertTimeline, NegativeFadeInExtendsTheClipToTheLeft) {
  auto r = Convert(OneTrack(
      Clip("time=\"10\" duration=\"5\" playStart=\"1\" fadeInTime=\"-1\" xGain=\"0.5\"",
           Audio() + "<x/>")
          .insert(std::string("<Clips><Clip time=\"10\" duration=\"5\" playStart=\"1\" "
                              "fadeInTime=\"-1\" xGain=\"0.5\">")
                      .size(),
                  "<xGainEnvelope><Point time=\"0\" value=\"0.25\" shape=\"1\"/></xGainEnvelope>"),
      kSeconds));
  ASSERT_TRUE(r.ok);
  ExpectGeometry(r, {{9, 6, 0}}, "extended clip");
  auto item = r.Items(0).at(0);
  EXPECT_EQ(item->Child("FADEIN")->Text(), "FADEIN 0 1 0 0 0 0 0");
  EXPECT_EQ(item->Child("VOLPAN")->Text(), "VOLPAN 0.5 0 1 -1");
  // The gain envelope still counts from the clip's own start at 10 s.
  const velm::RppNode* envelope = item->Child("VOLENV");
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->Child("PT")->Text(), "PT 1 0.25 1");
}

TEST(ConvertTimeline, ZeroFadesInBeatsStayZero) {
  // 100 BPM puts these clip starts on seconds that do not survive the round
  // trip through beats exactly.
  const std::string transport = "<Transport><Tempo value=\"100\"/></Transport>";
  for (const char* time : {"4.25", "0.3333333333333333", "7.1", "13.37"}) {
    auto r = Convert(OneTrack(Clip(std::string("time=\"") + time +
                                   "\" duration=\"1.7\" fadeInTime=\"0\" fadeOutTime=\"0\""),
                              "", transport));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.With("FADEIN "), std::vector<std::string>{"FADEIN 0 0 0 0 0 0 0"}) << time;
    EXPECT_EQ(r.With("FADEOUT "), std::vector<std::string>{"FADEOUT 0 0 0 0 0 0 0"}) << time;
  }
  auto r = Convert(OneTrack(Clip("time=\"4.25\" duration=\"4\" fadeInTime=\"1\" fadeOutTime=\"0.5\" "
                                 "xFadeInShape=\"2\" xFadeOutShape=\"3\""),
                            "", transport));
  ASSERT_TRUE(r.ok);
  auto item = r.Items(0).at(0);
  EXPECT_NEAR(Num(item, "FADEIN", 2), 0.6, 1e-12);
  EXPECT_NEAR(Num(item, "FADEOUT", 2), 0.3, 1e-12);
  EXPECT_EQ(Num(item, "FADEIN", 1), 2);
  EXPECT_EQ(Num(item, "FADEOUT", 4), 3);
}

TEST(ConvertTimeline, NestedClipCutByItsParentKeepsTheParentsFades) {
  auto r = Convert(OneTrack(
      Clip("time=\"0\" duration=\"4\" fadeInTime=\"0.5\" fadeOutTime=\"0.25\" xFadeInShape=\"1\"",
           "<Lanes>" +
               Clip("time=\"-1\" duration=\"3\" fadeInTime=\"0.2\" fadeOutTime=\"0.3\" "
                    "xFadeInShape=\"3\" xFadeOutShape=\"4\"") +
               "</Lanes>"),
      kSeconds));
  ASSERT_TRUE(r.ok);
  ExpectGeometry(r, {{0, 2, 1}}, "cut inner clip");
  EXPECT_EQ(r.With("FADEIN "), std::vector<std::string>{"FADEIN 0 0.5 0 0 0 0 0"});
  EXPECT_EQ(r.With("FADEOUT "), std::vector<std::string>{"FADEOUT 4 0.3 0 4 0 0 0"});
}

TEST(ConvertTimeline, LoopedClips) {
  struct Case {
    const char* name;
    std::string clip;
    std::vector<Geometry> items;
    std::vector<std::string> fadeIns, fadeOuts;
    bool warnsOnce;
  } cases[] = {
      {"three passes, the last cut",
       Clip("time=\"0\" duration=\"2.3\" loopStart=\"0\" loopEnd=\"1\" playStart=\"0.5\" "
            "fadeInTime=\"0.1\" fadeOutTime=\"0.2\""),
       {{0, 0.5, 0.5}, {0.5, 1, 0}, {1.5, 0.8, 0}},
       {"FADEIN 0 0.1 0 0 0 0 0", "FADEIN 0 0 0 0 0 0 0", "FADEIN 0 0 0 0 0 0 0"},
       {"FADEOUT 0 0 0 0 0 0 0", "FADEOUT 0 0 0 0 0 0 0", "FADEOUT 0 0.2 0 0 0 0 0"},
       false},
      {"no length plays once", Clip("time=\"0\" loopStart=\"0\" loopEnd=\"1\" playStart=\"0.5\""),
       {{0, 0.5, 0.5}}, {"FADEIN 0 0 0 0 0 0 0"}, {"FADEOUT 0 0 0 0 0 0 0"}, true},
      {"loopEnd not beyond playStart does not loop",
       Clip("time=\"0\" duration=\"3\" loopStart=\"0\" loopEnd=\"1\" playStart=\"1\""),
       {{0, 3, 1}}, {"FADEIN 0 0 0 0 0 0 0"}, {"FADEOUT 0 0 0 0 0 0 0"}, false},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.clip, kSeconds));
    ASSERT_TRUE(r.ok) << c.name;
    ExpectGeometry(r, c.items, c.name);
    EXPECT_EQ(r.With("FADEIN "), c.fadeIns) << c.name;
    EXPECT_EQ(r.With("FADEOUT "), c.fadeOuts) << c.name;
    EXPECT_EQ(r.Warned("A looped clip without length was played only once"), c.warnsOnce)
        << c.name;
  }
  // A loop whose passes cannot reach the clip's end stops after 100000 passes.
  auto endless = Convert(OneTrack(
      Clip("time=\"0\" duration=\"1000\" loopStart=\"0\" loopEnd=\"0.000000002\"", "<Lanes/>"),
      kSeconds));
  EXPECT_TRUE(endless.ok);
}

TEST(ConvertTimeline, ClipReferences) {
  const std::string ids =
      "<Lanes>" + Clip("time=\"0\" duration=\"1\"",
                       "<Lanes id=\"x\"><Audio duration=\"9\"><File path=\"/m/first.wav\" "
                       "external=\"true\"/></Audio></Lanes>") +
      "</Lanes><Lanes><Lanes id=\"x\"><Audio duration=\"9\"><File path=\"/m/second.wav\" "
      "external=\"true\"/></Audio></Lanes></Lanes>";
  struct Case {
    const char* name;
    std::string lanes;
    size_t items;
    std::vector<std::string> warnings;
  } cases[] = {
      {"missing id", Clip("time=\"0\" duration=\"1\" reference=\"nope\"", ""), 0,
       {"A linked clip refers to missing content"}},
      {"no content, no reference", Clip("time=\"0\" duration=\"1\"", ""), 0, {}},
      {"reference to an ancestor",
       "<Clips id=\"loop\"><Clip time=\"0\" duration=\"1\" reference=\"loop\"/></Clips>", 0,
       {"Timeline nesting too deep (circular clip references?)"}},
  };
  for (const auto& c : cases) {
    auto r = Convert(OneTrack(c.lanes, kSeconds));
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.Items(0).size(), c.items) << c.name;
    std::vector<std::string> warnings;
    for (const auto& w : r.report.warnings)
      if (w.rfind("External media", 0) != 0) warnings.push_back(w);
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
  // Several references to an ancestor would multiply the walk at every level
  // up to the nesting limit (3^21 clips here); the circle is cut instead.
  auto fanOut = Convert(OneTrack(
      "<Lanes id=\"x\"><Clips><Clip time=\"0\" duration=\"1\" reference=\"x\"/>"
      "<Clip time=\"0\" duration=\"1\" reference=\"x\"/>"
      "<Clip time=\"0\" duration=\"1\" reference=\"x\"/></Clips></Lanes>",
      kSeconds));
  ASSERT_TRUE(fanOut.ok);
  ASSERT_EQ(fanOut.report.warnings.size(), 1u);
  EXPECT_EQ(fanOut.report.warnings[0].rfind("Timeline nesting too deep (circular clip references?) (", 0), 0u);

  // A reference resolves to the last element carrying the id.
  auto r = Convert(OneTrack(ids + Clip("time=\"2\" duration=\"1\" reference=\"x\"", ""), kSeconds));
  ASSERT_EQ(r.Items(0).size(), 3u);
  EXPECT_EQ(r.Items(0)[2]->Child("SOURCE")->Child("FILE")->Text(), "FILE \"/m/second.wav\"");
}

TEST(ConvertTimeline, ParameterAutomationBecomesEnvelopes) {
  const std::string structure =
      "<Structure><Channel id=\"m\" role=\"master\"><Mute id=\"mmute\"/></Channel>"
      "<Track id=\"a1\"><Channel id=\"c1\"><Volume id=\"vol\" unit=\"decibel\" value=\"0\"/>"
      "<Pan id=\"pan\" unit=\"normalized\" value=\"0.5\"/><Mute id=\"mute\"/>"
      "<Sends><Send destination=\"c2\"><Volume id=\"svol\" unit=\"linear\" value=\"1\"/></Send></Sends>"
      "</Channel></Track><Track id=\"a2\"><Channel id=\"c2\"><Volume value=\"1\"/></Channel></Track>"
      "</Structure>";
  const std::string lanes =
      "<Points><Target parameter=\"vol\"/><RealPoint time=\"0\" value=\"0\"/>"
      "<RealPoint time=\"4\" value=\"-6\" interpolation=\"hold\"/><RealPoint time=\"5\"/></Points>"
      "<Points unit=\"normalized\"><Target parameter=\"vol\"/><RealPoint time=\"8\" value=\"0.5\"/></Points>"
      "<Points><Target parameter=\"pan\"/><RealPoint time=\"2\" value=\"0.75\"/></Points>"
      "<Points><Target parameter=\"mute\"/><BoolPoint time=\"0\" value=\"true\"/>"
      "<BoolPoint time=\"2\"/></Points>"
      "<Points><Target parameter=\"svol\"/><RealPoint time=\"1\" value=\"0.5\"/></Points>"
      "<Points><Target parameter=\"mmute\"/><BoolPoint time=\"0\" value=\"true\"/></Points>"
      "<Points><Target parameter=\"\"/><RealPoint time=\"0\" value=\"1\"/></Points>" +
      Clip("time=\"10\" duration=\"2\"",
           "<Points><Target parameter=\"pan\"/><RealPoint time=\"-1\" value=\"0\"/>"
           "<RealPoint time=\"1\" value=\"1\"/><RealPoint time=\"3\" value=\"0\"/></Points>");
  auto r = Convert(Project(structure + "<Arrangement><Lanes timeUnit=\"seconds\">" + lanes +
                           "</Lanes></Arrangement>"));
  ASSERT_TRUE(r.ok);
  auto tracks = r.Tracks();
  ASSERT_EQ(tracks.size(), 2u);
  const velm::RppNode* vol = tracks[0]->Child("VOLENV2");
  ASSERT_NE(vol, nullptr);
  std::vector<std::string> lines;
  for (const auto& child : vol->Children()) lines.emplace_back(child.Text());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ACT 1 -1", "VIS 1 1 1", "LANEHEIGHT 0 0", "ARM 0", "DEFSHAPE 0 -1 -1",
                       "PT 0 1 0", "PT 4 " + velm::FormatDouble(std::pow(10.0, -6.0 / 20)) + " 1",
                       "PT 8 " + velm::FormatDouble(std::pow(10.0, 3.0 / 20)) + " 0"}));
  std::vector<std::string> pan;
  for (const auto* pt : tracks[0]->Child("PANENV2")->Children("PT")) pan.emplace_back(pt->Text());
  EXPECT_EQ(pan, (std::vector<std::string>{"PT 2 -0.5 0", "PT 11 -1 0"}));
  const velm::RppNode* mute = tracks[0]->Child("MUTEENV");
  EXPECT_EQ(mute->Child("DEFSHAPE")->Text(), "DEFSHAPE 1 -1 -1");
  std::vector<std::string> mutePoints;
  for (const auto* pt : mute->Children("PT")) mutePoints.emplace_back(pt->Text());
  EXPECT_EQ(mutePoints, (std::vector<std::string>{"PT 0 0 1", "PT 2 1 1"}));
  const velm::RppNode* send = tracks[1]->Child("AUXVOLENV");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->Child("PT")->Text(), "PT 1 0.5 0");
  EXPECT_EQ(r.report.warnings,
            (std::vector<std::string>{"Automation of an unknown parameter was skipped",
                                      "Master mute automation is not converted"}));
}

TEST(ConvertTimeline, LongAutomationLanes) {
  std::string points = "<Points><Target parameter=\"vol\"/>";
  for (int i = 0; i < 100000; ++i)
    points += "<RealPoint time=\"" + std::to_string(i * 0.01) + "\" value=\"0.5\"/>";
  points += "</Points>";
  auto r = Convert(Project(
      "<Structure><Track id=\"a1\"><Channel><Volume id=\"vol\" unit=\"linear\"/></Channel></Track>"
      "</Structure><Arrangement><Lanes timeUnit=\"seconds\">" +
      points + "</Lanes></Arrangement>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.With("PT ").size(), 100000u);
}

TEST(ConvertTimeline, MarkersAndRegions) {
  auto r = Convert(Project(
      "<Structure><Track id=\"a1\"/></Structure><Arrangement><Lanes>"
      "<Markers><Marker time=\"-2\" name=\"early\"/></Markers>" +
      Clip("time=\"16\" duration=\"4\"",
           "<markers><Marker time=\"1\" name=\"in\"/><Marker time=\"5\" name=\"out\"/></markers>") +
      "</Lanes><Markers><Marker time=\"8\" name=\"B\" color=\"#0000ff\"/>"
      "<Marker time=\"2\" name=\"R\" xDuration=\"3\"/><Marker time=\"4\" name=\"A\"/>"
      "<Marker name=\"no time\"/></Markers></Arrangement>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.With("MARKER "),
            (std::vector<std::string>{"MARKER 1 -1 \"early\" 0 0", "MARKER 1 1 \"R\" 1 0",
                                      "MARKER 1 4 \"\" 1", "MARKER 2 2 \"A\" 0 0",
                                      "MARKER 3 4 \"B\" 0 " + std::to_string(0x1ff0000),
                                      "MARKER 4 8.5 \"in\" 0 0"}));
}

TEST(ConvertTimeline, ClipSlotsInTheArrangementAreSkipped) {
  auto r = Convert(OneTrack("<ClipSlot>" + Clip("time=\"0\" duration=\"1\"") + "</ClipSlot>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.report.itemCount, 0);
  EXPECT_EQ(r.report.warnings,
            std::vector<std::string>{"Clip launcher slots inside the arrangement were skipped"});
}

TEST(ConvertTimeline, ScenesAreLaidOutWhenTheArrangementIsEmpty) {
  const std::string structure = "<Structure><Track id=\"a1\"><Channel id=\"c1\"/></Track></Structure>";
  auto slot = [](const std::string& clip) {
    return "<ClipSlot track=\"a1\"><Clip " + clip + ">" + Audio() + "</Clip></ClipSlot>";
  };
  struct Case {
    const char* name;
    std::string scenes;
    std::vector<Geometry> items;
    std::vector<std::string> markers;
  } cases[] = {
      {"beats",
       "<Scene><Lanes>" + slot("time=\"0\" duration=\"4\"") + "</Lanes></Scene>"
       "<Scene name=\"\"/>"
       "<Scene color=\"#ff0000\"><Lanes>" + slot("time=\"0\" duration=\"8\"") + "</Lanes></Scene>",
       {{0, 2, 0}, {2, 4, 0}},
       {"MARKER 1 0 \"Scene 1\" 1 0", "MARKER 1 2 \"\" 1",
        "MARKER 2 2 \"Scene 3\" 1 " + std::to_string(0x10000ff), "MARKER 2 6 \"\" 1"}},
      {"seconds keep their unit",
       "<Scene name=\"S\"><Lanes timeUnit=\"seconds\">" + slot("time=\"0\" duration=\"3\"") +
           slot("time=\"0\" duration=\"1\" loopStart=\"0\" loopEnd=\"1\"") + "</Lanes></Scene>"
       "<Scene><Lanes>" + slot("time=\"0\" duration=\"2\"") + "</Lanes></Scene>",
       {{0, 3, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
       {"MARKER 1 0 \"S\" 1 0", "MARKER 1 3 \"\" 1", "MARKER 2 3 \"Scene 2\" 1 0",
        "MARKER 2 4 \"\" 1"}},
  };
  for (const auto& c : cases) {
    auto r = Convert(Project(structure + "<Arrangement><Lanes/></Arrangement><Scenes>" + c.scenes +
                             "</Scenes>"));
    ASSERT_TRUE(r.ok) << c.name;
    ExpectGeometry(r, c.items, c.name);
    EXPECT_EQ(r.With("MARKER "), c.markers) << c.name;
    EXPECT_TRUE(r.Warned(
        "The arrangement was empty, so clip launcher scenes were laid out one after another"));
  }
  auto arranged = Convert(Project(
      structure + "<Arrangement><Lanes track=\"a1\">" + Clip("time=\"0\" duration=\"1\"") +
      "</Lanes></Arrangement><Scenes><Scene><Lanes>" + slot("time=\"0\" duration=\"4\"") +
      "</Lanes></Scene></Scenes>"));
  EXPECT_EQ(arranged.report.itemCount, 1);
  EXPECT_TRUE(arranged.With("MARKER ").empty());
}
