// Which composition an import takes, clip exports without a composition, and
// what the summary of an import tells the user.
#include <gtest/gtest.h>

#include <memory>

#include "aaf/model_ids.h"
#include "aaf_fixture.h"
#include "import/importer.h"
#include "import/product_version.h"
#include "import/riff_chunks.h"
#include "test_support.h"

namespace {

using testsupport::AafFixture;
using velm::MobId;
using velm::aafimport::Importer;

constexpr velm::AafRational k25{25, 1};
constexpr velm::AafRational k48k{48000, 1};

struct Imported {
  velm::ConvertOptions convertOptions;
  velm::ConvertReport report;
  std::unique_ptr<Importer> importer;
  std::string xml, error;
  bool ok = false;

  std::string NoteStartingWith(const std::string& start) const {
    for (const std::string& n : report.notes)
      if (n.compare(0, start.size(), start) == 0) return n;
    return "";
  }
  std::string Title() const {
    const size_t at = xml.find("<Title>");
    return at == std::string::npos ? "" : xml.substr(at + 7, xml.find("</Title>") - at - 7);
  }
};

std::unique_ptr<Imported> Import(AafFixture& f, const std::string& name,
                                 velm::AafImportOptions options = velm::AafImportOptions()) {
  auto out = std::make_unique<Imported>();
  const std::string dir = testsupport::ScratchDir("choice-" + name);
  const std::string path = velm::JoinPath(dir, name + ".aaf");
  std::string error;
  EXPECT_TRUE(f.Write(path, error)) << error;
  out->convertOptions.mediaFolder = velm::JoinPath(dir, "media");
  out->importer = std::make_unique<Importer>(path, out->convertOptions, options, out->report);
  out->ok = out->importer->Build(out->xml, out->error);
  return out;
}

// A top-level composition with one sound track playing each of sources for
// 2 s, one after the other.
int Sequence(AafFixture& f, const std::string& name, const std::vector<MobId>& sources) {
  const int comp = f.Composition(f.NewMobId(), name, velm::aaf::UsageType::Usage_TopLevel);
  std::vector<int> clips;
  for (const MobId& id : sources) clips.push_back(f.SourceClip(50, id, 1));
  f.Slot(comp, 1, k25, f.Sequence(clips, 50 * int64_t(sources.size())), "A1");
  return comp;
}

TEST(CompositionChoice, TakesTheOneWithTheMostAudioThatReachesMedia) {
  struct Case {
    const char* what;
    int firstFound, firstMissing, secondFound;
    const char* chosen;
    const char* leftOutFacts;
  } cases[] = {
      // A Premiere file: the first sequence's only clip points at a mob that
      // is not in the file.
      {"missing first", 0, 1, 2, "second",
       "\"first\" 0:02, 1 audio track, 0 video tracks, 1 audio clip (1 missing)"},
      {"tie takes the first", 1, 0, 1, "first",
       "\"second\" 0:02, 1 audio track, 0 video tracks, 1 audio clip"},
      {"missing clips do not count", 1, 3, 1, "first",
       "\"second\" 0:02, 1 audio track, 0 video tracks, 1 audio clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AafFixture f;
    const MobId media = f.MasterWithFile("file:///nowhere/a.wav", 1, 480000);
    std::vector<MobId> first, second;
    for (int i = 0; i < c.firstFound; ++i) first.push_back(media);
    for (int i = 0; i < c.firstMissing; ++i) first.push_back(f.NewMobId());  // not in the file
    for (int i = 0; i < c.secondFound; ++i) second.push_back(media);
    Sequence(f, "first", first);
    Sequence(f, "second", second);
    auto r = Import(f, "most");
    ASSERT_TRUE(r->ok) << r->error;
    EXPECT_EQ(r->Title(), c.chosen);
    EXPECT_EQ(r->NoteStartingWith("The AAF file holds 2"),
              std::string("The AAF file holds 2 top-level compositions; imported \"") + c.chosen +
                  "\"; left out: " + c.leftOutFacts);
  }
}

TEST(CompositionChoice, TheUserNamesOneByNameOrNumber) {
  struct Case {
    const char* asked;
    const char* title;  // empty: refused
  } cases[] = {
      {"second", "second"}, {"1", "first"}, {"2", "second"},
      {"inner", "inner"},  // played by another composition, still named
      {"3", ""},          {"Second", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    AafFixture f;
    const MobId media = f.MasterWithFile("file:///nowhere/a.wav", 1, 480000);
    const MobId innerId = f.NewMobId();
    f.Slot(f.Composition(innerId, "inner"), 1, k25, f.SourceClip(50, media, 1));
    Sequence(f, "first", {innerId, media});
    Sequence(f, "second", {media});
    velm::AafImportOptions options;
    options.composition = c.asked;
    auto r = Import(f, "named", options);
    if (*c.title) {
      ASSERT_TRUE(r->ok) << r->error;
      EXPECT_EQ(r->Title(), c.title);
    } else {
      EXPECT_FALSE(r->ok);
      EXPECT_EQ(r->error, std::string("The AAF file holds no composition named or numbered \"") +
                              c.asked +
                              "\"; it holds:\n"
                              "  1. \"first\" 0:04, 1 audio track, 0 video tracks, 2 audio clips\n"
                              "  2. \"second\" 0:02, 1 audio track, 0 video tracks, 1 audio clip");
    }
  }
}

// Some writers leave a sequence's length 0: the length shown is then what
// its components play, a transition overlapping its neighbours.
TEST(CompositionChoice, LengthOfASequenceWrittenWithoutOne) {
  AafFixture f;
  const MobId media = f.MasterWithFile("file:///nowhere/a.wav", 1, 480000);
  Sequence(f, "other", {media});
  const int comp = f.Composition(f.NewMobId(), "cut", velm::aaf::UsageType::Usage_TopLevel);
  f.Slot(comp, 1, k25,
         f.Sequence({f.SourceClip(1000, media, 1), f.Transition(100), f.SourceClip(600, media, 1)}, 0),
         "A1");
  velm::AafImportOptions options;
  options.composition = "1";
  auto r = Import(f, "no-length", options);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->NoteStartingWith("The AAF file holds 2"),
            "The AAF file holds 2 top-level compositions; imported \"other\"; left out: "
            "\"cut\" 1:00, 1 audio track, 0 video tracks, 2 audio clips");
}

// A file source mob recorded from a tape whose timecode starts at one hour:
// the master clip of it starts at tapeOffset seconds into the tape.
MobId MasterFromTape(AafFixture& f, const std::string& name, int channels, double seconds,
                     double tapeOffset, int* masterOut) {
  const MobId tapeId = f.NewMobId();
  const int tape = f.Mob(velm::aaf::SourceMob::kClass, tapeId, name + " tape");
  f.w.SetRef(tape, velm::aaf::SourceMob::EssenceDescription,
             f.w.Create(velm::aaf::TapeDescriptor::kClass));
  f.Slot(tape, 1, k25, f.SourceClip(25 * 7200, MobId{}, 0));
  f.Slot(tape, 2, k25, f.Timecode(25 * 3600, 25 * 7200));
  const int64_t frames = int64_t(seconds * 48000);
  const MobId sourceId = f.NewMobId();
  const int source = f.Mob(velm::aaf::SourceMob::kClass, sourceId, name);
  const int descriptor = f.w.Create(velm::aaf::WAVEDescriptor::kClass);
  f.w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, k48k);
  f.w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, frames);
  f.w.SetBytes(descriptor, velm::aaf::WAVEDescriptor::Summary,
               velm::aafimport::WavHeader(channels, 48000, 16, false, 0));
  const int locator = f.w.Create(velm::aaf::NetworkLocator::kClass);
  f.w.SetString(locator, velm::aaf::NetworkLocator::URLString, "file:///nowhere/" + name + ".wav");
  f.w.Append(descriptor, velm::aaf::EssenceDescriptor::Locator, locator);
  f.w.SetRef(source, velm::aaf::SourceMob::EssenceDescription, descriptor);
  const MobId masterId = f.NewMobId();
  const int master = f.Mob(velm::aaf::MasterMob::kClass, masterId, name);
  for (int c = 1; c <= channels; ++c) {
    f.Slot(source, c, k48k, f.SourceClip(frames, tapeId, 1, int64_t(tapeOffset * 48000)), nullptr, c);
    f.Slot(master, c, k48k, f.SourceClip(frames, sourceId, c), nullptr, c);
  }
  if (masterOut) *masterOut = master;
  return masterId;
}

// Markers of a master clip: an event slot with comment markers.
void AddMarker(AafFixture& f, int mob, int64_t position, const std::string& comment) {
  const int marker = f.w.Create(velm::aaf::CommentMarker::kClass);
  f.w.SetWeakRef(marker, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefDescriptiveMetadata);
  f.w.SetInt(marker, velm::aaf::Event::Position, position);
  f.w.SetString(marker, velm::aaf::Event::Comment, comment);
  const int slot = f.w.Create(velm::aaf::EventMobSlot::kClass);
  f.w.SetInt(slot, velm::aaf::MobSlot::SlotID, 1000);
  f.w.SetRational(slot, velm::aaf::EventMobSlot::EditRate, k25);
  f.w.SetRef(slot, velm::aaf::MobSlot::Segment,
             f.Sequence({marker}, 0, velm::aaf::kDataDefDescriptiveMetadata));
  f.w.Append(mob, velm::aaf::Mob::Slots, slot);
}

TEST(MasterClips, ClipExportIsPlacedByTimecodeWithItsMarkers) {
  AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
  int stereo = -1;
  MasterFromTape(f, "Scene 1", 1, 4, 10, nullptr);         // 01:00:10, 4 s
  MasterFromTape(f, "Scene 2", 2, 3, 12, &stereo);         // 01:00:12, overlaps
  MasterFromTape(f, "Scene 3", 1, 1, 14.5, nullptr);       // after Scene 1
  AddMarker(f, stereo, 25, "door slam");
  auto r = Import(f, "clips");
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_DOUBLE_EQ(r->importer->timecodeOffset, 3610);
  const auto& tracks = r->importer->tracks;
  ASSERT_EQ(tracks.size(), 2u);
  ASSERT_EQ(tracks[0].clips.size(), 2u);
  ASSERT_EQ(tracks[1].clips.size(), 1u);
  EXPECT_EQ(tracks[0].clips[0].name, "Scene 1");
  EXPECT_DOUBLE_EQ(tracks[0].clips[0].position, 0);
  EXPECT_DOUBLE_EQ(tracks[0].clips[0].length, 4);
  EXPECT_EQ(tracks[0].clips[1].name, "Scene 3");
  EXPECT_DOUBLE_EQ(tracks[0].clips[1].position, 4.5);
  const auto& scene2 = tracks[1].clips[0];
  EXPECT_EQ(scene2.name, "Scene 2");
  EXPECT_DOUBLE_EQ(scene2.position, 2);
  EXPECT_DOUBLE_EQ(scene2.sourceOffset, 0);
  ASSERT_EQ(scene2.sources.size(), 2u);  // both channels: one stereo item
  EXPECT_EQ(scene2.sources[0].channel, 0);
  EXPECT_EQ(scene2.sources[1].channel, 1);
  EXPECT_NE(r->xml.find("<Clip time=\"2\" duration=\"3\" name=\"Scene 2\""), std::string::npos);
  ASSERT_EQ(r->importer->markers.size(), 1u);
  EXPECT_DOUBLE_EQ(r->importer->markers[0].position, 3);
  EXPECT_EQ(r->importer->markers[0].name, "door slam");
  EXPECT_NE(r->NoteStartingWith("The AAF file was imported as master clips, not a sequence: "
                                   "3 clips, placed by their timecode"),
            "");
}

TEST(MasterClips, WithoutTimecodeEndToEndAndOnRequestBesidesAComposition) {
  AafFixture f;
  f.MasterWithFile("file:///nowhere/a.wav", 1, 48000 * 2, "a");
  f.MasterWithFile("file:///nowhere/b.wav", 2, 48000 * 3, "b");
  auto r = Import(f, "end-to-end");
  ASSERT_TRUE(r->ok) << r->error;
  ASSERT_EQ(r->importer->tracks.size(), 1u);
  const auto& clips = r->importer->tracks[0].clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[0].position, 0);
  EXPECT_DOUBLE_EQ(clips[1].position, 2);
  EXPECT_DOUBLE_EQ(clips[1].length, 3);
  EXPECT_DOUBLE_EQ(r->importer->timecodeOffset, 0);
  EXPECT_NE(r->NoteStartingWith("The AAF file was imported as master clips, not a sequence: "
                                   "2 clips, laid end to end"),
            "");

  // With a composition, the clips only on request.
  AafFixture g;
  const MobId media = g.MasterWithFile("file:///nowhere/a.wav", 1, 48000 * 2, "a");
  Sequence(g, "cut", {media, media});
  velm::AafImportOptions clipsWanted;
  clipsWanted.masterClips = true;
  auto cut = Import(g, "cut");
  ASSERT_TRUE(cut->ok);
  EXPECT_EQ(cut->importer->tracks[0].clips.size(), 2u);
  auto asked = Import(g, "asked", clipsWanted);
  ASSERT_TRUE(asked->ok) << asked->error;
  ASSERT_EQ(asked->importer->tracks.size(), 1u);
  EXPECT_EQ(asked->importer->tracks[0].clips.size(), 1u);

  AafFixture empty;
  Sequence(empty, "silence", {});
  auto none = Import(empty, "no-masters", clipsWanted);
  EXPECT_FALSE(none->ok);
  EXPECT_EQ(none->error, "The AAF file contains no master clips");
}

TEST(ImportSummary, MissingMediaListsWhatItemsPlayEachFileOnce) {
  AafFixture f;
  std::vector<MobId> played;
  for (int i = 0; i < 7; ++i)
    played.push_back(f.MasterWithFile("file:///gone/take" + std::to_string(i) + ".wav", 1, 480000));
  played.push_back(played[0]);  // the same file played again
  // Media no item plays (as a Pro Tools rendered fade becomes a real fade).
  f.MasterWithFile("file:///gone/unused.wav", 1, 480000);
  Sequence(f, "cut", played);
  const std::string dir = testsupport::ScratchDir("choice-missing");
  const std::string path = velm::JoinPath(dir, "missing.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(path, error)) << error;
  struct : velm::RppSink {
    void Line(const std::string&) override {}
  } sink;
  velm::ConvertReport report;
  velm::ConvertOptions options;
  ASSERT_TRUE(velm::ConvertAaf(path, sink, options, report, error)) << error;
  ASSERT_EQ(report.missingMedia.size(), 7u);
  EXPECT_EQ(report.missingMedia[0], "/gone/take0.wav");
  EXPECT_EQ(report.missingMedia[6], "/gone/take6.wav");
  for (const std::string& w : report.warnings) EXPECT_EQ(w.find("/gone/"), std::string::npos) << w;
  const std::string summary = velm::FormatImportSummary("AAF import", "missing.aaf", report);
  EXPECT_NE(summary.find("Media not found (relink in REAPER): 7 files\n"
                         "  /gone/take0.wav\n  /gone/take1.wav\n  /gone/take2.wav\n"
                         "  /gone/take3.wav\n  /gone/take4.wav\n  and 2 more\n"
                         "  Searched: " + dir + " (and 4 levels of sub-folders)\n"),
            std::string::npos)
      << summary;
  EXPECT_TRUE(velm::ImportSummaryWanted(report));
}

TEST(ImportSummary, AnImportWithoutAudioSaysSoFirst) {
  const struct {
    int items, videoItems;
    bool warned;
  } cases[] = {{0, 0, true}, {2, 2, true}, {3, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " items, " + std::to_string(c.videoItems) + " video");
    velm::ConvertReport report;
    report.application = "Premiere Pro 23.5.0";
    report.itemCount = c.items;
    report.videoItemCount = c.videoItems;
    const std::string counts = "Exported by Premiere Pro 23.5.0. 0 tracks, " +
                               std::to_string(c.items) + " items.\n";
    EXPECT_EQ(velm::FormatImportSummary("AAF import", "x.aaf", report),
              "AAF import: x.aaf\n" +
                  std::string(c.warned ? "Warning: no audio item was imported.\n" : "") + counts);
    EXPECT_EQ(velm::ImportSummaryWanted(report), c.warned);
  }
}

// What the import chose is told after the counts, before what went wrong.
TEST(ImportSummary, NotesFollowTheCounts) {
  velm::ConvertReport report;
  report.itemCount = 1;
  report.notes.push_back("The AAF file holds 2 top-level compositions; imported \"b\"; left out: \"a\"");
  report.warnings.push_back("Effect not converted: Blur");
  EXPECT_TRUE(velm::ImportSummaryWanted(report));
  EXPECT_EQ(velm::FormatImportSummary("AAF import", "x.aaf", report),
            "AAF import: x.aaf\n0 tracks, 1 items.\n"
            "The AAF file holds 2 top-level compositions; imported \"b\"; left out: \"a\".\n"
            "Not converted:\n- Effect not converted: Blur\n");
}

TEST(ImportSummary, ProductVersionSaysOnlyWhatItKnows) {
  struct Case {
    const char* product;
    const char* text;  // ProductVersionString, empty: none
    int major, minor, tertiary, patch, type;
    const char* shown;
  } cases[] = {
      {"Avid Media Composer 23.12", "Unknown version", 23, 12, 0, 0, 1, ""},
      {"DaVinci Resolve", "Unknown version", 18, 5, 0, 0, 1, "18.5"},
      {"ProTools", "23.12.0.136", 23, 12, 0, 136, 1, "23.12.0.136"},
      {"Premiere Pro", "23.5.0", 23, 5, 0, 0, 0, "23.5.0"},
      {"Tool", "", 2, 1, 3, 0, 4, "2.1.3 beta"},
      {"Tool 1.0", "unknown version", 1, 0, 0, 0, 2, "debug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    velm::AafWriter w;
    const int header = w.Create(velm::aaf::Header::kClass);
    w.SetRef(header, velm::aaf::Header::Content, w.Create(velm::aaf::ContentStorage::kClass));
    const int ident = w.Create(velm::aaf::Identification::kClass);
    w.SetString(ident, velm::aaf::Identification::ProductName, c.product);
    if (*c.text) w.SetString(ident, velm::aaf::Identification::ProductVersionString, c.text);
    std::vector<uint8_t> version;
    for (int part : {c.major, c.minor, c.tertiary, c.patch}) {
      version.push_back(uint8_t(part));
      version.push_back(uint8_t(part >> 8));
    }
    version.push_back(uint8_t(c.type));
    w.SetBytes(ident, velm::aaf::Identification::ProductVersion, version);
    w.Append(header, velm::aaf::Header::IdentificationList, ident);
    const std::string path = velm::JoinPath(testsupport::ScratchDir("choice-version"), "v.aaf");
    std::string error;
    ASSERT_TRUE(w.Write(path, header, error)) << error;
    velm::AafReader reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    const auto idents = reader.Refs(reader.header, velm::aaf::Header::IdentificationList);
    ASSERT_EQ(idents.size(), 1u);
    EXPECT_EQ(velm::aafimport::ProductVersionText(reader, idents[0], c.product), c.shown);
  }
}

}  // namespace
