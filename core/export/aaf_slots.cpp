// Composition slots for the track lanes: a sequence of fillers, clip trees and
// transitions, wrapped in the track's pan and gain.
#include <algorithm>
#include <cmath>

#include "aaf/reaper_tags.h"
#include "export/aaf_graph.h"
#include "export/fade_curves.h"
#include "export/slot_names.h"

namespace velm {

namespace {

constexpr double kTwo24 = 16777216.0;
constexpr double kTwo30 = 1073741824.0;
constexpr double kTwo20 = 1048576.0;

// x as a rational over denom, held within the 32-bit numerator.
AafRational FixedRational(double x, double denom) {
  double limit = 2147483647.0 / denom;
  double held = std::min(std::max(x, -limit), limit);
  if (std::isnan(held)) held = 0;
  return {static_cast<int32_t>(RoundToSamples(held * denom)), static_cast<int32_t>(denom)};
}

int Filler(AafWriter& w, int64_t length) {
  int filler = w.Create(aaf::Filler::kClass);
  w.SetWeakRef(filler, aaf::Component::DataDefinition, aaf::kDataDefSound);
  if (length >= 0) w.SetInt(filler, aaf::Component::Length, length);
  return filler;
}

int ClipSegment(GraphContext& g, const ClipOut& c) {
  AafWriter& w = g.writer;
  const ExportMedia& m = g.session.media[c.mediaIndex];
  const int64_t len = c.end - c.start;
  const bool speedChange = std::fabs(c.speed - 1) > 1e-9;
  const int64_t srcLen = speedChange ? RoundToSamples(c.speed * len) : len;
  const int64_t startTime = RoundToSamples(g.session.sampleRate * c.sourceOffset);
  std::vector<int> sources;
  for (int32_t ch : c.channels) {
    int clip = w.Create(aaf::SourceClip::kClass);
    w.SetWeakRef(clip, aaf::Component::DataDefinition, aaf::kDataDefSound);
    if (srcLen >= 0) w.SetInt(clip, aaf::Component::Length, srcLen);
    w.SetMobId(clip, aaf::SourceReference::SourceID, m.masters.at(c.masterIndex).mobId);
    w.SetInt(clip, aaf::SourceReference::SourceMobSlotID, ch + 1);
    w.SetInt(clip, aaf::SourceClip::StartTime, startTime);
    sources.push_back(clip);
  }
  int segment = sources.size() == 1 ? sources.front()
                                    : OpGroup(w, aaf::kOpAudioChannelCombiner, srcLen, sources, {});
  if (srcLen != len) {
    int ratio = w.Create(aaf::ConstantValue::kClass);
    w.SetAuid(ratio, aaf::Parameter::Definition, aaf::kParamSpeedRatio);
    w.SetIndirectRational(ratio, aaf::ConstantValue::Value, FixedRational(c.speed, kTwo20));
    segment = OpGroup(w, aaf::kOpMotionControl, len, {segment}, {ratio});
  }
  if (std::fabs(c.volume - 1) > 1e-7 || !c.volumeEnvelope.empty() || c.mute) {
    int gain = Param(w, aaf::kParamAmplitude, c.volume, c.volumeEnvelope,
                     static_cast<double>(len) / g.session.sampleRate, aaf::kInterpLinear);
    segment = OpGroup(w, aaf::kOpMonoAudioGain, len, {segment}, {gain});
  }
  if (c.mute) {
    int selector = w.Create(aaf::Selector::kClass);
    w.SetWeakRef(selector, aaf::Component::DataDefinition, aaf::kDataDefSound);
    w.SetInt(selector, aaf::Component::Length, len);
    AddTaggedInt(w, selector, g.componentAttributes, kTagDisableClip, 1);
    AddTaggedInt(w, selector, g.componentAttributes, kTagSelected, 0);
    w.SetRef(selector, aaf::Selector::Selected, Filler(w, len));
    w.Append(selector, aaf::Selector::Alternates, segment);
    segment = selector;
  }
  return segment;
}

int LaneSequence(GraphContext& g, const Lane& lane) {
  AafWriter& w = g.writer;
  const int64_t total = g.compositionLength;
  int sequence = w.Create(aaf::Sequence::kClass);
  w.SetWeakRef(sequence, aaf::Component::DataDefinition, aaf::kDataDefSound);
  w.SetInt(sequence, aaf::Component::Length, total);
  int64_t cursor = 0;
  bool endedWithFadeOut = false;
  const ClipOut* previous = nullptr;
  for (const ClipOut& c : lane) {
    const int64_t xIn = c.crossfadeIn;
    const int64_t xOut = c.crossfadeOut;
    int64_t fin = xIn == 0 ? c.fadeIn : 0;
    int64_t fout = xOut == 0 ? c.fadeOut : 0;
    const int64_t room = c.end - (xOut + c.start + xIn);
    if (fin + fout >= 1 && fin + fout > room) {
      // Transitions may not overlap: fades longer than the clip shrink in
      // proportion. The exact fades travel in the transitions' tags.
      double scale = static_cast<double>(std::max<int64_t>(room, 0)) / static_cast<double>(fin + fout);
      fin = static_cast<int64_t>(fin * scale);
      fout = static_cast<int64_t>(fout * scale);
      g.warnings.Add("Fades longer than their item were shortened to fit it (other applications "
                     "play the shorter fades)");
    }
    if (xIn != 0) {
      w.Append(sequence, aaf::Sequence::Components, Transition(g, xIn, previous, &c));
      cursor -= xIn;
    } else if (fin < 1 && c.start > cursor) {
      w.Append(sequence, aaf::Sequence::Components, Filler(w, c.start - cursor));
      cursor = c.start;
    } else if (fin >= 1) {
      w.Append(sequence, aaf::Sequence::Components, Filler(w, c.start - cursor + fin));
      cursor = c.start;
      w.Append(sequence, aaf::Sequence::Components, Transition(g, fin, nullptr, &c));
    }
    w.Append(sequence, aaf::Sequence::Components, ClipSegment(g, c));
    cursor += c.end - c.start;
    endedWithFadeOut = fout > 0;
    if (fout > 0) {
      w.Append(sequence, aaf::Sequence::Components, Transition(g, fout, &c, nullptr));
      cursor -= fout;
    }
    previous = &c;
  }
  if (lane.empty() || cursor < total || endedWithFadeOut)
    w.Append(sequence, aaf::Sequence::Components, Filler(w, total - cursor));
  return sequence;
}

int TrackProcessing(GraphContext& g, const TrackIn& track, int segment) {
  AafWriter& w = g.writer;
  const int64_t total = g.compositionLength;
  const double duration = static_cast<double>(total) / g.session.sampleRate;
  if (std::fabs(track.pan) > 1e-6 || !track.panEnvelope.empty()) {
    int pan = Param(w, aaf::kParamPan, (track.pan + 1) * 0.5, track.panEnvelope, duration,
                    aaf::kInterpLinear);
    segment = OpGroup(w, aaf::kOpMonoAudioPan, total, {segment}, {pan});
  }
  if (!track.volumeEnvelope.empty()) {
    // The envelope holds what the track plays (the fader folded in).
    int gain = Param(w, aaf::kParamAmplitude, track.volume, track.volumeEnvelope, duration,
                     aaf::kInterpLinear);
    segment = OpGroup(w, aaf::kOpMonoAudioGain, total, {segment}, {gain});
  } else if (std::fabs(track.volume - 1) > 1e-7) {
    int gain = Param(w, aaf::kParamAmplitude, track.volume, {}, duration, aaf::kInterpLinear);
    segment = OpGroup(w, aaf::kOpMonoAudioGain, total, {segment}, {gain});
  }
  return segment;
}

}  // namespace

void AddTaggedInt(AafWriter& w, int obj, AafPropertyId list, const char* name, int value) {
  int tag = w.Create(aaf::TaggedValue::kClass);
  w.SetString(tag, aaf::TaggedValue::Name, name);
  w.SetIndirectInt32(tag, aaf::TaggedValue::Value, value);
  w.Append(obj, list, tag);
}

void AddTaggedString(AafWriter& w, int obj, AafPropertyId list, const char* name,
                     const std::string& value) {
  int tag = w.Create(aaf::TaggedValue::kClass);
  w.SetString(tag, aaf::TaggedValue::Name, name);
  w.SetIndirectString(tag, aaf::TaggedValue::Value, value);
  w.Append(obj, list, tag);
}

int Param(AafWriter& w, const Auid& parameter, double constant, const std::vector<EnvPoint>& points,
          double durationSeconds, const Auid& interpolation) {
  if (points.empty()) {
    int value = w.Create(aaf::ConstantValue::kClass);
    w.SetAuid(value, aaf::Parameter::Definition, parameter);
    w.SetIndirectRational(value, aaf::ConstantValue::Value, FixedRational(constant, kTwo24));
    return value;
  }
  int value = w.Create(aaf::VaryingValue::kClass);
  w.SetAuid(value, aaf::Parameter::Definition, parameter);
  w.SetWeakRef(value, aaf::VaryingValue::Interpolation, interpolation);
  for (const EnvPoint& p : points) {
    int point = w.Create(aaf::ControlPoint::kClass);
    double t = 0;
    if (durationSeconds > 1e-9) t = std::min(std::max(p.time / durationSeconds, 0.0), 1.0);
    w.SetRational(point, aaf::ControlPoint::Time, FixedRational(t, kTwo30));
    w.SetIndirectRational(point, aaf::ControlPoint::Value, FixedRational(p.value, kTwo24));
    w.Append(value, aaf::VaryingValue::PointList, point);
  }
  return value;
}

int OpGroup(AafWriter& w, const Auid& operation, int64_t length, const std::vector<int>& inputs,
            const std::vector<int>& parameters) {
  int group = w.Create(aaf::OperationGroup::kClass);
  w.SetWeakRef(group, aaf::Component::DataDefinition, aaf::kDataDefSound);
  if (length >= 0) w.SetInt(group, aaf::Component::Length, length);
  w.SetWeakRef(group, aaf::OperationGroup::Operation, operation);
  for (int input : inputs) w.Append(group, aaf::OperationGroup::InputSegments, input);
  // A set keyed by each parameter's definition, as the applications read it.
  for (int parameter : parameters) w.Insert(group, aaf::OperationGroup::Parameters, parameter);
  return group;
}

int Transition(GraphContext& g, int64_t length, const ClipOut* fadesOut, const ClipOut* fadesIn) {
  AafWriter& w = g.writer;
  int transition = w.Create(aaf::Transition::kClass);
  w.SetWeakRef(transition, aaf::Component::DataDefinition, aaf::kDataDefSound);
  if (length >= 0) w.SetInt(transition, aaf::Component::Length, length);
  w.SetInt(transition, aaf::Transition::CutPoint, length / 2);
  // One level curve for both sides: the incoming clip's, when there is one.
  const Auid interpolation =
      fadesIn ? FadeInterpolation(fadesIn->fadeInShape, fadesIn->fadeInCurvature, false)
      : fadesOut ? FadeInterpolation(fadesOut->fadeOutShape, fadesOut->fadeOutCurvature, true)
                 : aaf::kInterpLinear;
  int level = Param(w, aaf::kParamLevel, 0, {{0, 0}, {1, 1}}, 1, interpolation);
  int group = OpGroup(w, aaf::kOpMonoAudioDissolve, length, {}, {level});
  // REAPER's own fades, exactly, for its import.
  if (fadesIn) {
    ReaperFade fade{fadesIn->fadeInShape, fadesIn->fadeInCurvature, fadesIn->fadeIn};
    AddTaggedString(w, group, g.componentAttributes, kTagReaperFadeIn, FormatReaperFade(fade));
  }
  if (fadesOut) {
    ReaperFade fade{fadesOut->fadeOutShape, fadesOut->fadeOutCurvature, fadesOut->fadeOut};
    AddTaggedString(w, group, g.componentAttributes, kTagReaperFadeOut, FormatReaperFade(fade));
  }
  w.SetRef(transition, aaf::Transition::OperationGroup, group);
  return transition;
}

namespace {

// Channel count of a lane: the most channels any of its clips plays.
size_t LaneChannels(const Lane& lane) {
  size_t n = 1;
  for (const ClipOut& c : lane) n = std::max(n, c.channels.size());
  return n;
}

// The lane as one mono track: each clip plays its k-th channel (a clip with
// fewer channels plays its last one, as a mono item on a stereo track plays
// on both sides).
Lane MonoLane(const Lane& lane, size_t k) {
  Lane mono = lane;
  for (ClipOut& c : mono)
    if (!c.channels.empty()) c.channels = {c.channels[std::min(k, c.channels.size() - 1)]};
  return mono;
}

std::string ChannelSuffix(size_t k, size_t n) {
  if (n == 2) return k == 0 ? " L" : " R";
  return " " + std::to_string(k + 1);
}

}  // namespace

std::vector<NamedSlot> BuildTrackSlots(GraphContext& g, int composition,
                                       const std::vector<std::vector<Lane>>& trackLanes) {
  AafWriter& w = g.writer;
  std::vector<NamedSlot> named;
  int slotId = 2;
  int physical = 1;
  auto addSlot = [&](const TrackIn& track, const std::string& name, const Lane& lane) {
    int slot = w.Create(aaf::TimelineMobSlot::kClass);
    w.SetInt(slot, aaf::MobSlot::SlotID, slotId++);
    named.push_back({slot, name});
    w.SetInt(slot, aaf::MobSlot::PhysicalTrackNumber, physical++);
    w.SetRational(slot, aaf::TimelineMobSlot::EditRate, {g.session.sampleRate, 1});
    w.SetInt(slot, aaf::TimelineMobSlot::Origin, 0);
    int segment = TrackProcessing(g, track, LaneSequence(g, lane));
    w.SetRef(slot, aaf::MobSlot::Segment, segment);
    if (track.mute || track.solo) {
      AddTaggedInt(w, slot, g.slotAttributes, kTagMixerMute, track.mute ? 1 : 0);
      AddTaggedInt(w, slot, g.slotAttributes, kTagMixerSolo, track.solo ? 1 : 0);
    }
    w.Append(composition, aaf::Mob::Slots, slot);
    g.report.tracks++;
  };
  for (size_t t = 0; t < trackLanes.size(); ++t) {
    const TrackIn& track = g.session.tracks[t];
    for (size_t l = 0; l < trackLanes[t].size(); ++l) {
      const Lane& lane = trackLanes[t][l];
      const std::string name = l == 0 ? track.name : track.name + " (" + std::to_string(l + 1) + ")";
      const size_t channels = LaneChannels(lane);
      if (!g.options.multiMono || channels < 2) {
        addSlot(track, name, lane);
        continue;
      }
      // One mono track per channel; a stereo pair is panned hard left and right.
      if (std::fabs(track.pan) > 1e-6 || !track.panEnvelope.empty())
        g.warnings.Add("Track pan of multi-mono tracks was not exported");
      TrackIn mono = track;
      mono.panEnvelope.clear();
      for (size_t k = 0; k < channels; ++k) {
        mono.pan = channels == 2 ? (k == 0 ? -1.0 : 1.0) : 0.0;
        addSlot(mono, name + ChannelSuffix(k, channels), MonoLane(lane, k));
      }
    }
  }
  return named;
}

std::vector<std::string> NameSlots(AafWriter& w, const std::vector<NamedSlot>& slots) {
  std::vector<std::string> wanted;
  for (const NamedSlot& s : slots) wanted.push_back(s.name);
  const std::vector<std::string> names = UniqueSlotNames(wanted);
  for (size_t i = 0; i < slots.size(); ++i)
    w.SetString(slots[i].slot, aaf::MobSlot::SlotName, names[i]);
  return names;
}

}  // namespace velm
