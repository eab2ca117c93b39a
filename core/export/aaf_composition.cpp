// The fixed top of every exported AAF file and the composition mob with its
// timecode and marker tracks.
#include <cmath>

#include "aaf/reaper_tags.h"
#include "export/aaf_graph.h"

namespace velm {

const char kTagDisableClip[] = "_DISABLE_CLIP_FLAG";
const char kTagSelected[] = "_AAF_SELECTED";
const char kTagMixerMute[] = "AudioMixerCompMute";
const char kTagMixerSolo[] = "AudioMixerCompSolo";

namespace {

constexpr Auid kProductId = AuidFromString("2a9d7c41-6e0b-4f3a-8c15-d47e9b0a6c23");
constexpr int kVersionReleased = 1;

#if defined(__APPLE__)
const char kPlatform[] = "MacOS";
#elif defined(_WIN32)
const char kPlatform[] = "Windows";
#else
const char kPlatform[] = "Linux";
#endif

void SetTime(AafWriter& w, int obj, AafPropertyId prop, const ExportTimestamp& t) {
  w.SetTimestamp(obj, prop, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

int Define(AafWriter& w, int dictionary, AafClassId cls, AafPropertyId set, const Auid& auid,
           const char* name, const char* description) {
  int def = w.Create(cls);
  w.SetAuid(def, aaf::DefinitionObject::Identification, auid);
  w.SetString(def, aaf::DefinitionObject::Name, name);
  if (description) w.SetString(def, aaf::DefinitionObject::Description, description);
  w.Insert(dictionary, set, def);
  return def;
}

void DefineOperation(AafWriter& w, int dictionary, const Auid& auid, const char* name, int inputs,
                     bool timeWarp = false) {
  int op = Define(w, dictionary, aaf::OperationDefinition::kClass,
                  aaf::Dictionary::OperationDefinitions, auid, name, nullptr);
  w.SetWeakRef(op, aaf::OperationDefinition::DataDefinition, aaf::kDataDefSound);
  w.SetInt(op, aaf::OperationDefinition::NumberInputs, inputs);
  if (timeWarp) w.SetBool(op, aaf::OperationDefinition::IsTimeWarp, true);
}

void DefineParameter(AafWriter& w, int dictionary, const Auid& auid, const char* name) {
  int param = Define(w, dictionary, aaf::ParameterDefinition::kClass,
                     aaf::Dictionary::ParameterDefinitions, auid, name, nullptr);
  w.SetWeakRef(param, aaf::ParameterDefinition::Type, aaf::types::Rational);
}

int BuildMarkerSlot(GraphContext& g) {
  AafWriter& w = g.writer;
  const double rate = g.session.sampleRate;
  int sequence = w.Create(aaf::Sequence::kClass);
  w.SetWeakRef(sequence, aaf::Component::DataDefinition, aaf::kDataDefDescriptiveMetadata);
  for (const ExportMarker& m : g.session.markers) {
    int64_t position = RoundToSamples(m.position * rate);
    int64_t length = RoundToSamples(m.length * rate);
    const std::string quoted = "\"" + m.name + "\"";
    std::string trueTime;
    if (position < 0) {
      // An AAF marker cannot lie before the composition: other applications
      // see it at the start (a region keeps its end); a tag keeps where it
      // was for REAPER.
      const int64_t end = position + std::max<int64_t>(length, 0);
      trueTime = FormatReaperMarkerTime({position, std::max<int64_t>(length, 0)});
      if (!m.region)
        g.warnings.Add("Marker " + quoted + " lies before the project start: other applications "
                       "show it at the start");
      else if (end > 0)
        g.warnings.Add("Region " + quoted + " begins before the project start: other "
                       "applications show it from the start to its end");
      else
        g.warnings.Add("Region " + quoted + " lies before the project start: other applications "
                       "show it at the start without length");
      position = 0;
      length = std::max<int64_t>(end, 0);
    }
    int marker = w.Create(aaf::DescriptiveMarker::kClass);
    w.SetWeakRef(marker, aaf::Component::DataDefinition, aaf::kDataDefDescriptiveMetadata);
    w.SetInt(marker, aaf::Event::Position, position);
    if (length > 0) w.SetInt(marker, aaf::Component::Length, length);
    if (!m.name.empty()) w.SetString(marker, aaf::Event::Comment, m.name);
    // Without length a region would come back as a marker.
    if (m.region && length <= 0) AddTaggedInt(w, marker, g.componentAttributes, kTagReaperRegion, 1);
    if (!trueTime.empty())
      AddTaggedString(w, marker, g.componentAttributes, kTagReaperMarkerTime, trueTime);
    w.Append(sequence, aaf::Sequence::Components, marker);
  }
  w.SetInt(sequence, aaf::Component::Length, g.compositionLength);
  int slot = w.Create(aaf::EventMobSlot::kClass);
  w.SetInt(slot, aaf::MobSlot::SlotID, 1000);
  w.SetInt(slot, aaf::MobSlot::PhysicalTrackNumber, 1);
  w.SetRational(slot, aaf::EventMobSlot::EditRate, {g.session.sampleRate, 1});
  w.SetRef(slot, aaf::MobSlot::Segment, sequence);
  return slot;
}

int BuildTimecodeSlot(GraphContext& g, int composition) {
  AafWriter& w = g.writer;
  const ExportSession& s = g.session;
  const double frameRate = static_cast<double>(s.timecodeRateNum) / s.timecodeRateDen;
  int timecode = w.Create(aaf::Timecode::kClass);
  w.SetWeakRef(timecode, aaf::Component::DataDefinition, aaf::kDataDefTimecode);
  double frames = std::ceil(static_cast<double>(g.compositionLength) / s.sampleRate * frameRate);
  w.SetInt(timecode, aaf::Component::Length, std::max<int64_t>(RoundToSamples(frames), 1));
  double start = s.projectOffset * frameRate;
  int64_t startFrame = RoundToSamples(start);
  if (std::fabs(start - static_cast<double>(startFrame)) > 0.01)
    g.warnings.Add("The project start offset was rounded to whole timecode frames");
  w.SetInt(timecode, aaf::Timecode::Start, startFrame);
  w.SetInt(timecode, aaf::Timecode::FPS, s.timecodeFps);
  w.SetBool(timecode, aaf::Timecode::Drop, s.dropFrame);
  int slot = w.Create(aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, aaf::MobSlot::SlotID, 1);
  w.SetInt(slot, aaf::MobSlot::PhysicalTrackNumber, 1);
  w.SetRational(slot, aaf::TimelineMobSlot::EditRate, {s.timecodeRateNum, s.timecodeRateDen});
  w.SetInt(slot, aaf::TimelineMobSlot::Origin, 0);
  w.SetRef(slot, aaf::MobSlot::Segment, timecode);
  w.Append(composition, aaf::Mob::Slots, slot);
  return slot;
}

}  // namespace

void BuildDictionary(AafWriter& w, int d) {
  const AafClassId data = aaf::DataDefinition::kClass;
  const AafPropertyId datas = aaf::Dictionary::DataDefinitions;
  Define(w, d, data, datas, aaf::kDataDefSound, "Sound", "Sound data");
  Define(w, d, data, datas, aaf::kDataDefTimecode, "Timecode", "Timecode data");
  Define(w, d, data, datas, aaf::kDataDefDescriptiveMetadata, "Descriptive Metadata",
         "Descriptive metadata");
  DefineOperation(w, d, aaf::kOpMonoAudioGain, "Mono Audio Gain", 1);
  DefineOperation(w, d, aaf::kOpMonoAudioPan, "Mono Audio Pan", 1);
  DefineOperation(w, d, aaf::kOpMonoAudioDissolve, "Mono Audio Dissolve", 2);
  DefineOperation(w, d, aaf::kOpAudioChannelCombiner, "Audio Channel Combiner", -1);
  DefineOperation(w, d, aaf::kOpMotionControl, "Motion Control", 1, true);
  DefineParameter(w, d, aaf::kParamLevel, "Level");
  DefineParameter(w, d, aaf::kParamAmplitude, "Amplitude");
  DefineParameter(w, d, aaf::kParamPan, "Pan");
  DefineParameter(w, d, aaf::kParamSpeedRatio, "SpeedRatio");
  const AafClassId interp = aaf::InterpolationDefinition::kClass;
  const AafPropertyId interps = aaf::Dictionary::InterpolationDefinitions;
  Define(w, d, interp, interps, aaf::kInterpLinear, "LinearInterp", nullptr);
  Define(w, d, interp, interps, aaf::kInterpConstant, "ConstantInterp", nullptr);
  Define(w, d, interp, interps, aaf::kInterpPower, "PowerInterp", nullptr);
  Define(w, d, interp, interps, aaf::kInterpLog, "LogInterp", nullptr);
  Define(w, d, aaf::ContainerDefinition::kClass, aaf::Dictionary::ContainerDefinitions,
         aaf::kContainerAaf, "AAF", "AAF container");
  // Readers expect every tagged value in use to be documented here.
  const AafClassId tag = aaf::TaggedValueDefinition::kClass;
  const AafPropertyId tags = aaf::Dictionary::TaggedValueDefinitions;
  Define(w, d, tag, tags, AuidFromString("2337bc73-55a7-4763-80b0-e2b7cb3d258a"), kTagDisableClip,
         "Clip disabled (muted)");
  Define(w, d, tag, tags, AuidFromString("3eaa7bc9-2a35-4eb6-91ef-563fdf242cc9"), kTagSelected,
         "Selected alternate of a selector");
  Define(w, d, tag, tags, AuidFromString("006b61c8-0059-4be5-9fd1-e544595ac545"), kTagMixerMute,
         "Track muted in the mixer");
  Define(w, d, tag, tags, AuidFromString("237bbe37-5984-4037-9b4a-b862612e785d"), kTagMixerSolo,
         "Track soloed in the mixer");
  Define(w, d, tag, tags, AuidFromString("8e1f6a52-3c07-4d9b-a5e2-71c4b08d9f13"), kTagReaperFadeIn,
         "REAPER fade-in of the clip after a transition: shape, curvature, length");
  Define(w, d, tag, tags, AuidFromString("5b93d2e4-6f18-4a70-9c3d-e2a7f1480b56"), kTagReaperFadeOut,
         "REAPER fade-out of the clip before a transition: shape, curvature, length");
  Define(w, d, tag, tags, AuidFromString("c4702b9e-81d5-4e3f-b6a1-0d95e38f7c24"), kTagReaperRegion,
         "The marker is a REAPER region, also without length");
  Define(w, d, tag, tags, AuidFromString("9d2c41f7-0b6e-4a83-b5d1-3e8f62a07c95"),
         kTagReaperMarkerTime, "Where a REAPER marker before the composition's start lay");
}

CompositionObjects BuildComposition(GraphContext& g) {
  AafWriter& w = g.writer;
  CompositionObjects out;
  const Auid& taggedValues = aaf::types::kAAFTypeID_TaggedValueStrongReferenceVector;
  g.slotAttributes = w.DefineProperty("TimelineMobSlot", "TimelineMobAttributeList",
                                      "107f8331-1914-4234-b2c4-5a3eb755b7ca", taggedValues);
  g.componentAttributes = w.DefineProperty("Component", "ComponentAttributeList",
                                           "60958184-47b1-11d4-a01c-0004ac969f50", taggedValues);

  out.header = w.Create(aaf::Header::kClass);
  w.SetInt(out.header, aaf::Header::ByteOrder, 0x4949);
  SetTime(w, out.header, aaf::Header::LastModified, g.timestamp);
  w.SetVersion(out.header, aaf::Header::Version, 1, 1);
  w.SetInt(out.header, aaf::Header::ObjectModelVersion, 1);
  w.SetAuid(out.header, aaf::Header::OperationalPattern, aaf::kOperationalPatternEditProtocol);

  int ident = w.Create(aaf::Identification::kClass);
  w.SetString(ident, aaf::Identification::CompanyName, "Velmora for REAPER");
  w.SetString(ident, aaf::Identification::ProductName, "DIRUZA RID export");
  w.SetProductVersion(ident, aaf::Identification::ProductVersion, 1, 0, 0, 0, kVersionReleased);
  w.SetString(ident, aaf::Identification::ProductVersionString, "1.0");
  w.SetProductVersion(ident, aaf::Identification::ToolkitVersion, 1, 0, 0, 0, kVersionReleased);
  w.SetAuid(ident, aaf::Identification::ProductID, kProductId);
  SetTime(w, ident, aaf::Identification::Date, g.timestamp);
  w.SetString(ident, aaf::Identification::Platform, kPlatform);
  w.SetAuid(ident, aaf::Identification::GenerationAUID, g.ids.NewAuid());
  w.Append(out.header, aaf::Header::IdentificationList, ident);

  int dictionary = w.Create(aaf::Dictionary::kClass);
  BuildDictionary(w, dictionary);
  w.SetRef(out.header, aaf::Header::Dictionary, dictionary);

  out.contentStorage = w.Create(aaf::ContentStorage::kClass);
  w.Insert(out.contentStorage, aaf::ContentStorage::EssenceData, -1);
  w.SetRef(out.header, aaf::Header::Content, out.contentStorage);

  out.composition = w.Create(aaf::CompositionMob::kClass);
  w.SetMobId(out.composition, aaf::Mob::MobID, g.ids.NewMobId());
  w.SetString(out.composition, aaf::Mob::Name,
              g.options.compositionName.empty() ? "REAPER project" : g.options.compositionName);
  SetTime(w, out.composition, aaf::Mob::LastModified, g.timestamp);
  SetTime(w, out.composition, aaf::Mob::CreationTime, g.timestamp);
  w.SetAuid(out.composition, aaf::Mob::UsageCode, aaf::UsageType::Usage_TopLevel);
  w.Insert(out.contentStorage, aaf::ContentStorage::Mobs, out.composition);

  if (!g.session.markers.empty()) out.markerSlot = BuildMarkerSlot(g);
  out.timecodeSlot = BuildTimecodeSlot(g, out.composition);
  return out;
}

}  // namespace velm
