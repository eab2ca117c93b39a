// The fixed top of every exported AAF file and the composition mob with its
// timecode and marker tracks.
#include <cmath>

#include "export/aaf_graph.h"

namespace velm {

const char kDefSound[] = "01030202-0200-0000-060e-2b3404010101";
const char kDefTimecode[] = "01030201-0100-0000-060e-2b3404010101";
const char kDefDescriptiveMetadata[] = "01030201-1000-0000-060e-2b3404010101";
const char kOpMonoAudioGain[] = "9d2ea894-0968-11d3-8a38-0050040ef7d2";
const char kOpMonoAudioPan[] = "9d2ea893-0968-11d3-8a38-0050040ef7d2";
const char kOpMonoAudioDissolve[] = "0c3bea41-fc05-11d2-8a29-0050040ef7d2";
const char kOpAudioChannelCombiner[] = "6b46dd7a-132d-4856-ab21-8b751d8462ec";
const char kOpMotionControl[] = "9d2ea890-0968-11d3-8a38-0050040ef7d2";
const char kParamLevel[] = "e4962320-2267-11d3-8a4c-0050040ef7d2";
const char kParamAmplitude[] = "e4962321-2267-11d3-8a4c-0050040ef7d2";
const char kParamPan[] = "e4962322-2267-11d3-8a4c-0050040ef7d2";
const char kParamSpeedRatio[] = "72559a80-24d7-11d3-8a50-0050040ef7d2";
const char kInterpLinear[] = "5b6c85a4-0ede-11d3-80a9-006008143e6f";
const char kInterpConstant[] = "5b6c85a5-0ede-11d3-80a9-006008143e6f";
const char kInterpPower[] = "c09153f7-bd18-4e5a-ad09-cbdd654fa001";
const char kContainerAaf[] = "4313b571-d8ba-11d2-809b-006008143e6f";
const char kTagDisableClip[] = "_DISABLE_CLIP_FLAG";
const char kTagSelected[] = "_AAF_SELECTED";
const char kTagMixerMute[] = "AudioMixerCompMute";
const char kTagMixerSolo[] = "AudioMixerCompSolo";

namespace {

const char kRationalType[] = "03010100-0000-0000-060e-2b3401040101";
const char kTaggedValueVectorType[] = "05060800-0000-0000-060e-2b3401040101";
const char kOperationalPattern[] = "0d011201-0100-0000-060e-2b3404010105";
const char kProductId[] = "2a9d7c41-6e0b-4f3a-8c15-d47e9b0a6c23";
const char kUsageTopLevel[] = "0d010102-0101-0700-060e-2b3404010101";
constexpr int kVersionReleased = 1;

#if defined(__APPLE__)
const char kPlatform[] = "MacOS";
#elif defined(_WIN32)
const char kPlatform[] = "Windows";
#else
const char kPlatform[] = "Linux";
#endif

void SetTime(AafWriter& w, int obj, const char* name, const ExportTimestamp& t) {
  w.SetTimestamp(obj, name, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

int Define(AafWriter& w, int dictionary, const char* cls, const char* property, const char* auid,
           const char* name, const char* description) {
  int def = w.Create(cls);
  w.SetAuid(def, "Identification", AuidFromString(auid));
  w.SetString(def, "Name", name);
  if (description) w.SetString(def, "Description", description);
  w.Insert(dictionary, property, def);
  return def;
}

void DefineOperation(AafWriter& w, int dictionary, const char* auid, const char* name, int inputs,
                     bool timeWarp = false) {
  int op = Define(w, dictionary, "OperationDefinition", "OperationDefinitions", auid, name, nullptr);
  w.SetWeakRef(op, "DataDefinition", AuidFromString(kDefSound));
  w.SetInt(op, "NumberInputs", inputs);
  if (timeWarp) w.SetBool(op, "IsTimeWarp", true);
}

void DefineParameter(AafWriter& w, int dictionary, const char* auid, const char* name) {
  int param = Define(w, dictionary, "ParameterDefinition", "ParameterDefinitions", auid, name, nullptr);
  w.SetWeakRef(param, "Type", AuidFromString(kRationalType));
}

int BuildMarkerSlot(GraphContext& g) {
  AafWriter& w = g.writer;
  const double rate = g.session.sampleRate;
  int sequence = w.Create("Sequence");
  w.SetWeakRef(sequence, "DataDefinition", AuidFromString(kDefDescriptiveMetadata));
  for (const ExportMarker& m : g.session.markers) {
    int marker = w.Create("DescriptiveMarker");
    w.SetWeakRef(marker, "DataDefinition", AuidFromString(kDefDescriptiveMetadata));
    w.SetInt(marker, "Position", std::max<int64_t>(RoundToSamples(m.position * rate), 0));
    int64_t length = RoundToSamples(m.length * rate);
    if (length > 0) w.SetInt(marker, "Length", length);
    if (!m.name.empty()) w.SetString(marker, "Comment", m.name);
    w.Append(sequence, "Components", marker);
  }
  w.SetInt(sequence, "Length", g.compositionLength);
  int slot = w.Create("EventMobSlot");
  w.SetInt(slot, "SlotID", 1000);
  w.SetInt(slot, "PhysicalTrackNumber", 1);
  w.SetRational(slot, "EditRate", {g.session.sampleRate, 1});
  w.SetRef(slot, "Segment", sequence);
  return slot;
}

int BuildTimecodeSlot(GraphContext& g, int composition) {
  AafWriter& w = g.writer;
  const ExportSession& s = g.session;
  const double frameRate = static_cast<double>(s.timecodeRateNum) / s.timecodeRateDen;
  int timecode = w.Create("Timecode");
  w.SetWeakRef(timecode, "DataDefinition", AuidFromString(kDefTimecode));
  double frames = std::ceil(static_cast<double>(g.compositionLength) / s.sampleRate * frameRate);
  w.SetInt(timecode, "Length", std::max<int64_t>(RoundToSamples(frames), 1));
  double start = s.projectOffset * frameRate;
  int64_t startFrame = RoundToSamples(start);
  if (std::fabs(start - static_cast<double>(startFrame)) > 0.01)
    g.warnings.Add("The project start offset was rounded to whole timecode frames");
  w.SetInt(timecode, "Start", startFrame);
  w.SetInt(timecode, "FPS", s.timecodeFps);
  w.SetBool(timecode, "Drop", s.dropFrame);
  int slot = w.Create("TimelineMobSlot");
  w.SetInt(slot, "SlotID", 1);
  w.SetInt(slot, "PhysicalTrackNumber", 1);
  w.SetRational(slot, "EditRate", {s.timecodeRateNum, s.timecodeRateDen});
  w.SetInt(slot, "Origin", 0);
  w.SetRef(slot, "Segment", timecode);
  w.Append(composition, "Slots", slot);
  return slot;
}

}  // namespace

void BuildDictionary(AafWriter& w, int d) {
  Define(w, d, "DataDefinition", "DataDefinitions", kDefSound, "Sound", "Sound data");
  Define(w, d, "DataDefinition", "DataDefinitions", kDefTimecode, "Timecode", "Timecode data");
  Define(w, d, "DataDefinition", "DataDefinitions", kDefDescriptiveMetadata, "Descriptive Metadata",
         "Descriptive metadata");
  DefineOperation(w, d, kOpMonoAudioGain, "Mono Audio Gain", 1);
  DefineOperation(w, d, kOpMonoAudioPan, "Mono Audio Pan", 1);
  DefineOperation(w, d, kOpMonoAudioDissolve, "Mono Audio Dissolve", 2);
  DefineOperation(w, d, kOpAudioChannelCombiner, "Audio Channel Combiner", -1);
  DefineOperation(w, d, kOpMotionControl, "Motion Control", 1, true);
  DefineParameter(w, d, kParamLevel, "Level");
  DefineParameter(w, d, kParamAmplitude, "Amplitude");
  DefineParameter(w, d, kParamPan, "Pan");
  DefineParameter(w, d, kParamSpeedRatio, "SpeedRatio");
  Define(w, d, "InterpolationDefinition", "InterpolationDefinitions", kInterpLinear, "LinearInterp",
         nullptr);
  Define(w, d, "InterpolationDefinition", "InterpolationDefinitions", kInterpConstant,
         "ConstantInterp", nullptr);
  Define(w, d, "InterpolationDefinition", "InterpolationDefinitions", kInterpPower, "PowerInterp",
         nullptr);
  Define(w, d, "ContainerDefinition", "ContainerDefinitions", kContainerAaf, "AAF", "AAF container");
  // Readers expect every tagged value in use to be documented here.
  Define(w, d, "TaggedValueDefinition", "TaggedValueDefinitions",
         "2337bc73-55a7-4763-80b0-e2b7cb3d258a", kTagDisableClip, "Clip disabled (muted)");
  Define(w, d, "TaggedValueDefinition", "TaggedValueDefinitions",
         "3eaa7bc9-2a35-4eb6-91ef-563fdf242cc9", kTagSelected, "Selected alternate of a selector");
  Define(w, d, "TaggedValueDefinition", "TaggedValueDefinitions",
         "006b61c8-0059-4be5-9fd1-e544595ac545", kTagMixerMute, "Track muted in the mixer");
  Define(w, d, "TaggedValueDefinition", "TaggedValueDefinitions",
         "237bbe37-5984-4037-9b4a-b862612e785d", kTagMixerSolo, "Track soloed in the mixer");
}

CompositionObjects BuildComposition(GraphContext& g) {
  AafWriter& w = g.writer;
  CompositionObjects out;
  w.DefineProperty("TimelineMobSlot", "TimelineMobAttributeList",
                   "107f8331-1914-4234-b2c4-5a3eb755b7ca", kTaggedValueVectorType);
  w.DefineProperty("Component", "ComponentAttributeList", "60958184-47b1-11d4-a01c-0004ac969f50",
                   kTaggedValueVectorType);

  out.header = w.Create("Header");
  w.SetInt(out.header, "ByteOrder", 0x4949);
  SetTime(w, out.header, "LastModified", g.timestamp);
  w.SetVersion(out.header, "Version", 1, 1);
  w.SetInt(out.header, "ObjectModelVersion", 1);
  w.SetAuid(out.header, "OperationalPattern", AuidFromString(kOperationalPattern));

  int ident = w.Create("Identification");
  w.SetString(ident, "CompanyName", "Velmora for REAPER");
  w.SetString(ident, "ProductName", "DIRUZA RID export");
  w.SetProductVersion(ident, "ProductVersion", 1, 0, 0, 0, kVersionReleased);
  w.SetString(ident, "ProductVersionString", "1.0");
  w.SetProductVersion(ident, "ToolkitVersion", 1, 0, 0, 0, kVersionReleased);
  w.SetAuid(ident, "ProductID", AuidFromString(kProductId));
  SetTime(w, ident, "Date", g.timestamp);
  w.SetString(ident, "Platform", kPlatform);
  w.SetAuid(ident, "GenerationAUID", g.ids.NewAuid());
  w.Append(out.header, "IdentificationList", ident);

  int dictionary = w.Create("Dictionary");
  BuildDictionary(w, dictionary);
  w.SetRef(out.header, "Dictionary", dictionary);

  out.contentStorage = w.Create("ContentStorage");
  w.Insert(out.contentStorage, "EssenceData", -1);
  w.SetRef(out.header, "Content", out.contentStorage);

  out.composition = w.Create("CompositionMob");
  w.SetMobId(out.composition, "MobID", g.ids.NewMobId());
  w.SetString(out.composition, "Name",
              g.options.compositionName.empty() ? "REAPER project" : g.options.compositionName);
  SetTime(w, out.composition, "LastModified", g.timestamp);
  SetTime(w, out.composition, "CreationTime", g.timestamp);
  w.SetAuid(out.composition, "UsageCode", AuidFromString(kUsageTopLevel));
  w.Insert(out.contentStorage, "Mobs", out.composition);

  if (!g.session.markers.empty()) out.markerSlot = BuildMarkerSlot(g);
  out.timecodeSlot = BuildTimecodeSlot(g, out.composition);
  return out;
}

}  // namespace velm
