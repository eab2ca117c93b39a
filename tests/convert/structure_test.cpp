// Tracks, folders, the master, mixer values and routing.
#include <cmath>

#include "convert/mixer_values.h"
#include "convert/xml_values.h"
#include "convert_fixture.h"
#include "util/numbers.h"

using convert_test::Convert;
using convert_test::Project;

namespace {

// `extra` lands in the project ahead of the Structure element, which is how the sends test adds
// its Application element.
std::string Structure(const std::string& body, const std::string& extra = "") {
  return Project(extra + "<Structure>" + body + "</Structure>");
}

// Value of the first numeric token after the name on the track's line.
double TrackNum(const convert_test::Result& r, size_t track, const char* line, size_t index) {
  // A track index past the end gives -12345, a number no test here expects, so a missing track
  // fails the comparison instead of being read out of bounds.
  auto tracks = r.Tracks();
  return track < tracks.size() ? convert_test::Num(tracks[track], line, index) : -12345;
}

}  // namespace

TEST(ConvertStructure, VolumeAndPanUnits) {
  pugi::xml_document doc;
  doc.load_string(
      "<r><v0 unit=\"decibel\"/><v1 unit=\"decibel\" min=\"-60\" max=\"0\"/>"
      "<v2 unit=\"linear\"/><v3 unit=\"linear\" min=\"0\" max=\"4\"/><v4 unit=\"normalized\"/>"
      "<p0 unit=\"normalized\"/><p1 unit=\"percent\"/><p2 min=\"-64\" max=\"63\"/><p3/>"
      "<p4 min=\"5\" max=\"5\"/></r>");
  // The returned nodes point into `doc`, so the document has to stay alive for as long as the
  // tables below are being checked.
  auto e = [&](const char* n) { return doc.child("r").child(n); };
  // The element supplies the unit and range, while a non-empty `unit` replaces the unit alone.
  // With v1, normalized 0.5 still runs through the element's -60 to 0 range: -60 + 0.5 * 60 = -30
  // dB, or a gain of 10^(-30/20). On v3, 0.25 of 0 to 4 gives gain 1. A negative linear volume is
  // held at 0.
  struct Case {
    const char* element;
    double value;
    const char* unit;  // override; empty uses the element's
    double expected;
  } volumes[] = {
      {"v0", -6, "", std::pow(10.0, -6.0 / 20)},
      {"v0", 0.5, "normalized", std::pow(10.0, 3.0 / 20)},
      {"v1", 0.5, "normalized", std::pow(10.0, -30.0 / 20)},
      {"v2", 1.5, "", 1.5},
      {"v2", -0.2, "", 0},
      {"v2", 0.25, "normalized", 0.5},
      {"v3", 0.25, "normalized", 1},
      {"v2", 6, "decibel", std::pow(10.0, 6.0 / 20)},
      {"v4", 0.7, "", 0.7},
  };
  // The gains come from floating-point powers, so they are compared within a tolerance instead of
  // exactly.
  for (const auto& c : volumes)
    EXPECT_NEAR(velm::convert::VolumeValue(e(c.element), c.value, c.unit), c.expected, 1e-12)
        << c.element << " " << c.value << " " << c.unit;
  // Pan ends up in -1 to 1. Normalized 0.75 becomes 2 * 0.75 - 1 = 0.5, and p2 maps its own ends,
  // -64 and 63, to -1 and 1. Without unit or range the number is taken as it is and clamped, so 2
  // gives 1. In p4 min equals max, a range that cannot be divided by, and the result must still be
  // a finite 1.
  Case pans[] = {
      {"p0", 0, "", -1},   {"p0", 0.75, "", 0.5},  {"p1", 50, "", 0.5},
      {"p2", 63, "", 1},   {"p2", -64, "", -1},    {"p3", 2, "", 1},
      {"p3", -0.3, "", -0.3}, {"p4", 5, "", 1},   {"p2", 0.25, "normalized", -0.5},
  };
  for (const auto& c : pans)
    EXPECT_NEAR(velm::convert::PanValue(e(c.element), c.value, c.unit), c.expected, 1e-12)
        << c.element << " " << c.value << " " << c.unit;
}

TEST(ConvertStructure, AttributeValueTypes) {
  using velm::convert::ReaperColor;
  // The result holds blue, green, red from high to low byte, plus the flag 0x1000000: ff, 00, 80
  // turns into 0x80, 0x00, 0xff. The leading # is optional, and a trailing alpha pair is ignored.
  EXPECT_EQ(ReaperColor("#ff0080"), 0x18000ffu);
  EXPECT_EQ(ReaperColor("ff0080"), 0x18000ffu);
  EXPECT_EQ(ReaperColor("FF0080cc"), 0x18000ffu);
  // Wrong length, a non-hex digit and empty text all give plain 0, without the flag, so a bad
  // colour stays distinct from a valid one.
  EXPECT_EQ(ReaperColor("#ff00"), 0u);
  EXPECT_EQ(ReaperColor("#f0g080"), 0u);
  EXPECT_EQ(ReaperColor(""), 0u);

  pugi::xml_document doc;
  doc.load_string("<e a=\"TRUE\" b=\"1\" c=\"yes\" d=\"\"/>");
  const pugi::xml_node e = doc.child("e");
  // The defaults are the opposite of the expected results where the attribute exists, so a pass
  // cannot come from the default. Text that is present but not recognised, even empty, reads as
  // false; the default serves a missing attribute.
  EXPECT_TRUE(velm::convert::AttrBool(e, "a", false));
  EXPECT_TRUE(velm::convert::AttrBool(e, "b", false));
  EXPECT_FALSE(velm::convert::AttrBool(e, "c", true));
  EXPECT_FALSE(velm::convert::AttrBool(e, "d", true));
  EXPECT_TRUE(velm::convert::AttrBool(e, "missing", true));

  pugi::xml_document types;
  types.load_string("<r><a contentType=\"audio, tracks\"/><b contentType=\"trackss\"/></r>");
  // Content types are matched as whole entries of a comma-separated list, with spaces around them
  // ignored. A substring search would wrongly accept "trackss".
  EXPECT_TRUE(velm::convert::HasContentType(types.child("r").child("a"), "tracks"));
  EXPECT_FALSE(velm::convert::HasContentType(types.child("r").child("b"), "tracks"));
}

TEST(ConvertStructure, FirstTopLevelMasterChannelIsTheMaster) {
  auto r = Convert(Structure(
      "<Channel id=\"m\" role=\"master\" name=\"Main\" color=\"#010203\" solo=\"true\">"
      "<Volume value=\"-6\" unit=\"decibel\"/><Pan value=\"0.25\" unit=\"normalized\"/>"
      "<Mute value=\"true\"/></Channel>"
      "<Channel id=\"m2\" role=\"master\" name=\"Second\"/>"
      "<Track name=\"Nested\" contentType=\"tracks\"><Channel role=\"master\"/>"
      "<Track name=\"Inner\"><Channel role=\"master\"/></Track></Track>"));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.Has("MASTERPEAKCOL " + std::to_string(0x1030201)));
  // Mute and solo share one number here, so 3 means both are set.
  EXPECT_TRUE(r.Has("MASTERMUTESOLO 3"));
  EXPECT_EQ(r.With("MASTER_VOLUME ").at(0),
            "MASTER_VOLUME " + velm::FormatDouble(std::pow(10.0, -6.0 / 20)) + " -0.5 -1 -1 1");
  // "Main" supplies the master's values and gets no track. The second top-level master channel and
  // the nested ones become ordinary tracks, which makes the count 3.
  EXPECT_EQ(r.With("NAME "),
            (std::vector<std::string>{"NAME \"Second\"", "NAME \"Nested\"", "NAME \"Inner\""}));
  EXPECT_EQ(r.report.trackCount, 3);
}

// The second ISBUS number is the change in folder depth after the track: 1 opens a folder, -n
// closes n of them. In the nested case 1 + 0 + 1 - 2 + 0 = 0, so the last track is back at the top
// level.
TEST(ConvertStructure, FolderDepthsBecomeIsbusValues) {
  struct Case {
    const char* name;
    const char* structure;
    std::vector<std::string> isbus;
  } cases[] = {
      {"folder with two tracks",
       "<Track contentType=\"tracks\"><Track/><Track/></Track>",
       {"ISBUS 1 1", "ISBUS 0 0", "ISBUS 2 -1"}},
      {"last child two levels deep",
       "<Track contentType=\"audio, tracks\"><Track/><Track><Track/></Track></Track><Track/>",
       {"ISBUS 1 1", "ISBUS 0 0", "ISBUS 1 1", "ISBUS 2 -2", "ISBUS 0 0"}},
      {"plain tracks", "<Track/><Channel/>", {"ISBUS 0 0", "ISBUS 0 0"}},
  };
  for (const auto& c : cases) {
    auto r = Convert(Structure(c.structure));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.With("ISBUS "), c.isbus) << c.name;
  }
}

// The folder has no channel of its own, so it takes volume and channel count from the child whose
// channel has the master role. That child then disappears as a track, leaving two names.
TEST(ConvertStructure, FolderWithoutChannelAdoptsItsMasterRoleChild) {
  auto r = Convert(Structure(
      "<Track id=\"f\" name=\"Drums\" contentType=\"tracks\">"
      "<Track id=\"bus\" name=\"Drums bus\"><Channel id=\"bc\" role=\"master\" audioChannels=\"6\">"
      "<Volume value=\"0.5\" unit=\"linear\"/></Channel></Track>"
      "<Track id=\"k\" name=\"Kick\"><Channel id=\"kc\"/></Track></Track>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.With("NAME "), (std::vector<std::string>{"NAME \"Drums\"", "NAME \"Kick\""}));
  EXPECT_EQ(TrackNum(r, 0, "VOLPAN", 1), 0.5);
  EXPECT_EQ(TrackNum(r, 0, "NCHAN", 1), 6);
  // The project master keeps its defaults: a master role inside a folder does not make that
  // channel the project's master.
  EXPECT_TRUE(r.Has("MASTER_VOLUME 1 0 -1 -1 1"));
}

TEST(ConvertStructure, ChannelSettingsOfTracks) {
  struct Case {
    const char* channel;
    const char* line;
  } cases[] = {
      {"<Channel audioChannels=\"1\"/>", "NCHAN 2"},
      {"<Channel audioChannels=\"3\"/>", "NCHAN 4"},
      {"<Channel audioChannels=\"6\"/>", "NCHAN 6"},
      {"<Channel audioChannels=\"-7\"/>", "NCHAN 2"},
      {"<Channel solo=\"1\"><Mute value=\"TRUE\"/></Channel>", "MUTESOLO 1 2 0"},
      {"<Channel><Pan value=\"50\" unit=\"percent\"/></Channel>", "VOLPAN 1 0.5 -1 -1 1"},
      {"", "VOLPAN 1 0 -1 -1 1"},
  };
  // Channel counts come out even and at least 2, so 3 rises to 4 and -7 to 2. A track without a
  // channel still gets a default VOLPAN line.
  for (const auto& c : cases) {
    auto r = Convert(Structure(std::string("<Track name=\"t\" color=\"00ff00\">") + c.channel +
                               "</Track>"));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.Has(c.line)) << c.channel;
    EXPECT_TRUE(r.Has("PEAKCOL " + std::to_string(0x100ff00)));
  }
  // An empty Devices element must not warn; the single warning belongs to the track that holds a
  // plugin.
  auto devices = Convert(Structure("<Track><Channel><Devices><Plugin/></Devices></Channel></Track>"
                                   "<Track><Channel><Devices/></Channel></Track>"));
  EXPECT_EQ(devices.report.warnings, std::vector<std::string>{"Devices are not converted"});
}

TEST(ConvertStructure, OutputRouting) {
  auto r = Convert(Structure(
      "<Track id=\"f\" contentType=\"tracks\"><Channel id=\"fc\"/>"
      "<Track id=\"a\"><Channel id=\"ac\" destination=\"fc\"/></Track></Track>"
      "<Track id=\"b\"><Channel id=\"bc\" destination=\"ac\"/></Track>"
      "<Track id=\"c\"><Channel id=\"cc\" destination=\"nope\"/></Track>"
      "<Channel id=\"m\" role=\"master\"/>"
      "<Track id=\"d\"><Channel id=\"dc\" destination=\"m\"/></Track>"));
  ASSERT_TRUE(r.ok);
  // Tracks come in document order: f, a, b, c, d. Routing a to its own parent folder keeps the
  // main send on, while b feeds a track that is not its parent, so its main send is off and a
  // receive replaces it. The unknown target of c falls back to the master with a warning.
  EXPECT_EQ(r.With("MAINSEND "), (std::vector<std::string>{"MAINSEND 1 0", "MAINSEND 1 0",
                                                            "MAINSEND 0 0", "MAINSEND 1 0",
                                                            "MAINSEND 1 0"}));
  auto receives = r.With("AUXRECV ");
  // The first number is the index of the source track, here 2 for b.
  EXPECT_EQ(receives, std::vector<std::string>{"AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''"});
  ASSERT_EQ(r.Tracks().size(), 5u);
  EXPECT_NE(r.Tracks()[1]->Child("AUXRECV"), nullptr);  // on the routing target
  EXPECT_EQ(r.report.warnings,
            std::vector<std::string>{"Output routing to an unknown channel was replaced by the master"});
}

TEST(ConvertStructure, SendsBecomeReceivesOfTheDestination) {
  const std::string structure =
      "<Channel id=\"m\" role=\"master\"><Sends><Send destination=\"bc\"/></Sends></Channel>"
      "<Track id=\"a\"><Channel id=\"ac\"><Sends>"
      "<Send destination=\"bc\" type=\"pre\"><Volume value=\"0.5\" unit=\"linear\"/>"
      "<Pan value=\"0.25\" unit=\"normalized\"/><Enable value=\"false\"/></Send>"
      "<Send destination=\"bc\"><Volume value=\"1\" unit=\"linear\" max=\"1\"/></Send>"
      "<Send destination=\"m\"/><Send destination=\"ac\"/><Send destination=\"zz\"/>"
      "</Sends></Channel></Track>"
      "<Track id=\"b\"><Channel id=\"bc\"/></Track>";
  // The second send has a linear volume of 1 with max 1. For the first application name this
  // stands for +12 dB, 10^(12/20) = 3.981; the lower-case name shows that the match is
  // case-sensitive, and the gain stays 1.
  struct Case {
    const char* application;
    std::string scaledSend;
  } cases[] = {
      {"Bitwig Studio", "AUXRECV 0 0 " + velm::FormatDouble(3.9810717055349722) +
                            " 0 0 0 0 0 0 -1:U 0 -1 ''"},
      {"bitwig studio", "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''"},
  };
  for (const auto& c : cases) {
    auto r = Convert(Structure(structure, std::string("<Application name=\"") + c.application +
                                              "\"/>"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.Tracks().size(), 2u);
    // Receives sit on the destination, track b, so the sending track has none, not even from its
    // send to itself.
    EXPECT_EQ(r.Tracks()[0]->Child("AUXRECV"), nullptr);
    // The "pre" type gives mode 3, normalized pan 0.25 gives -0.5, and a disabled send is kept but
    // muted, the 1 after the pan.
    EXPECT_EQ(r.With("AUXRECV "),
              (std::vector<std::string>{"AUXRECV 0 3 0.5 -0.5 1 0 0 0 0 -1:U 0 -1 ''",
                                        c.scaledSend}))
        << c.application;
    // Repeated warnings are merged with a count. The send from ac to itself is counted with the
    // unknown "zz"; the master's own send and the one to "m" make up the other pair.
    EXPECT_EQ(r.report.warnings,
              (std::vector<std::string>{
                  "A send to an unknown channel was skipped (2x)",
                  "Sends from or to the master channel are not possible in REAPER and were "
                  "skipped (2x)"}));
  }
}
