// Whole exports: the AAF file read back, clip trees, timecode and markers,
// media descriptors, and failures that leave nothing behind.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "aaf_view.h"
#include "export_fixtures.h"
#include "support/file_url.h"
#include "support/olefile.h"
#include "support/run_program.h"
#include "util/platform.h"

namespace velm_test {
namespace {

constexpr int64_t kRate = 48000;

struct Exported {
  ScratchFolder dir;
  velm::AafExportOptions options;
  velm::AafExportReport report;
  std::string error;
  AafView view;

  Exported() { options.searchFolders = {dir.path()}; }
  std::string Target() const { return dir / "out.aaf"; }
  bool Export(const std::string& text) {
    return velm::ExportAaf(text, Target(), options, report, error);
  }
  void ExportAndOpen(const std::string& text) {
    ASSERT_TRUE(Export(text)) << error;
    ASSERT_TRUE(view.Open(Target()));
  }
};

std::vector<uint8_t> FirstBytes(const std::string& path, size_t n) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  bytes.resize(std::min(bytes.size(), n));
  return bytes;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExportFile, CompositionSlotsMobsAndDescriptors) {
  Exported e;
  WriteWav(e.dir / "voice.wav", kRate, 1, 16, 2 * kRate);
  std::vector<uint8_t> stereo = WavBytes(kRate, 2, 24, 3 * kRate);
  WriteBytes(e.dir / "music.wav", stereo);
  e.options.compositionName = "My Song";
  e.ExportAndOpen(Project(
      Track("Voice", Item(1, 1, "voice.wav") + Item(2.5, 1, "voice.wav")) +
      Track("Music", Item(0, 3, "music.wav"), "    VOLPAN 0.5 0 -1 -1 1\n    MUTESOLO 1 0 0\n") +
      "  MARKER 1 -1 \"Early\" 0 0 1 B {M1} 0\n  MARKER 2 9 \"\" 1 0 1 R {M2} 0\n  MARKER 2 9 \"\" 1\n"));
  EXPECT_EQ(e.report.tracks, 2);
  EXPECT_EQ(e.report.clips, 3);
  EXPECT_EQ(e.report.mediaFiles, 2);
  EXPECT_EQ(e.report.embeddedFiles, 0);
  EXPECT_EQ(e.report.warnings,
            std::vector<std::string>{"Marker \"Early\" lies before the project start: other "
                                     "applications show it at the start"});

  const AafView& v = e.view;
  auto comp = v.Composition();
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(v.String(comp, "Mob", "Name"), "My Song");
  auto slots = v.Slots(comp);
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(v.String(slots[0], "MobSlot", "SlotName"), "TC1");
  EXPECT_EQ(v.Class(v.Segment(slots[0])), "Timecode");
  EXPECT_EQ(v.Int(v.Segment(slots[0]), "Timecode", "Length"), 9 * 30);  // markers reach 9 s
  EXPECT_EQ(v.String(slots[1], "MobSlot", "SlotName"), "Voice");
  EXPECT_EQ(v.Int(slots[2], "MobSlot", "SlotID"), 3);
  EXPECT_EQ(v.Int(slots[2], "MobSlot", "PhysicalTrackNumber"), 2);
  EXPECT_EQ(v.Class(slots[3]), "EventMobSlot");
  EXPECT_EQ(v.Int(slots[3], "MobSlot", "SlotID"), 1000);

  // Unity track: the sequence is the segment. Muted track at half volume:
  // a gain group and the two mixer tags.
  EXPECT_EQ(v.Class(v.Segment(slots[1])), "Sequence");
  EXPECT_FALSE(v.Has(slots[1], "TimelineMobSlot", "TimelineMobAttributeList"));
  auto gain = v.Segment(slots[2]);
  EXPECT_EQ(v.DefName(gain, "OperationGroup", "Operation"), "Mono Audio Gain");
  auto params = v.Refs(gain, "OperationGroup", "Parameters");
  ASSERT_EQ(params.size(), 1u);
  EXPECT_DOUBLE_EQ(v.Number(params[0], "ConstantValue", "Value"), 0.5);
  auto tags = v.Refs(slots[2], "TimelineMobSlot", "TimelineMobAttributeList");
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(v.String(tags[0], "TaggedValue", "Name"), "AudioMixerCompMute");
  EXPECT_DOUBLE_EQ(v.Number(tags[0], "TaggedValue", "Value"), 1);
  EXPECT_DOUBLE_EQ(v.Number(tags[1], "TaggedValue", "Value"), 0);

  // Voice: filler, clip, filler, clip, filler up to the composition length.
  auto seq = v.Sequence(slots[1]);
  EXPECT_EQ(v.Int(seq, "Component", "Length"), 9 * kRate);
  auto parts = v.Components(seq);
  EXPECT_EQ(v.Classes(parts), (std::vector<std::string>{"Filler", "SourceClip", "Filler",
                                                         "SourceClip", "Filler"}));
  int64_t total = 0;
  for (auto p : parts) total += v.Int(p, "Component", "Length");
  EXPECT_EQ(total, 9 * kRate);

  // Markers: a negative position is written at 0; an empty name has no comment;
  // a zero-length region has no length.
  auto markers = v.Components(v.Segment(slots[3]));
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(v.Int(markers[0], "DescriptiveMarker", "Position"), 0);
  EXPECT_EQ(v.String(markers[0], "DescriptiveMarker", "Comment"), "Early");
  EXPECT_EQ(v.Int(markers[1], "DescriptiveMarker", "Position"), 9 * kRate);
  EXPECT_FALSE(v.Has(markers[1], "DescriptiveMarker", "Comment"));
  EXPECT_FALSE(v.Has(markers[1], "Component", "Length"));

  // Media: one master and one source mob per file, one slot per channel.
  auto masters = v.MobsOf("MasterMob");
  auto sources = v.MobsOf("SourceMob");
  ASSERT_EQ(masters.size(), 2u);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(v.String(masters[1], "Mob", "Name"), "music.wav");  // the take's name
  EXPECT_EQ(v.Slots(masters[1]).size(), 2u);
  auto descriptor = v.Ref(sources[1], "SourceMob", "EssenceDescription");
  EXPECT_EQ(v.Class(descriptor), "WAVEDescriptor");
  auto summary = v.reader.Find(descriptor, v.Pid("WAVEDescriptor", "Summary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->data.ToVector(), std::vector<uint8_t>(stereo.begin(), stereo.begin() + 44));
  EXPECT_EQ(v.Int(descriptor, "FileDescriptor", "Length"), 3 * kRate);
  auto locators = v.Refs(descriptor, "EssenceDescriptor", "Locator");
  ASSERT_EQ(locators.size(), 1u);
  EXPECT_EQ(v.String(locators[0], "NetworkLocator", "URLString"), testsupport::FileUrl(e.dir / "music.wav"));
  // The composition's clip points at the master mob's slot.
  auto musicClip = v.Components(v.Sequence(slots[2]))[0];
  EXPECT_EQ(v.Class(musicClip), "OperationGroup");  // channel combiner of the stereo clip
  EXPECT_EQ(v.DefName(musicClip, "OperationGroup", "Operation"), "Audio Channel Combiner");
  auto channels = v.Refs(musicClip, "OperationGroup", "InputSegments");
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(v.reader.MobIdValue(channels[1], v.Pid("SourceClip", "SourceID")),
            v.reader.MobIdValue(masters[1], v.Pid("Mob", "MobID")));
  EXPECT_EQ(v.Int(channels[1], "SourceClip", "SourceMobSlotID"), 2);
}

TEST(ExportFile, ClipTrees) {
  Exported e;
  WriteWav(e.dir / "a.wav", kRate, 1, 16, 10 * kRate);
  char fade[80];
  std::snprintf(fade, sizeof fade, " %.17g 0 1 0 0 0\n", 1000.0 / kRate);
  e.ExportAndOpen(Project(
      // Crossfade of 1000 samples between two items whose fades span it.
      Track("X", Item(0, 1, "a.wav", std::string("      FADEOUT 1") + fade) +
                     Item(1 - 1000.0 / kRate, 1, "a.wav", std::string("      FADEIN 0") + fade)) +
      // A fade-in at the very start; fades longer than the clip shrink.
      Track("F", Item(0, 1, "a.wav", "      FADEIN 1 0.25 0 1 0 0 0\n") +
                     Item(2, 1, "a.wav", "      FADEIN 0 0.75 0 1 0 0 0\n      FADEOUT 0 0.5 0 1 0 0 0\n")) +
      // Muted at unity gain, and a speed change.
      Track("M", Item(0, 1, "a.wav", "      MUTE 1 0\n") +
                     Item(2, 1, "a.wav", "", "      PLAYRATE 2 1 0 -1 0 0.0025\n"))));
  const AafView& v = e.view;

  auto x = v.Components(v.Sequence(v.Slot("X")));
  EXPECT_EQ(v.Classes(x), (std::vector<std::string>{"SourceClip", "Transition", "SourceClip",
                                                     "Filler"}));
  EXPECT_EQ(v.Int(x[1], "Component", "Length"), 1000);
  EXPECT_EQ(v.Int(x[1], "Transition", "CutPoint"), 500);
  auto dissolve = v.Ref(x[1], "Transition", "OperationGroup");
  EXPECT_EQ(v.DefName(dissolve, "OperationGroup", "Operation"), "Mono Audio Dissolve");
  auto level = v.Refs(dissolve, "OperationGroup", "Parameters").at(0);
  EXPECT_EQ(v.DefName(level, "VaryingValue", "Interpolation"), "LinearInterp");
  // REAPER's own fades, both sides, in tags its import reads back.
  auto fadeTags = [&](velm::AafReader::Object transition) {
    std::vector<std::string> texts;
    auto group = v.Ref(transition, "Transition", "OperationGroup");
    for (auto tag : v.Refs(group, "Component", "ComponentAttributeList")) {
      std::string value;
      v.reader.IndirectString(tag, v.Pid("TaggedValue", "Value"), value);
      texts.push_back(v.String(tag, "TaggedValue", "Name") + " " + value);
    }
    return texts;
  };
  EXPECT_EQ(fadeTags(x[1]), (std::vector<std::string>{
                                "VelmoraFadeIn shape=0 curvature=0 length=1000",
                                "VelmoraFadeOut shape=1 curvature=0 length=1000"}));

  auto f = v.Components(v.Sequence(v.Slot("F")));
  ASSERT_EQ(v.Classes(f), (std::vector<std::string>{"Filler", "Transition", "SourceClip", "Filler",
                                                     "Transition", "SourceClip", "Transition",
                                                     "Filler"}));
  EXPECT_EQ(v.Int(f[0], "Component", "Length"), kRate / 4);  // exactly the fade
  auto power = v.Refs(v.Ref(f[1], "Transition", "OperationGroup"), "OperationGroup", "Parameters")[0];
  EXPECT_EQ(v.DefName(power, "VaryingValue", "Interpolation"), "PowerInterp");
  EXPECT_EQ(v.Int(f[4], "Component", "Length"), kRate * 3 / 5);  // 0.75 s and 0.5 s into 1 s
  EXPECT_EQ(v.Int(f[6], "Component", "Length"), kRate * 2 / 5);
  EXPECT_EQ(fadeTags(f[4]),  // the whole fade, for REAPER
            std::vector<std::string>{"VelmoraFadeIn shape=0 curvature=0 length=36000"});
  EXPECT_NE(std::find(e.report.warnings.begin(), e.report.warnings.end(),
                      "Fades longer than their item were shortened to fit it (other applications "
                      "play the shorter fades)"),
            e.report.warnings.end());

  auto m = v.Components(v.Sequence(v.Slot("M")));
  ASSERT_EQ(v.Classes(m), (std::vector<std::string>{"Selector", "Filler", "OperationGroup"}));
  EXPECT_EQ(v.Class(v.Ref(m[0], "Selector", "Selected")), "Filler");
  auto alternates = v.Refs(m[0], "Selector", "Alternates");
  ASSERT_EQ(alternates.size(), 1u);
  EXPECT_EQ(v.DefName(alternates[0], "OperationGroup", "Operation"), "Mono Audio Gain");
  auto unity = v.Refs(alternates[0], "OperationGroup", "Parameters")[0];
  EXPECT_DOUBLE_EQ(v.Number(unity, "ConstantValue", "Value"), 1.0);
  auto flags = v.Refs(m[0], "Component", "ComponentAttributeList");
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(v.String(flags[0], "TaggedValue", "Name"), "_DISABLE_CLIP_FLAG");

  EXPECT_EQ(v.DefName(m[2], "OperationGroup", "Operation"), "Motion Control");
  EXPECT_EQ(v.Int(m[2], "Component", "Length"), kRate);
  auto speedSource = v.Refs(m[2], "OperationGroup", "InputSegments").at(0);
  EXPECT_EQ(v.Int(speedSource, "Component", "Length"), 2 * kRate);
  auto ratio = v.Refs(m[2], "OperationGroup", "Parameters").at(0);
  EXPECT_DOUBLE_EQ(v.Number(ratio, "ConstantValue", "Value"), 2.0);
}

TEST(ExportFile, TrackEnvelopesAndTimecodeStart) {
  Exported e;
  WriteWav(e.dir / "a.wav", kRate, 1, 16, kRate);
  const std::string envelopes =
      "    <VOLENV2\n      EGUID {V}\n      ACT 1 -1\n      PT 0 1 0\n      PT 2 0.5 0\n    >\n"
      "    <PANENV2\n      EGUID {P}\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 -1 0\n    >\n";
  e.ExportAndOpen("<REAPER_PROJECT 0.1 \"7.22\" 1\n  TIMEMODE 5 0 -1 29.97 0 0 -1\n"
                  "  PROJOFFS 3600 0 0\n  SAMPLERATE 48000 0 0\n" +
                  Track("E", envelopes + Item(0, 1, "a.wav"), "    VOLPAN 0.5 0 -1 -1 1\n") +
                  "  MARKER 1 4 \"End\" 0\n>\n");
  const AafView& v = e.view;
  auto slots = v.Slots(v.Composition());
  auto tc = v.Segment(slots[0]);
  EXPECT_EQ(v.Int(tc, "Timecode", "Start"), 107892);
  EXPECT_EQ(v.Int(tc, "Timecode", "FPS"), 30);
  EXPECT_EQ(v.reader.Rational(slots[0], v.Pid("TimelineMobSlot", "EditRate")).numerator, 30000);
  EXPECT_EQ(e.report.warnings,
            (std::vector<std::string>{"The project start offset was rounded to whole timecode frames",
                                      "Track volumes were folded into their volume envelopes"}));

  auto gain = v.Segment(v.Slot("E"));
  EXPECT_EQ(v.DefName(gain, "OperationGroup", "Operation"), "Mono Audio Gain");
  auto amplitude = v.Refs(gain, "OperationGroup", "Parameters")[0];
  auto points = v.Refs(amplitude, "VaryingValue", "PointList");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(v.Number(points[1], "ControlPoint", "Value"), 0.25);  // 0.5 times the track volume
  auto time = v.reader.Rational(points[1], v.Pid("ControlPoint", "Time"));
  EXPECT_EQ(time.numerator, 1 << 29);  // 2 s of 4 s
  EXPECT_EQ(time.denominator, 1 << 30);
  auto pan = v.Refs(gain, "OperationGroup", "InputSegments")[0];
  EXPECT_EQ(v.DefName(pan, "OperationGroup", "Operation"), "Mono Audio Pan");
  auto panPoints = v.Refs(v.Refs(pan, "OperationGroup", "Parameters")[0], "VaryingValue", "PointList");
  ASSERT_EQ(panPoints.size(), 2u);
  EXPECT_DOUBLE_EQ(v.Number(panPoints[0], "ControlPoint", "Value"), 0);
  EXPECT_DOUBLE_EQ(v.Number(panPoints[1], "ControlPoint", "Value"), 1);
}

TEST(ExportFile, EmptyProjectAndOverlapLanes) {
  Exported e;
  e.ExportAndOpen(Project(Track("", "")));
  auto slots = e.view.Slots(e.view.Composition());
  ASSERT_EQ(slots.size(), 2u);  // timecode and one empty lane, no marker slot
  EXPECT_EQ(e.view.Int(e.view.Segment(slots[0]), "Timecode", "Length"), 1);
  EXPECT_EQ(e.view.String(slots[1], "MobSlot", "SlotName"), "Audio 1");
  auto parts = e.view.Components(e.view.Segment(slots[1]));
  ASSERT_EQ(e.view.Classes(parts), std::vector<std::string>{"Filler"});
  EXPECT_EQ(e.view.Int(parts[0], "Component", "Length"), 1);

  Exported o;
  WriteWav(o.dir / "a.wav", kRate, 1, 16, kRate);
  o.ExportAndOpen(Project(Track("O", Item(0, 1, "a.wav") + Item(0.5, 1, "a.wav") +
                                         Item(0.7, 0.2, "a.wav"))));
  EXPECT_EQ(o.report.tracks, 3);
  EXPECT_NE(o.view.Slot("O (2)"), nullptr);
  EXPECT_NE(o.view.Slot("O (3)"), nullptr);
  EXPECT_EQ(o.report.warnings, std::vector<std::string>{"Overlapping items were placed on extra tracks"});
}

TEST(ExportFile, AiffAndPcmDescriptors) {
  Exported e;
  WriteBytes(e.dir / "fx.aif", AiffBytes(44100, 1, 16, 4410, false));
  WriteBytes(e.dir / "song.mp3", std::vector<uint8_t>(500, 0x55));
  e.options.embedMedia = true;
  e.options.probe = [](const std::string&, velm::MediaInfo& out) {
    out = {2.0, 22050, 2};
    return true;
  };
  e.ExportAndOpen(Project(Track("T", Item(0, 0.1, "fx.aif") + Item(1, 1, "song.mp3") +
                                         Item(2, 1.5, "gone.wav", "", "      SOFFS 0.5\n"))));
  EXPECT_EQ(e.report.mediaFiles, 3);
  EXPECT_EQ(e.report.embeddedFiles, 1);  // only the AIFF file
  const AafView& v = e.view;
  auto sources = v.MobsOf("SourceMob");
  ASSERT_EQ(sources.size(), 5u);  // the AIFF file; two channels each of the mp3 and the missing file
  auto aiff = v.Ref(sources[0], "SourceMob", "EssenceDescription");
  EXPECT_EQ(v.Class(aiff), "AIFCDescriptor");
  EXPECT_TRUE(v.Refs(aiff, "EssenceDescriptor", "Locator").empty());  // embedded
  EXPECT_EQ(v.Refs(v.Content(), "ContentStorage", "EssenceData").size(), 1u);

  // PCM files are described channel by channel: a one-channel source mob per
  // channel of the master mob, each slot naming the file's channel it plays.
  struct Want {
    int rate;
    int64_t length;
  };
  const Want want[] = {{22050, 44100}, {48000, 2 * kRate}};  // mp3; missing file
  auto masters = v.MobsOf("MasterMob");
  ASSERT_EQ(masters.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    auto masterSlots = v.Slots(masters[i + 1]);
    ASSERT_EQ(masterSlots.size(), 2u);
    for (int c = 0; c < 2; ++c) {
      auto source = sources[1 + 2 * i + c];
      auto clip = v.Segment(masterSlots[c]);
      EXPECT_EQ(v.reader.MobIdValue(clip, v.Pid("SourceClip", "SourceID")),
                v.reader.MobIdValue(source, v.Pid("Mob", "MobID")));
      EXPECT_EQ(v.Int(clip, "SourceClip", "SourceMobSlotID"), 1);
      auto sourceSlots = v.Slots(source);
      ASSERT_EQ(sourceSlots.size(), 1u);
      EXPECT_EQ(v.Int(sourceSlots[0], "MobSlot", "SlotID"), 1);
      EXPECT_EQ(v.Int(sourceSlots[0], "MobSlot", "PhysicalTrackNumber"), c + 1);
      auto pcm = v.Ref(source, "SourceMob", "EssenceDescription");
      ASSERT_EQ(v.Class(pcm), "PCMDescriptor");
      EXPECT_EQ(v.Int(pcm, "SoundDescriptor", "Channels"), 1);
      EXPECT_EQ(v.Int(pcm, "SoundDescriptor", "QuantizationBits"), 16);
      EXPECT_EQ(v.Int(pcm, "PCMDescriptor", "BlockAlign"), 2);
      EXPECT_EQ(v.Int(pcm, "PCMDescriptor", "AverageBPS"), 2 * want[i].rate);
      EXPECT_EQ(v.Int(pcm, "FileDescriptor", "Length"), want[i].length);
      EXPECT_EQ(v.Refs(pcm, "EssenceDescriptor", "Locator").size(), 1u);  // never embedded
    }
  }
}

TEST(ExportFile, FailuresLeaveNothingBehind) {
  Exported e;
  WriteWav(e.dir / "a.wav", kRate, 1, 16, kRate);
  const std::string project = Project(Track("T", Item(0, 1, "a.wav")));
  WriteBytes(e.Target(), {'o', 'l', 'd'});

  EXPECT_FALSE(e.Export("just text\n"));
  EXPECT_EQ(e.error, "No REAPER project data found");
  EXPECT_FALSE(e.Export("<RPP_OTHER 1\n>\n"));
  EXPECT_EQ(e.error, "Not a REAPER project");

  // The target folder does not exist.
  const std::string missing = e.dir / "no/such/folder/out.aaf";
  EXPECT_FALSE(velm::ExportAaf(project, missing, e.options, e.report, e.error));
  EXPECT_EQ(e.error, "cannot write " + missing + ".tmp");

  // The target is a folder: the final rename fails.
  ASSERT_TRUE(velm::CreateDirectories(e.dir / "folder.aaf"));
  EXPECT_FALSE(velm::ExportAaf(project, e.dir / "folder.aaf", e.options, e.report, e.error));
  EXPECT_EQ(e.error, "Could not write " + e.dir / "folder.aaf" + ": " +
                         velm::platform::ErrorText(EISDIR));
  EXPECT_FALSE(velm::FileExists(e.dir / "folder.aaf.tmp"));

  // An embedded file that disappears or is cut short before the write: the
  // probe of the second file changes the first, already registered.
  WriteBytes(e.dir / "song.mp3", std::vector<uint8_t>(100, 0x55));
  e.options.embedMedia = true;
  for (bool remove : {true, false}) {
    WriteWav(e.dir / "big.wav", kRate, 2, 16, 2 * kRate);
    e.options.probe = [&](const std::string&, velm::MediaInfo&) {
      if (remove)
        velm::RemoveFile(e.dir / "big.wav");
      else
        WriteBytes(e.dir / "big.wav", FirstBytes(e.dir / "big.wav", 10000));
      return false;
    };
    EXPECT_FALSE(e.Export(Project(Track("T", Item(0, 1, "big.wav") + Item(1, 1, "song.mp3")))));
    EXPECT_EQ(e.error, "cannot read " + e.dir / "big.wav") << remove;
  }

  EXPECT_TRUE(ReadText(e.Target()) == "old");
  EXPECT_FALSE(velm::FileExists(e.Target() + ".tmp"));
}

// Runs python3-olefile on an exported file: root storages, one storage per
// mob, and every embedded essence stream byte-identical to a source file
// (an RF64 file: the same format and samples behind a RIFF header).
TEST(ExportFile, EmbeddedFileReadByOlefile) {
  const std::string python = testsupport::PythonWithOlefile();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is not available";
  Exported e;
  WriteWav(e.dir / "mono.wav", kRate, 1, 16, 3 * kRate);          // > 4096 bytes
  WriteBytes(e.dir / "tiny.wav", WavBytes(kRate, 1, 16, 100));     // mini stream
  WriteBytes(e.dir / "long.aif", AiffBytes(kRate, 2, 24, kRate, true));
  WriteBytes(e.dir / "wide.wav", WavBytes(kRate, 2, 16, kRate, true));
  e.options.embedMedia = true;
  ASSERT_TRUE(e.Export(Project(Track("A", Item(0, 1, "mono.wav") + Item(1, 0.001, "tiny.wav")) +
                               Track("B", Item(0, 1, "long.aif") + Item(1, 1, "wide.wav") +
                                              Item(2, 1, "missing.wav")))))
      << e.error;
  EXPECT_EQ(e.report.mediaFiles, 5);
  EXPECT_EQ(e.report.embeddedFiles, 4);
  const std::string script = e.dir / "check.py";
  std::ofstream(script) << R"py(import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
top = sorted(e[0] for e in ole.listdir(streams=True, storages=True) if len(e) == 1)
print("root", *top)
mobs = [e for e in ole.listdir(streams=False, storages=True)
        if len(e) == 3 and e[1].startswith("Content-") and e[2].startswith("Mobs-")]
print("mobs", len(mobs))
import struct
def wave(b):  # (magic, fmt, samples) of a WAV file, 64-bit sizes read from ds64
    if b[8:12] != b"WAVE": return None
    at, fmt, big = 12, None, 0
    while at + 8 <= len(b):
        cid, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        if cid == b"ds64": big = struct.unpack("<Q", b[at + 16:at + 24])[0]
        if cid == b"fmt ": fmt = b[at + 8:at + 8 + size]
        if cid == b"data":
            n = big if size == 0xFFFFFFFF else size
            return b[:4], fmt, b[at + 8:at + 8 + n]
        at += 8 + size + (size & 1)
sources = {open(p, "rb").read(): p for p in sys.argv[2:]}
found = []
for e in ole.listdir(streams=True, storages=False):
    if len(e) == 4 and e[2].startswith("EssenceData-") and e[3] != "properties":
        data = ole.openstream(e).read()
        name = sources.get(data)
        if name is None:  # the same samples behind a new header
            w = wave(data)
            name = next((p + "(" + w[0].decode() + ")" for s, p in sources.items()
                         if w and wave(s) and wave(s)[1:] == w[1:]), "no match")
        found.append(name.rsplit("/", 1)[-1])
print("essence", *sorted(found))
)py";
  testsupport::RunOptions folded;
  folded.errors = testsupport::ErrorOutput::kFolded;
  const testsupport::ProgramRun run = testsupport::RunProgram(
      {python, script, e.Target(), e.dir / "mono.wav", e.dir / "tiny.wav", e.dir / "long.aif",
       e.dir / "wide.wav"},
      folded);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(testsupport::UnixLines(run.out),
            "root Header-2 MetaDictionary-1 properties referenced properties\n"
            "mobs 12\n"  // the composition, 5 master and 6 source mobs (missing.wav per channel)
            "essence long.aif mono.wav tiny.wav wide.wav(RIFF)\n");  // RF64 under 4 GiB as RIFF
}

}  // namespace
}  // namespace velm_test
