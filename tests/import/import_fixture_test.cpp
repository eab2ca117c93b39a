// The import driver, timeline walk and source resolution on small AAF files
// built for each case.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <vector>

#include "aaf_fixture.h"
#include "import/importer.h"
#include "test_support.h"

namespace {

using testsupport::AafFixture;
using velm::aafimport::Importer;

struct Imported {
  velm::ConvertOptions convertOptions;
  velm::ConvertReport report;
  std::unique_ptr<Importer> importer;
  std::string xml, error;
  bool ok = false;

  bool HasWarning(const std::string& text) const {
    for (const std::string& w : report.warnings) {
      if (w == text) return true;
    }
    return false;
  }
  bool HasNote(const std::string& text) const {
    for (const std::string& n : report.notes) {
      if (n == text) return true;
    }
    return false;
  }
};

std::unique_ptr<Imported> Import(AafFixture& f, const std::string& name) {
  auto out = std::make_unique<Imported>();
  const std::string dir = testsupport::ScratchDir("fixture-" + name);
  const std::string path = velm::JoinPath(dir, name + ".aaf");
  std::string error;
  EXPECT_TRUE(f.Write(path, error)) << error;
  out->convertOptions.mediaFolder = velm::JoinPath(dir, "media");
  out->importer = std::make_unique<Importer>(path, out->convertOptions, velm::AafImportOptions(),
                                             out->report);
  out->ok = out->importer->Build(out->xml, out->error);
  return out;
}

constexpr velm::AafRational k25{25, 1};

TEST(ImportDriver, ChoosesTheCompositionNobodyReferences) {
  AafFixture f;
  const velm::MobId media = f.MasterWithFile("file:///nowhere/a.wav", 1, 480000);
  const velm::MobId innerId = f.NewMobId();
  const int inner = f.Composition(innerId, "inner");
  f.Slot(inner, 1, k25, f.SourceClip(50, media, 1));
  const int outer = f.Composition(f.NewMobId(), "outer");
  f.Slot(outer, 1, k25, f.SourceClip(25, innerId, 1, 10));
  auto r = Import(f, "choice");
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_NE(r->xml.find("<Title>outer</Title>"), std::string::npos);
  EXPECT_TRUE(r->report.notes.empty());
  // The nested composition's clip is cut to the window and named after it.
  ASSERT_EQ(r->importer->tracks.size(), 1u);
  ASSERT_EQ(r->importer->tracks[0].clips.size(), 1u);
  const auto& clip = r->importer->tracks[0].clips[0];
  EXPECT_DOUBLE_EQ(clip.position, 0);
  EXPECT_DOUBLE_EQ(clip.length, 1);
  EXPECT_DOUBLE_EQ(clip.sourceOffset, 0.4);
  EXPECT_EQ(clip.name, "inner");
}

TEST(ImportDriver, SeveralEmptyTopLevelCompositionsWarnAndTakeTheFirst) {
  AafFixture f;
  f.Composition(f.NewMobId(), "first", velm::aaf::UsageType::Usage_TopLevel);
  f.Composition(f.NewMobId(), "second", velm::aaf::UsageType::Usage_TopLevel);
  auto r = Import(f, "two-top");
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_NE(r->xml.find("<Title>first</Title>"), std::string::npos);
  EXPECT_TRUE(r->HasNote(
      "The AAF file holds 2 top-level compositions; imported \"first\"; left out: \"second\" "
      "0:00, 0 audio tracks, 0 video tracks, 0 audio clips"));
}

TEST(ImportDriver, NoCompositionNorMasterClipIsAnError) {
  AafFixture f;
  auto r = Import(f, "none");
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error, "The AAF file contains no composition");
}

TEST(ImportDriver, TrackNamesTimecodeAndVideo) {
  AafFixture f;
  const int comp = f.Composition(f.NewMobId(), "names");
  f.Slot(comp, 1, k25, f.Timecode(90000), nullptr, 2);
  f.Slot(comp, 2, k25, f.Sequence({f.Timecode(25 * 10)}, 1, velm::aaf::kDataDefTimecode), nullptr,
         1);
  const int timecodeSlot = f.Slot(comp, 3, k25, f.Timecode(50), nullptr, 3);
  (void)timecodeSlot;
  f.Slot(comp, 10, k25, f.Sequence({}, 0), "Dialog");
  f.Slot(comp, 11, k25, f.Sequence({}, 0));
  f.Slot(comp, 12, k25, f.Sequence({}, 0));
  f.Slot(comp, 13, k25, f.Sequence({}, 0), nullptr, 7);
  f.Slot(comp, 20, k25,
         f.Sequence({f.Filler(10, velm::aaf::kDataDefPicture)}, 10, velm::aaf::kDataDefPicture));
  f.Slot(comp, 21, k25, f.Sequence({}, 0, velm::aaf::kDataDefPicture));
  auto r = Import(f, "names");
  ASSERT_TRUE(r->ok) << r->error;
  const auto& tracks = r->importer->tracks;
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_EQ(tracks[0].name, "Dialog");
  EXPECT_EQ(tracks[1].name, "A2");
  EXPECT_EQ(tracks[2].name, "A3");
  EXPECT_EQ(tracks[3].name, "A7");
  // The second timecode slot has physical track 1 and wins.
  EXPECT_DOUBLE_EQ(r->importer->timecodeOffset, 10);
  EXPECT_NE(r->xml.find("xTimeOffset=\"10\""), std::string::npos);
  // Picture tracks with nothing on them give no video track and no warning.
  EXPECT_FALSE(r->HasWarning("Video tracks were not imported"));
  EXPECT_TRUE(r->importer->videoTracks.empty());
}

TEST(TimelineWalk, TransitionBecomesFadesAndGainsApply) {
  AafFixture f;
  const velm::MobId media = f.MasterWithFile("file:///nowhere/a.wav", 1, 48000 * 60);
  const int comp = f.Composition(f.NewMobId(), "fades");
  const int a = f.OperationGroup(velm::aaf::kParamAmplitude, {f.SourceClip(50, media, 1)}, 50, 0.5);
  const int seq = f.Sequence({f.Filler(25), a, f.Transition(10), f.SourceClip(40, media, 1, 100)}, 105);
  f.Slot(comp, 1, k25, seq, "A");
  auto r = Import(f, "fades");
  ASSERT_TRUE(r->ok) << r->error;
  const auto& clips = r->importer->tracks[0].clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[0].position, 1);
  EXPECT_DOUBLE_EQ(clips[0].length, 2);
  EXPECT_DOUBLE_EQ(clips[0].fadeOut, 0.4);
  EXPECT_DOUBLE_EQ(clips[0].gain, 0.5);
  EXPECT_DOUBLE_EQ(clips[1].position, 2.6);
  EXPECT_DOUBLE_EQ(clips[1].fadeIn, 0.4);
  EXPECT_DOUBLE_EQ(clips[1].sourceOffset, 4);
  EXPECT_EQ(clips[1].fadeInCurve, velm::aafimport::FadeCurve::kLinear);
  EXPECT_NE(r->xml.find("path=\"/nowhere/a.wav\""), std::string::npos);
}

// A VaryingValue parameter with points (time fraction, value).
int Varying(AafFixture& f, const velm::Auid& definition,
            const std::vector<std::pair<double, double>>& points,
            const velm::Auid& interpolation = velm::aaf::kInterpLinear) {
  const int param = f.w.Create(velm::aaf::VaryingValue::kClass);
  f.w.SetAuid(param, velm::aaf::Parameter::Definition, definition);
  f.w.SetWeakRef(param, velm::aaf::VaryingValue::Interpolation, interpolation);
  for (const auto& p : points) {
    const int point = f.w.Create(velm::aaf::ControlPoint::kClass);
    f.w.SetRational(point, velm::aaf::ControlPoint::Time,
                    {static_cast<int32_t>(p.first * 1000), 1000});
    f.w.SetIndirectRational(point, velm::aaf::ControlPoint::Value,
                            {static_cast<int32_t>(p.second * 1000), 1000});
    f.w.Append(param, velm::aaf::VaryingValue::PointList, point);
  }
  return param;
}

TEST(TimelineWalk, SpeedSelectorEnvelopesAndChannels) {
  AafFixture f;
  const velm::MobId mono = f.MasterWithFile("file:///nowhere/m.wav", 1, 48000 * 60);
  const velm::MobId stereo = f.MasterWithFile("file:///nowhere/s.wav", 2, 48000 * 60);
  const int comp = f.Composition(f.NewMobId(), "walk");
  // Speed change: 20 s of input played in 10 s.
  const int speed = f.OperationGroup(velm::AuidFromString("00000000-0000-0000-0000-000000000000"),
                                     {f.SourceClip(500, mono, 1)}, 250);
  const int ratio = f.w.Create(velm::aaf::ConstantValue::kClass);
  f.w.SetAuid(ratio, velm::aaf::Parameter::Definition, velm::aaf::kParamSpeedRatio);
  f.w.SetIndirectRational(ratio, velm::aaf::ConstantValue::Value, {2, 1});
  f.w.Insert(speed, velm::aaf::OperationGroup::Parameters, ratio);
  // Selector whose selection is a filler: its first alternate plays, muted.
  const int selector = f.w.Create(velm::aaf::Selector::kClass);
  f.w.SetWeakRef(selector, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  f.w.SetInt(selector, velm::aaf::Component::Length, 25);
  f.w.SetRef(selector, velm::aaf::Selector::Selected, f.Filler(25));
  f.w.Append(selector, velm::aaf::Selector::Alternates, f.SourceClip(25, mono, 1));
  // Clip gain envelope, and a "varying" gain whose points are all equal.
  const int enveloped =
      f.OperationGroup(velm::AuidFromString("00000000-0000-0000-0000-000000000001"),
                       {f.SourceClip(50, mono, 1)}, 50);
  f.w.Insert(enveloped, velm::aaf::OperationGroup::Parameters,
             Varying(f, velm::aaf::kParamAmplitude, {{1.0, 0.25}, {0.0, 1.0}, {0.5, 2.0}}));
  const int flat = f.OperationGroup(velm::AuidFromString("00000000-0000-0000-0000-000000000002"),
                                    {f.SourceClip(25, mono, 1)}, 25);
  f.w.Insert(flat, velm::aaf::OperationGroup::Parameters,
             Varying(f, velm::aaf::kParamAmplitude, {{0, 0.5}, {1, 0.5}}));
  // Channel combiner of the two channels of the stereo file.
  const int combiner =
      f.OperationGroup(velm::aaf::kOpAudioChannelCombiner,
                       {f.SourceClip(25, stereo, 1), f.SourceClip(25, stereo, 2)}, 25);
  f.Slot(comp, 1, k25, f.Sequence({speed, selector, enveloped, flat, combiner}, 375), "A");
  // Track-level pan: a constant 0.25 on the slot's whole segment.
  const int panned = f.OperationGroup(velm::AuidFromString("00000000-0000-0000-0000-000000000003"),
                                      {f.Sequence({f.SourceClip(25, mono, 1)}, 25)}, 25);
  f.w.Insert(panned, velm::aaf::OperationGroup::Parameters,
             Varying(f, velm::aaf::kParamPan, {{0, 0.25}, {1, 0.25}}));
  f.Slot(comp, 2, k25, panned, "B");
  auto r = Import(f, "walk");
  ASSERT_TRUE(r->ok) << r->error;
  const auto& clips = r->importer->tracks[0].clips;
  ASSERT_EQ(clips.size(), 5u);
  EXPECT_DOUBLE_EQ(clips[0].length, 10);
  EXPECT_DOUBLE_EQ(clips[0].rate, 2);
  EXPECT_NE(r->xml.find("<Warp time=\"10\" contentTime=\"20\" />"), std::string::npos);
  EXPECT_TRUE(clips[1].muted);
  EXPECT_NE(r->xml.find("enable=\"false\""), std::string::npos);
  ASSERT_EQ(clips[2].gainEnvelope.size(), 3u);
  EXPECT_DOUBLE_EQ(clips[2].gainEnvelope[0].time, 0);
  EXPECT_DOUBLE_EQ(clips[2].gainEnvelope[1].time, 1);
  EXPECT_DOUBLE_EQ(clips[2].gainEnvelope[2].value, 0.25);
  EXPECT_TRUE(clips[3].gainEnvelope.empty());
  EXPECT_DOUBLE_EQ(clips[3].gain, 0.5);
  ASSERT_EQ(clips[4].sources.size(), 2u);
  EXPECT_EQ(clips[4].sources[0].channel, 0);
  EXPECT_EQ(clips[4].sources[1].channel, 1);
  EXPECT_DOUBLE_EQ(r->importer->tracks[1].mix.pan, 0.25);
}

TEST(SourceResolution, OffsetsInsideAMasterSequenceAndMissingMedia) {
  AafFixture f;
  // A master mob whose slot is filler then a clip of the file.
  const velm::MobId fileMaster = f.MasterWithFile("file:///nowhere/b.wav", 1, 48000 * 60);
  const velm::MobId masterId = f.NewMobId();
  const int master = f.Mob(velm::aaf::MasterMob::kClass, masterId, "edited");
  f.Slot(master, 1, k25, f.Sequence({f.Filler(50), f.SourceClip(100, fileMaster, 1)}, 150));
  const int comp = f.Composition(f.NewMobId(), "resolve");
  const velm::MobId missing = f.NewMobId();
  f.Slot(comp, 1, k25,
         f.Sequence({f.SourceClip(25, masterId, 1, 75), f.SourceClip(25, masterId, 1, 250),
                     f.SourceClip(25, missing, 1), f.SourceClip(25, velm::MobId{}, 1)},
                    100));
  auto r = Import(f, "resolve");
  ASSERT_TRUE(r->ok) << r->error;
  const auto& clips = r->importer->tracks[0].clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[0].sourceOffset, 1);
  EXPECT_DOUBLE_EQ(clips[1].sourceOffset, 8);
  EXPECT_EQ(clips[0].name, "edited");
  EXPECT_TRUE(r->HasWarning("Some clips refer to media that is not in the AAF file and were skipped"));
}

// A master mob whose clip starts inside its file (Media Composer subclips are
// such masters): the composition's start and the master's add up.
TEST(SourceResolution, StartTimeOfTheMasterClipAddsToTheCompositionOffset) {
  AafFixture f;
  velm::MobId fileMob;
  f.MasterWithFile("file:///nowhere/sub.wav", 1, 48000 * 60, "take", &fileMob);
  const velm::MobId subclip = f.NewMobId();
  const int master = f.Mob(velm::aaf::MasterMob::kClass, subclip, "subclip");
  f.Slot(master, 1, {48000, 1}, f.SourceClip(48000 * 10, fileMob, 1, 12000), nullptr, 1);
  const int comp = f.Composition(f.NewMobId(), "sub");
  f.Slot(comp, 1, k25, f.Sequence({f.Filler(5), f.SourceClip(25, subclip, 1, 10)}, 30));
  auto r = Import(f, "subclip-start");
  ASSERT_TRUE(r->ok) << r->error;
  ASSERT_EQ(r->importer->tracks.size(), 1u);
  const auto& clips = r->importer->tracks[0].clips;
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_DOUBLE_EQ(clips[0].position, 0.2);
  EXPECT_DOUBLE_EQ(clips[0].length, 1);
  EXPECT_DOUBLE_EQ(clips[0].sourceOffset, 10.0 / 25 + 12000.0 / 48000);
}

TEST(BadInput, ReferenceCyclesEndWithWarnings) {
  AafFixture f;
  // Two compositions that use each other, and two master mobs that do.
  const velm::MobId aId = f.NewMobId(), bId = f.NewMobId();
  const int a = f.Composition(aId, "a", velm::aaf::UsageType::Usage_TopLevel);
  const int b = f.Composition(bId, "b");
  f.Slot(a, 1, k25, f.SourceClip(25, bId, 1));
  f.Slot(b, 1, k25, f.SourceClip(25, aId, 1));
  const velm::MobId m1 = f.NewMobId(), m2 = f.NewMobId();
  f.Slot(f.Mob(velm::aaf::MasterMob::kClass, m1), 1, k25, f.SourceClip(25, m2, 1));
  f.Slot(f.Mob(velm::aaf::MasterMob::kClass, m2), 1, k25, f.SourceClip(25, m1, 1));
  f.Slot(a, 2, k25, f.SourceClip(25, m1, 1));
  auto r = Import(f, "cycles");
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_TRUE(r->HasWarning("Composition nesting too deep (circular references?)"));
  EXPECT_TRUE(r->HasWarning(
      "Some clips have no audio file (only tape or import sources) and were skipped"));
}

// Cycles with several references per level would multiply the walk to the
// nesting limit (3^100 steps); they are cut where they close.
TEST(BadInput, CyclesWithFanOutAreCutAtOnce) {
  AafFixture f;
  const velm::MobId media = f.MasterWithFile("file:///nowhere/d.wav", 1, 480000);
  const velm::MobId aId = f.NewMobId(), m1 = f.NewMobId();
  const int a = f.Composition(aId, "a", velm::aaf::UsageType::Usage_TopLevel);
  f.Slot(a, 1, k25,
         f.Sequence({f.SourceClip(25, media, 1), f.SourceClip(25, aId, 1), f.SourceClip(25, aId, 1),
                     f.SourceClip(25, aId, 1)},
                    100));
  const int master = f.Mob(velm::aaf::MasterMob::kClass, m1);
  f.Slot(master, 1, k25,
         f.OperationGroup(
             velm::aaf::kOpAudioChannelCombiner,
             {f.SourceClip(25, m1, 1), f.SourceClip(25, m1, 1), f.SourceClip(25, m1, 1)}, 25));
  f.Slot(a, 2, k25, f.SourceClip(25, m1, 1));
  auto r = Import(f, "fan-out");
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_TRUE(r->HasWarning("Composition nesting too deep (circular references?) (3x)"));
  EXPECT_EQ(r->importer->tracks[0].clips.size(), 1u);
  EXPECT_TRUE(r->importer->tracks[1].clips.empty());
}

// Without cycles, content used twice per level still doubles the walk with
// every level: 40 levels of compositions, or of master mobs combining
// channels, would describe 2^40 clips or sources. The walk stops at its
// budget with a warning instead of running for ever.
TEST(BadInput, ContentRepeatedOnEveryLevelStopsAtTheWalkBudget) {
  const std::string budgetWarning =
      "The compositions repeat the same clips too often to import them all; the rest was left "
      "out";
  const int kLevels = 40;
  for (const bool compositions : {true, false}) {
    AafFixture f;
    velm::MobId next = f.MasterWithFile("file:///nowhere/d.wav", 1, 480000);
    for (int level = 0; level < kLevels; ++level) {
      const velm::MobId id = f.NewMobId();
      const int twice[] = {f.SourceClip(25, next, 1), f.SourceClip(25, next, 1)};
      if (compositions) {
        f.Slot(f.Composition(id), 1, k25, f.Sequence({twice[0], twice[1]}, 50));
      } else {
        f.Slot(f.Mob(velm::aaf::MasterMob::kClass, id), 1, k25,
               f.OperationGroup(velm::aaf::kOpAudioChannelCombiner, {twice[0], twice[1]}, 25));
      }
      next = id;
    }
    f.Slot(f.Composition(f.NewMobId(), "top", velm::aaf::UsageType::Usage_TopLevel), 1, k25,
           f.SourceClip(25, next, 1));
    auto r = Import(f, compositions ? "repeated-compositions" : "repeated-channels");
    ASSERT_TRUE(r->ok) << r->error;
    EXPECT_TRUE(r->HasWarning(budgetWarning)) << (compositions ? "compositions" : "channels");
  }
}

// A sequence that opens with a transition or with a filler of negative
// length would put its first clip before the composition starts: that part
// is cut away and the clip plays on from where the project begins.
TEST(BadInput, NothingLiesBeforeTheCompositionStarts) {
  const struct {
    const char* name;
    bool transition;  // else a filler
    int64_t lead;     // edit units the clip would start before 0
  } cases[] = {{"opening-transition", true, 10}, {"negative-filler", false, 20}};
  for (const auto& c : cases) {
    AafFixture f;
    const velm::MobId media = f.MasterWithFile("file:///nowhere/early.wav", 1, 48000 * 60);
    const int opening = c.transition ? f.Transition(c.lead) : f.Filler(-c.lead);
    f.Slot(f.Composition(f.NewMobId(), "early"), 1, k25,
           f.Sequence({opening, f.SourceClip(25, media, 1, 50)}, 25 - c.lead));
    auto r = Import(f, c.name);
    ASSERT_TRUE(r->ok) << r->error;
    ASSERT_EQ(r->importer->tracks.size(), 1u) << c.name;
    const auto& clips = r->importer->tracks[0].clips;
    ASSERT_EQ(clips.size(), 1u) << c.name;
    const double cut = c.lead / 25.0;
    EXPECT_DOUBLE_EQ(clips[0].position, 0) << c.name;
    EXPECT_DOUBLE_EQ(clips[0].length, 1 - cut) << c.name;
    EXPECT_DOUBLE_EQ(clips[0].sourceOffset, 2 + cut) << c.name;
    EXPECT_DOUBLE_EQ(clips[0].fadeIn, 0) << c.name;  // a transition's fade lay wholly before
  }
}

TEST(BadInput, AbsurdLengthsAndRatesDoNotBreakTheImport) {
  AafFixture f;
  const velm::MobId media = f.MasterWithFile("file:///nowhere/c.wav", 1, INT64_MAX);
  const int comp = f.Composition(f.NewMobId(), "absurd");
  f.Slot(comp, 1, k25,
         f.Sequence({f.SourceClip(INT64_MAX, media, 1, INT64_MIN), f.Transition(INT64_MAX),
                     f.SourceClip(-5, media, 1), f.Filler(INT64_MIN),
                     f.SourceClip(100, media, 1, INT64_MAX)},
                    INT64_MAX));
  f.Slot(comp, 2, velm::AafRational{0, 0}, f.SourceClip(100, media, 1));
  f.Slot(comp, 3, velm::AafRational{1, INT32_MAX}, f.SourceClip(INT64_MAX, media, 1));
  auto r = Import(f, "absurd");
  ASSERT_TRUE(r->ok) << r->error;
  struct Lines : velm::RppSink {
    std::vector<std::string> lines;
    void Line(const std::string& line) override { lines.push_back(line); }
  } sink;
  velm::ConvertReport report;
  std::string error;
  // The whole road to RPP lines finishes, and no number in them is lost.
  ASSERT_TRUE(velm::ConvertAaf(r->importer->path, sink, r->convertOptions, report, error)) << error;
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.lines.front().rfind("<REAPER_PROJECT", 0), 0u) << sink.lines.front();
  for (const std::string& line : sink.lines) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(word != "nan" && word != "-nan" && word != "inf" && word != "-inf") << line;
    }
  }
}

}  // namespace
