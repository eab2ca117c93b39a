// REAPER -> AAF -> REAPER, one property at a time: each row is a small
// project, what comes back of one property (times as sample positions at
// 48 kHz, so "exactly" means to the sample), and the summary line that names
// what the AAF file could not keep as it was. Every row runs with the media
// referenced and embedded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../export/export_fixtures.h"
#include "convert/convert.h"
#include "export/aaf_export.h"
#include "import/aaf_import.h"
#include "media/probe.h"
#include "rpp/rpp.h"
#include "util/files.h"

namespace {

using velm_test::Item;
using velm_test::Project;
using velm_test::Track;

constexpr double kRate = 48000;

class TextSink : public velm::RppSink {
 public:
  void Line(const std::string& line) override { text += line + "\n"; }
  std::string text;
};

long long Samples(double seconds) { return std::llround(seconds * kRate); }

std::string Fixed(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::fabs(x) < 5e-4 ? 0.0 : x);
  return text;
}

double Field(const velm::RppNode& node, const char* line, size_t token, double otherwise = 0) {
  const velm::RppNode* n = node.Child(line);
  return n ? n->Num(token, otherwise) : otherwise;
}

// The items of every track, in timeline order.
std::vector<const velm::RppNode*> Items(const velm::RppNode& project) {
  std::vector<const velm::RppNode*> items;
  for (const velm::RppNode* track : project.Children("TRACK"))
    for (const velm::RppNode* item : track->Children("ITEM")) items.push_back(item);
  std::stable_sort(items.begin(), items.end(), [](const velm::RppNode* a, const velm::RppNode* b) {
    return Field(*a, "POSITION", 1) < Field(*b, "POSITION", 1);
  });
  return items;
}

// What a row looks at in the project that comes back, one text per thing.
enum class Property {
  kItemNames, kFades, kFadeShapes, kItemGain, kMarkers, kTracks, kPan,
  kSetup,  // the project's sample rate and timecode frame rate
  kMedia,  // the first four bytes and the frames of each item's file
};

std::vector<std::string> Look(Property property, const velm::RppNode& project) {
  std::vector<std::string> seen;
  switch (property) {
    case Property::kItemNames:
      for (const velm::RppNode* item : Items(project))
        seen.emplace_back(item->Child("NAME") ? item->Child("NAME")->Token(1) : "");
      break;
    case Property::kFades:
      for (const velm::RppNode* item : Items(project))
        seen.push_back(std::to_string(Samples(Field(*item, "POSITION", 1))) + " in " +
                       std::to_string(Samples(Field(*item, "FADEIN", 2))) + " out " +
                       std::to_string(Samples(Field(*item, "FADEOUT", 2))));
      break;
    case Property::kFadeShapes:
      for (const velm::RppNode* item : Items(project))
        seen.push_back("in " + std::to_string(static_cast<int>(Field(*item, "FADEIN", 1))) + " " +
                       Fixed(Field(*item, "FADEIN", 6)) + " out " +
                       std::to_string(static_cast<int>(Field(*item, "FADEOUT", 1))) + " " +
                       Fixed(Field(*item, "FADEOUT", 6)));
      break;
    case Property::kItemGain:
      // Position, fades and the take gain at the item's edges and middle.
      for (const velm::RppNode* item : Items(project)) {
        std::string text = std::to_string(Samples(Field(*item, "POSITION", 1))) + " in " +
                           std::to_string(Samples(Field(*item, "FADEIN", 2)));
        const velm::RppNode* envelope = item->Child("VOLENV");
        if (envelope) {
          const auto points = envelope->Children("PT");
          text += " gain " + Fixed(points.front()->Num(2, 0)) + ".." +
                  Fixed(points.back()->Num(2, 0));
        }
        seen.push_back(text);
      }
      break;
    case Property::kMarkers: {
      std::vector<std::pair<double, std::string>> markers;
      std::vector<const velm::RppNode*> lines = project.Children("MARKER");
      for (size_t i = 0; i < lines.size(); ++i) {
        const velm::RppNode& m = *lines[i];
        const std::string name(m.Token(3));
        if ((m.Int(4, 0) & 1) == 0) {
          markers.push_back({m.Num(2, 0), "marker " + std::to_string(Samples(m.Num(2, 0))) + " " + name});
        } else if (!name.empty() && i + 1 < lines.size()) {
          // REAPER writes a region's end line right after its start.
          markers.push_back({m.Num(2, 0), "region " + std::to_string(Samples(m.Num(2, 0))) + ".." +
                                               std::to_string(Samples(lines[i + 1]->Num(2, 0))) +
                                               " " + name});
        }
      }
      std::stable_sort(markers.begin(), markers.end());
      for (const auto& m : markers) seen.push_back(m.second);
      break;
    }
    case Property::kTracks:
      for (const velm::RppNode* track : project.Children("TRACK"))
        seen.emplace_back(track->Child("NAME")->Token(1));
      break;
    case Property::kPan:
      for (const velm::RppNode* track : project.Children("TRACK")) {
        std::string text = "knob " + Fixed(Field(*track, "VOLPAN", 2)) + " envelope";
        if (const velm::RppNode* envelope = track->Child("PANENV2"))
          for (const velm::RppNode* pt : envelope->Children("PT")) text += " " + Fixed(pt->Num(2, 0));
        seen.push_back(text);
      }
      break;
    case Property::kSetup: {
      const velm::RppNode* rate = project.Child("SAMPLERATE");
      const velm::RppNode* mode = project.Child("TIMEMODE");
      seen.push_back(rate ? "rate " + std::string(rate->Token(1)) + " use " +
                                std::string(rate->Token(2))
                          : "no rate");
      seen.push_back(mode ? "fps " + std::string(mode->Token(4)) + " drop " +
                                std::string(mode->Token(5))
                          : "no frame rate");
      break;
    }
    case Property::kMedia:
      for (const velm::RppNode* item : Items(project)) {
        const velm::RppNode* source = item->Child("SOURCE");
        const std::string path(source && source->Child("FILE") ? source->Child("FILE")->Token(1)
                                                               : "");
        std::string magic(4, '?');
        if (velm::FilePtr f{velm::OpenFile(path, "rb")}) {
          if (std::fread(&magic[0], 1, 4, f.get()) != 4) magic = "????";
        }
        velm::MediaInfo info;
        const bool probed = velm::ProbeAudioFile(path, info);
        seen.push_back(magic + " " + (probed ? std::to_string(std::llround(
                                                   info.lengthSeconds * info.sampleRate))
                                             : std::string("unreadable")));
      }
      break;
  }
  return seen;
}

struct Row {
  const char* what;
  Property property;
  std::string project;
  std::vector<std::string> expected;
  std::vector<std::string> summaryLines;  // lines the export summary must hold
  std::vector<std::string> embeddedExpected = {};  // when embedding gives another result
};

std::string Fade(const char* line, int shape, double length, double curvature) {
  char text[96];
  std::snprintf(text, sizeof text, "      %s %d %.17g 0 %d 0 %.17g 0\n", line, shape, length, shape,
                curvature);
  return text;
}

std::string Named(const char* name) { return std::string("      NAME \"") + name + "\"\n"; }

std::string PanEnvelope(const std::string& points) {
  return "    <PANENV2\n      ACT 1 -1\n      VIS 1 1 1\n" + points + "    >\n";
}

std::string InMode(int mode, std::string track) {
  const size_t at = track.find("AUTOMODE 0");
  if (at != std::string::npos) track.replace(at, 10, "AUTOMODE " + std::to_string(mode));
  return track;
}

std::string Armed(std::string envelope) {
  return envelope.replace(envelope.find("      ACT"), 0, "      ARM 1\n");
}

std::vector<Row> Rows() {
  const std::string f = "tone.wav";
  const std::string empty = "      <SOURCE EMPTY\n      >\n";
  const std::string tc = "  TIMEMODE 1 5 -1 ";
  return {
      {"the sample rate and frame rate: 44.1 kHz at 25 fps", Property::kSetup,
       Project(tc + "25 0 0 -1\n" + Track("A", Item(0, 1, f)), 44100), {"rate 44100 use 1", "fps 25 drop 0"},
       {}},
      {"the sample rate and frame rate: 96 kHz at 29.97 drop-frame", Property::kSetup,
       Project(tc + "29.97 1 0 -1\n" + Track("A", Item(0, 1, f)), 96000),
       {"rate 96000 use 1", "fps 29.97 drop 1"}, {}},
      {"the sample rate and frame rate: 48 kHz at 24 fps", Property::kSetup,
       Project(tc + "24 0 0 -1\n" + Track("A", Item(0, 1, f))), {"rate 48000 use 1", "fps 24 drop 0"},
       {}},
      {"an RF64 source plays its own frames, embedded as RIFF", Property::kMedia,
       Project(Track("A", Item(0, 1, "wide.wav"))), {"RF64 96000"}, {}, {"RIFF 96000"}},
      {"each take name comes back, through its own master mob over the shared file",
       Property::kItemNames,
       Project(Track("Dialog", Item(0, 1, f, "", Named("Verse take 3")) +
                                   Item(1, 1, f, "", Named("Chorus")) +
                                   Item(2, 1, f) + Item(3, 1, f, "", Named("")))),
       {"Verse take 3", "Chorus", "tone.wav", "tone"},
       {"Items without a take name were exported under their file's name"}},
      {"fade lengths", Property::kFades,
       Project(Track("A", Item(0.5, 2, f, Fade("FADEIN", 0, 0.5, 0) + Fade("FADEOUT", 0, 0.25, 0)))),
       {"24000 in 24000 out 12000"}, {}},
      {"shapes with their curvature, also on both sides of a crossfade", Property::kFadeShapes,
       Project(Track("A", Item(0, 1, f, Fade("FADEIN", 2, 0.25, 0.4) + Fade("FADEOUT", 5, 0.5, -0.3)) +
                              Item(0.5, 1, f, Fade("FADEIN", 6, 0.5, 0) + Fade("FADEOUT", 1, 0.1, 0)) +
                              Item(2, 1, f, Fade("FADEIN", 3, 0.1, -1) + Fade("FADEOUT", 4, 0.1, 1)))),
       {"in 2 0.400 out 5 -0.300", "in 6 0.000 out 1 0.000", "in 3 -1.000 out 4 1.000"}, {}},
      {"a crossfade whose fades span the overlap stays one track", Property::kTracks,
       Project(Track("A", Item(0, 1, f, Fade("FADEOUT", 1, 0.25, 0)) +
                              Item(0.75, 1, f, Fade("FADEIN", 1, 0.25, 0)))),
       {"A"}, {}},
      {"a crossfade with longer and shorter fades keeps them, on a track of its own",
       Property::kFades,
       Project(Track("A", Item(0, 1, f, Fade("FADEOUT", 1, 0.3, 0)) +
                              Item(0.9, 1, f, Fade("FADEIN", 1, 0.02, 0)))),
       {"0 in 0 out 14400", "43200 in 960 out 0"},
       {"Crossfades whose fades do not span the overlap were exported as overlapping items on "
       "extra tracks, each with its own fades"}},
      {"fades longer than their item come back whole", Property::kFades,
       Project(Track("A", Item(1, 1, f, Fade("FADEIN", 0, 0.8, 0) + Fade("FADEOUT", 0, 0.6, 0)))),
       {"48000 in 38400 out 28800"},
       {"Fades longer than their item were shortened to fit it (other applications play the "
       "shorter fades)"}},
      {"after a cut the tail of the fade plays, as clip gain", Property::kItemGain,
       Project(Track("A", Item(0, 3, f, Fade("FADEIN", 0, 3, 0), "      SOFFS -2\n"))),
       {"96000 in 0 gain 0.667..1.000"},
       {"Fades that play only in part (cut by the item's start, split by its loops or longer "
        "than the item) were written as clip gain",
        "Items that begin before their source were exported from where the source begins "
        "(the silence before it is no clip)"}},
      {"markers and regions, before the start, of no length", Property::kMarkers,
       Project("  MARKER 1 -1 Pre 0\n  MARKER 2 -2 Count-in 1\n  MARKER 2 1 \"\" 1\n"
               "  MARKER 3 1 Verse 0\n  MARKER 4 2 Bridge 1\n  MARKER 4 3 \"\" 1\n"
               "  MARKER 5 4 Hit 1\n  MARKER 5 4 \"\" 1\n" +
               Track("A", "")),
       {"region -96000..48000 Count-in", "marker -48000 Pre", "marker 48000 Verse",
        "region 96000..144000 Bridge", "region 192000..192000 Hit"},
       {"Region \"Count-in\" begins before the project start: other applications show it from "
       "the start to its end"}},
      {"a marker before the start comes back there, and other applications are named",
       Property::kMarkers, Project("  MARKER 1 -1 Pre 0\n" + Track("A", "")), {"marker -48000 Pre"},
       {"Marker \"Pre\" lies before the project start: other applications show it at the start"}},
      {"a marker's colour is named as lost", Property::kMarkers,
       Project("  MARKER 1 1 Cue 0 16777471\n" + Track("A", "")), {"marker 48000 Cue"},
       {"Marker and region colours were not exported (AAF has no standard marker colour)"}},
      {"a region wholly before the start comes back there", Property::kMarkers,
       Project("  MARKER 1 -3 Intro 1\n  MARKER 1 -2.5 \"\" 1\n" + Track("A", "")),
       {"region -144000..-120000 Intro"},
       {"Region \"Intro\" lies before the project start: other applications show it at the start "
       "without length"}},
      {"tracks of empty items and items of length 0 are named when dropped", Property::kTracks,
       Project(Track("Keep", Item(0, 1, f)) + Track("Zero", Item(0, 0, f)) +
               Track("Empty", Item(0, 1, f, "", "", empty))),
       {"Keep"},
       {"Track \"Zero\" was not exported (none of its items could be)",
        "Track \"Empty\" was not exported (none of its items could be)",
        "Items of length 0 were not exported", "Empty items were not exported"}},
      {"a repeated track name is made unique, and said so", Property::kTracks,
       Project(Track("Bass", Item(0, 1, f)) + Track("Bass", Item(1, 1, f))), {"Bass", "Bass 2"},
       {"Track \"Bass\" was exported as \"Bass 2\" (track names must be unique)"}},
      {"trim/read: the pan knob offsets the envelope", Property::kPan,
       Project(Track("A", PanEnvelope("      PT 0 0 0\n      PT 1 0.25 0\n") + Item(0, 1, f),
                     "    VOLPAN 1 0.5 -1 -1 1\n    MUTESOLO 0 0 0\n")),
       {"knob 0.000 envelope -0.500 -0.250"}, {"Track pans were folded into their pan envelopes"}},
      {"read mode: the envelope alone sets the pan", Property::kPan,
       Project(InMode(1, Track("A", PanEnvelope("      PT 0 0 0\n      PT 1 0.25 0\n") + Item(0, 1, f),
                               "    VOLPAN 1 0.5 -1 -1 1\n    MUTESOLO 0 0 0\n"))),
       {"knob 0.000 envelope 0.000 0.250"},
       {"Pan knobs under pan envelopes in read, touch, latch or write mode were not exported (the "
        "envelope sets the pan)"}},
      {"write mode over an armed envelope: the knob plays, REAPER writes it over the envelope",
       Property::kPan,
       Project(InMode(3, Track("A", Armed(PanEnvelope("      PT 0 0 0\n      PT 1 0.25 0\n")) +
                                        Item(0, 1, f),
                               "    VOLPAN 1 0.5 -1 -1 1\n    MUTESOLO 0 0 0\n"))),
       {"knob 0.500 envelope"},
       {"Armed pan envelopes of tracks in write mode were not exported (REAPER plays the control "
        "and writes it over the envelope)"}},
      {"write mode over an envelope that is not armed: the envelope plays", Property::kPan,
       Project(InMode(3, Track("A", PanEnvelope("      PT 0 0 0\n      PT 1 0.25 0\n") + Item(0, 1, f),
                               "    VOLPAN 1 0.5 -1 -1 1\n    MUTESOLO 0 0 0\n"))),
       {"knob 0.000 envelope 0.000 0.250"}, {}},
  };
}

TEST(PropertyRoundTrip, EachPropertyComesBackOrIsNamed) {
  velm_test::ScratchFolder dir;
  velm_test::WriteWav(dir / "tone.wav", 48000, 1, 16, 48000 * 6);
  velm_test::WriteBytes(dir / "wide.wav", velm_test::WavBytes(48000, 2, 24, 96000, true));
  for (const Row& row : Rows()) {
    for (bool embed : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (embed ? " (embedded)" : " (referenced)"));
      velm::AafExportOptions options;
      options.searchFolders = {dir.path()};
      options.embedMedia = embed;
      velm::AafExportReport report;
      std::string error;
      const std::string aaf = dir / "roundtrip.aaf";
      ASSERT_TRUE(velm::ExportAaf(row.project, aaf, options, report, error)) << error;
      for (const std::string& line : row.summaryLines) {
        EXPECT_NE(std::find(report.warnings.begin(), report.warnings.end(), line),
                  report.warnings.end())
            << line << " not in " << ::testing::PrintToString(report.warnings);
      }

      TextSink sink;
      velm::ConvertOptions convertOptions;
      convertOptions.mediaFolder = dir / "extracted";
      velm::ConvertReport imported;
      ASSERT_TRUE(velm::ConvertAaf(aaf, sink, convertOptions, imported, error)) << error;
      velm::RppTree tree;
      ASSERT_TRUE(velm::ParseRpp(sink.text, tree, error)) << error;
      EXPECT_EQ(Look(row.property, tree.Root()),
                embed && !row.embeddedExpected.empty() ? row.embeddedExpected : row.expected);
    }
  }
}

}  // namespace
