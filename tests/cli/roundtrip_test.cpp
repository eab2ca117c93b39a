// Exports the demo session to AAF, imports the file again and checks that
// everything AAF can carry comes back: tracks, item timing, fades, gains,
// envelopes, mute, playback rate, media references, markers and regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "../export/fixture_projects.h"
#include "export/aaf_export.h"
#include "export/slot_names.h"
#include "import/aaf_import.h"
#include "media/probe.h"
#include "rpp/rpp.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// Times survive to the sample: the export rounds each to the nearest sample
// of the 48 kHz project, so the import comes back within half a sample. A
// one-sample slip is always outside (the small extra is double rounding).
const double kHalfSample = 0.5 / 48000 + 1e-9;
const double kGainTolerance = 1e-6;  // AAF stores gains as 32-bit floats

class TextSink : public velm::RppSink {
 public:
  void Line(const std::string& line) override { text += line + "\n"; }
  std::string text;
};

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!velm::ReadFileBytes(path, bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

double LineNum(const velm::RppNode& node, const std::string& name, size_t index,
               double defaultValue) {
  const velm::RppNode* line = node.Child(name);
  return line ? line->Num(index, defaultValue) : defaultValue;
}

// Linear interpolation of an envelope's points, held flat outside them.
double EnvelopeAt(const velm::RppNode* envelope, double t) {
  const std::vector<const velm::RppNode*> points =
      envelope ? envelope->Children("PT") : std::vector<const velm::RppNode*>();
  if (points.empty()) return 1.0;
  if (t <= points.front()->Num(1, 0)) return points.front()->Num(2, 0);
  for (size_t i = 1; i < points.size(); ++i) {
    const double t0 = points[i - 1]->Num(1, 0), t1 = points[i]->Num(1, 0);
    if (t > t1) continue;
    const double v0 = points[i - 1]->Num(2, 0), v1 = points[i]->Num(2, 0);
    return t1 - t0 <= 1e-12 ? v1 : v0 + (v1 - v0) * (t - t0) / (t1 - t0);
  }
  return points.back()->Num(2, 0);
}

std::vector<double> PointTimes(const velm::RppNode* envelope) {
  std::vector<double> times;
  if (envelope)
    for (const velm::RppNode* pt : envelope->Children("PT")) times.push_back(pt->Num(1, 0));
  return times;
}

// A gain that may be split between a fader value and an envelope: the round
// trip may fold one into the other, so only the product is compared, at every
// point of either envelope.
struct Gain {
  double fader = 1;
  const velm::RppNode* envelope = nullptr;
  double origin = 0;  // envelope time of t = 0
  double At(double t) const { return fader * EnvelopeAt(envelope, origin + t); }
};

void ExpectSameGain(const Gain& expected, const Gain& actual, double length,
                    const std::string& what) {
  std::vector<double> times = {0};
  if (length > 0) times.push_back(length);
  for (double t : PointTimes(expected.envelope)) times.push_back(t - expected.origin);
  for (double t : PointTimes(actual.envelope)) times.push_back(t - actual.origin);
  for (double t : times) {
    if (length > 0 && (t < 0 || t > length)) continue;
    EXPECT_NEAR(actual.At(t), expected.At(t), kGainTolerance) << what << " at " << t;
  }
}

// What one item should look like after the round trip. A looped item comes
// back as one piece per pass over its source; a piece plays from the item's
// source offset on the first pass and from the start of the file after that,
// and only the first piece keeps the fade-in and the last the fade-out.
struct ItemView {
  double position = 0, length = 0, sourceOffset = 0, rate = 1;
  double fadeIn = 0, fadeOut = 0;
  int fadeInShape = 0, fadeOutShape = 0;
  bool mute = false;
  std::string name, file;
  Gain gain;
};

double FadeLength(const velm::RppNode& item, const std::string& name) {
  const double curveLength = LineNum(item, name, 3, 0);
  return curveLength > 0 ? curveLength : LineNum(item, name, 2, 0);
}

ItemView ReadItem(const velm::RppNode& item, double projectOffset, const std::string& mediaRoot) {
  ItemView view;
  view.position = LineNum(item, "POSITION", 1, 0) + projectOffset;
  view.length = LineNum(item, "LENGTH", 1, 0);
  view.sourceOffset = LineNum(item, "SOFFS", 1, 0);
  view.rate = LineNum(item, "PLAYRATE", 1, 1);
  view.fadeIn = FadeLength(item, "FADEIN");
  view.fadeOut = FadeLength(item, "FADEOUT");
  view.fadeInShape = static_cast<int>(LineNum(item, "FADEIN", 1, 0));
  view.fadeOutShape = static_cast<int>(LineNum(item, "FADEOUT", 1, 0));
  view.mute = LineNum(item, "MUTE", 1, 0) != 0;
  if (const velm::RppNode* name = item.Child("NAME")) view.name = name->Token(1);
  const velm::RppNode* source = item.Child("SOURCE");
  const velm::RppNode* file = source ? source->Child("FILE") : nullptr;
  if (file) {
    const std::string path(file->Token(1));
    view.file = path.empty() || velm::IsAbsolutePath(path) ? path : velm::JoinPath(mediaRoot, path);
  }
  view.gain.fader = LineNum(item, "VOLPAN", 1, 1) * LineNum(item, "VOLPAN", 3, 1);
  view.gain.envelope = item.Child("VOLENV");
  return view;
}

std::vector<ItemView> ExpectedPieces(const velm::RppNode& item, ItemView view) {
  // The clip is named after its take; a take without a name after its file.
  if (view.name.empty()) view.name = velm::FileStem(view.file);
  velm::MediaInfo media;
  const bool looped = LineNum(item, "LOOP", 1, 0) != 0 &&
                      velm::ProbeAudioFile(view.file, media) &&
                      view.length * view.rate + view.sourceOffset > media.lengthSeconds + 0.001;
  if (!looped) return {view};
  std::vector<ItemView> pieces;
  double start = 0, sourceOffset = std::fmod(view.sourceOffset, media.lengthSeconds);
  while (start < view.length - 1e-9) {
    ItemView piece = view;
    const double end =
        std::min(start + (media.lengthSeconds - sourceOffset) / view.rate, view.length);
    piece.position = view.position + start;
    piece.length = end - start;
    piece.sourceOffset = sourceOffset;
    piece.gain.origin = start;
    if (start > 0) piece.fadeIn = 0;
    if (end < view.length - 1e-9) piece.fadeOut = 0;
    pieces.push_back(piece);
    start = end;
    sourceOffset = 0;
  }
  return pieces;
}

void ExpectSameItem(const ItemView& expected, const ItemView& actual, const std::string& what) {
  EXPECT_NEAR(actual.position, expected.position, kHalfSample) << what;
  EXPECT_NEAR(actual.length, expected.length, kHalfSample) << what;
  EXPECT_NEAR(actual.sourceOffset, expected.sourceOffset, kHalfSample) << what;
  EXPECT_NEAR(actual.rate, expected.rate, 1e-9) << what;
  EXPECT_NEAR(actual.fadeIn, expected.fadeIn, kHalfSample) << what;
  EXPECT_NEAR(actual.fadeOut, expected.fadeOut, kHalfSample) << what;
  // A fade without length has no shape worth keeping.
  if (expected.fadeIn > 1e-9) {
    EXPECT_EQ(actual.fadeInShape, expected.fadeInShape) << what;
  }
  if (expected.fadeOut > 1e-9) {
    EXPECT_EQ(actual.fadeOutShape, expected.fadeOutShape) << what;
  }
  EXPECT_EQ(actual.mute, expected.mute) << what;
  EXPECT_EQ(actual.name, expected.name) << what;
  EXPECT_EQ(actual.file, expected.file) << what;
  ExpectSameGain(expected.gain, actual.gain, expected.length, what + " gain");
}

std::vector<ItemView> TrackItems(const velm::RppNode& track, double projectOffset,
                                 const std::string& mediaRoot, bool expand) {
  std::vector<ItemView> items;
  for (const velm::RppNode* item : track.Children("ITEM")) {
    const ItemView view = ReadItem(*item, projectOffset, mediaRoot);
    const std::vector<ItemView> pieces =
        expand ? ExpectedPieces(*item, view) : std::vector<ItemView>{view};
    items.insert(items.end(), pieces.begin(), pieces.end());
  }
  std::stable_sort(items.begin(), items.end(), [](const ItemView& a, const ItemView& b) {
    return a.position < b.position;
  });
  return items;
}

// A marker, or a region with its length (a start line and an end line with
// the same index and an empty name).
struct MarkerView {
  double position = 0, length = 0;
  std::string name;
  bool region = false;
};

std::vector<MarkerView> Markers(const velm::RppNode& project) {
  const double offset = LineNum(project, "PROJOFFS", 1, 0);
  std::vector<MarkerView> markers;
  std::map<int, size_t> openRegions;
  for (const velm::RppNode* line : project.Children("MARKER")) {
    const int index = line->Int(1, 0);
    const double position = line->Num(2, 0) + offset;
    const bool region = (line->Int(4, 0) & 1) != 0;
    auto open = openRegions.find(index);
    if (region && open != openRegions.end() && line->Token(3).empty()) {
      markers[open->second].length = position - markers[open->second].position;
      openRegions.erase(open);
      continue;
    }
    if (region) openRegions[index] = markers.size();
    markers.push_back({position, 0, std::string(line->Token(3)), region});
  }
  std::stable_sort(markers.begin(), markers.end(), [](const MarkerView& a, const MarkerView& b) {
    return a.position < b.position;
  });
  return markers;
}

// Imports the AAF file exported from the project and checks that everything
// AAF can carry came back: tracks, item timing to the sample, fades, gains,
// envelopes, mute, playback rate, media references, markers and regions.
// With extracted set, the media come back as copies extracted from the file,
// so only their names are compared.
void ExpectImportMatchesProject(const std::string& projectText, const std::string& aafPath,
                                const std::string& folder, bool extracted = false) {
  std::string error;
  TextSink sink;
  velm::ConvertOptions convertOptions;
  velm::ConvertReport importReport;
  ASSERT_TRUE(velm::ConvertAaf(aafPath, sink, convertOptions, importReport, error)) << error;
  EXPECT_TRUE(importReport.warnings.empty()) << importReport.warnings.front();

  velm::RppTree originalTree, importedTree;
  ASSERT_TRUE(velm::ParseRpp(projectText, originalTree, error)) << error;
  ASSERT_TRUE(velm::ParseRpp(sink.text, importedTree, error)) << error;
  const velm::RppNode& original = originalTree.Root();
  const velm::RppNode& imported = importedTree.Root();
  const double originalOffset = LineNum(original, "PROJOFFS", 1, 0);
  const double importedOffset = LineNum(imported, "PROJOFFS", 1, 0);

  const std::vector<const velm::RppNode*> originalTracks = original.Children("TRACK");
  const std::vector<const velm::RppNode*> importedTracks = imported.Children("TRACK");
  ASSERT_EQ(importedTracks.size(), originalTracks.size());
  // Tracks of the same name come back told apart (" 2", " 3"...).
  std::vector<std::string> trackNames;
  for (const velm::RppNode* track : originalTracks) trackNames.emplace_back(track->Child("NAME")->Token(1));
  trackNames = velm::UniqueSlotNames(trackNames);
  for (size_t t = 0; t < originalTracks.size(); ++t) {
    const velm::RppNode& from = *originalTracks[t];
    const velm::RppNode& to = *importedTracks[t];
    const std::string& trackName = trackNames[t];
    ASSERT_NE(to.Child("NAME"), nullptr);
    EXPECT_EQ(to.Child("NAME")->Token(1), trackName);

    // Track volume and its envelope may be folded into each other.
    ExpectSameGain({LineNum(from, "VOLPAN", 1, 1), from.Child("VOLENV2"), 0},
                   {LineNum(to, "VOLPAN", 1, 1), to.Child("VOLENV2"), 0}, 0,
                   trackName + " volume");
    // Under a pan envelope the track plays the envelope, offset by the knob
    // in trim/read mode (the envelope's +1 is the knob's -1): that comes back
    // as the envelope.
    const velm::RppNode* panEnvelope = from.Child("PANENV2");
    if (panEnvelope) {
      const velm::RppNode* importedPan = to.Child("PANENV2");
      ASSERT_NE(importedPan, nullptr) << trackName;
      const bool trim = LineNum(from, "AUTOMODE", 1, 0) == 0;
      const double knob = trim ? LineNum(from, "VOLPAN", 2, 0) : 0;
      for (const velm::RppNode* pt : panEnvelope->Children("PT")) {
        const double expected = std::min(std::max(pt->Num(2, 0) - knob, -1.0), 1.0);
        EXPECT_NEAR(EnvelopeAt(importedPan, pt->Num(1, 0)), expected, kGainTolerance)
            << trackName << " pan at " << pt->Num(1, 0);
      }
      EXPECT_NEAR(LineNum(to, "VOLPAN", 2, 0), 0, kGainTolerance) << trackName + " pan";
    } else {
      EXPECT_NEAR(LineNum(to, "VOLPAN", 2, 0), LineNum(from, "VOLPAN", 2, 0), kGainTolerance)
          << trackName + " pan";
    }

    const std::vector<ItemView> expected = TrackItems(from, originalOffset, folder, true);
    const std::vector<ItemView> actual = TrackItems(to, importedOffset, folder, false);
    ASSERT_EQ(actual.size(), expected.size()) << trackName;
    for (size_t i = 0; i < expected.size(); ++i) {
      ItemView copy = actual[i];
      if (extracted) copy.file = velm::JoinPath(folder, velm::FileName(expected[i].file));
      if (extracted) EXPECT_EQ(velm::FileStem(actual[i].file), velm::FileStem(expected[i].file));
      ExpectSameItem(expected[i], copy, trackName + " item " + std::to_string(i + 1));
    }
  }

  const std::vector<MarkerView> markers = Markers(original);
  const std::vector<MarkerView> importedMarkers = Markers(imported);
  ASSERT_EQ(importedMarkers.size(), markers.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    EXPECT_NEAR(importedMarkers[i].position, markers[i].position, kHalfSample) << markers[i].name;
    EXPECT_NEAR(importedMarkers[i].length, markers[i].length, kHalfSample) << markers[i].name;
    EXPECT_EQ(importedMarkers[i].name, markers[i].name);
    EXPECT_EQ(importedMarkers[i].region, markers[i].region) << markers[i].name;
  }
}

TEST(RoundTrip, DemoSessionSurvivesExportAndImport) {
  if (!velm::FileExists(VELM_MAKE_MEDIA_PATH)) GTEST_SKIP() << "velm_make_example_media is not built";
  const testsupport::TempFolder scratch("velm_roundtrip_");
  ASSERT_FALSE(scratch.path().empty());
  const std::string& folder = scratch.path();
  ASSERT_EQ(testsupport::RunProgram({VELM_MAKE_MEDIA_PATH, folder + "/media"}).status, 0);

  const std::string projectText =
      ReadText(std::string(VELM_SOURCE_DIR) + "/examples/session/demo.rpp");
  ASSERT_FALSE(projectText.empty());
  velm::AafExportOptions exportOptions;
  exportOptions.searchFolders = {folder};
  velm::AafExportReport exportReport;
  std::string error;
  const std::string aafPath = folder + "/demo.aaf";
  ASSERT_TRUE(velm::ExportAaf(projectText, aafPath, exportOptions, exportReport, error)) << error;
  // The playback-rate change is the only thing the demo cannot carry exactly;
  // the track controls come back folded into their envelopes.
  EXPECT_EQ(exportReport.warnings,
            (std::vector<std::string>{
                "Item playback rates were exported as speed changes (pitch follows)",
                "Track pans were folded into their pan envelopes",
                "Track volumes were folded into their volume envelopes"}));

  ExpectImportMatchesProject(projectText, aafPath, folder);
}

// Media at 44.1, 88.2 and 96 kHz in a 48 kHz project, referenced and
// embedded: every clip lands on the same sample with the same source offset.
TEST(RoundTrip, MixedRateFixturesSurviveExportAndImport) {
  velm_test::ScratchFolder dir;
  for (const velm_test::FixtureProject& fixture : velm_test::WriteFixtureProjects(dir)) {
    if (!fixture.roundTrips) continue;
    for (bool embed : {false, true}) {
      SCOPED_TRACE(fixture.name + (embed ? " embedded" : " referenced"));
      velm::AafExportOptions options;
      options.searchFolders = {dir.path()};
      options.embedMedia = embed;
      velm::AafExportReport report;
      std::string error;
      const std::string aafPath = dir / (fixture.name + (embed ? "-embedded.aaf" : ".aaf"));
      ASSERT_TRUE(velm::ExportAaf(fixture.text, aafPath, options, report, error)) << error;
      ExpectImportMatchesProject(fixture.text, aafPath, dir.path(), embed);
    }
  }
}

}  // namespace
