// The arrangement walk: lanes and clips flattened through each clip's window,
// time unit, fades and loops, with MIDI content gathered per clip, markers,
// and clip launcher scenes laid out one after another.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/xml_values.h"

namespace velm {
namespace convert {

namespace {

// Keeps a referenced content on the reference path while it is walked.
class ReferenceScope {
 public:
  ReferenceScope(std::vector<pugi::xml_node>& path, const pugi::xml_node& content, bool active)
      : path_(path), active_(active) {
    if (active_) path_.push_back(content);
  }
  ~ReferenceScope() {
    if (active_) path_.pop_back();
  }
  ReferenceScope(const ReferenceScope&) = delete;
  ReferenceScope& operator=(const ReferenceScope&) = delete;

 private:
  std::vector<pugi::xml_node>& path_;
  bool active_;
};

}  // namespace

void Converter::ToUnit(View& view, bool beats) const {
  if (view.beats == beats) return;
  view.offset = beats ? tempoMap_.ToBeats(view.offset) : tempoMap_.ToSeconds(view.offset);
  view.beats = beats;
}

void Converter::Walk(const pugi::xml_node& element, int32_t track, View view,
                     MidiCollector* collector, int depth) {
  if (depth >= kMaxNesting) {
    Warn("Timeline nesting too deep (circular clip references?)");
    for (const pugi::xml_node& n : referencePath_) circularContent_.insert(n.hash_value());
    return;
  }
  if (pugi::xml_attribute unit = element.attribute("timeUnit"))
    ToUnit(view, !IsSecondsUnit(unit.value()));
  if (pugi::xml_attribute ref = element.attribute("track")) {
    const int32_t t = TrackFromId(ref.value());
    if (t == kNoTrack)
      Warn("Lanes refer to an unknown track");
    else
      track = t;
  }

  if (Named(element, "Lanes")) {
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
      if (IsTimelineElement(c)) Walk(c, track, view, collector, depth + 1);
  } else if (Named(element, "Clips")) {
    for (pugi::xml_node c = element.child("Clip"); c; c = c.next_sibling("Clip"))
      ProcessClip(c, track, view, depth + 1, std::nan(""));
  } else if (Named(element, "Notes") || Named(element, "Points")) {
    MidiLeaf(element, track, view, collector);
  } else if (Named(element, "Audio") || Named(element, "Video")) {
    ToUnit(view, false);
    AudioLeaf(element, track, view, 1,
              std::strcmp(element.attribute("algorithm").value(), "repitch") != 0);
  } else if (Named(element, "Warps")) {
    WarpsLeaf(element, track, view, collector, depth);
  } else if (Named(element, "Markers") || Named(element, "markers")) {
    MarkersLeaf(element, view);
  } else if (Named(element, "ClipSlot")) {
    Warn("Clip launcher slots inside the arrangement were skipped");
  }
}

void Converter::MidiLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                         MidiCollector* collector) {
  MidiCollector local;
  MidiCollector& events = collector ? *collector : local;
  if (Named(element, "Notes")) {
    CollectNotes(*this, element, view, events);
  } else {
    const pugi::xml_node target = element.child("Target");
    if (pugi::xml_attribute expression = target.attribute("expression"))
      ExpressionLeaf(*this, element, expression.value(),
                              IntegerOr(target, "channel", 0), IntegerOr(target, "controller", 0),
                              IntegerOr(target, "key", 0), view, events, 1);
    else
      ParameterAutomation(element, view);
  }
  if (!collector && !local.events.empty()) EmitMidi(track, view, local);
}

void Converter::EmitMidi(int32_t track, const View& view, const MidiCollector& events) {
  Item item;
  if (MakeMidiItem(tempoMap_, view, events, item)) AddItem(track, std::move(item));
}

void Converter::ProcessClip(const pugi::xml_node& clip, int32_t track, const View& parent,
                            int depth, double durationOverride) {
  const View& P = parent;
  const pugi::xml_attribute contentUnit = clip.attribute("contentTimeUnit");
  const pugi::xml_attribute fadeUnit = clip.attribute("fadeTimeUnit");
  const bool contentBeats = contentUnit ? !IsSecondsUnit(contentUnit.value()) : P.beats;
  const bool fadeBeats = fadeUnit ? !IsSecondsUnit(fadeUnit.value()) : P.beats;

  const double time = NumberOr(clip, "time", 0);
  const double playStart = NumberOr(clip, "playStart", 0);
  double playStop = 0, duration = 0, loopStart = 0, loopEnd = 0;
  const bool hasPlayStop = ReadNumber(clip, "playStop", playStop);
  bool hasDuration = ReadNumber(clip, "duration", duration);
  if (!std::isnan(durationOverride)) {
    hasDuration = true;
    duration = durationOverride;
  }
  const bool loops = ReadNumber(clip, "loopStart", loopStart) &&
                     ReadNumber(clip, "loopEnd", loopEnd) && loopEnd > loopStart + kEps &&
                     loopEnd > playStart;

  const double pos = P.offset + time;
  double contentPos = pos;
  if (contentBeats != P.beats)
    contentPos = contentBeats ? tempoMap_.ToBeats(pos) : tempoMap_.ToSeconds(pos);
  double startSec = Seconds(pos, P.beats);
  const double clipStartSec = startSec;
  double endSec = kInf;
  if (hasDuration)
    endSec = Seconds(pos + duration, P.beats);
  else if (hasPlayStop)
    endSec = Seconds(contentPos + playStop - playStart, contentBeats);

  // Fades. A fade of 0 stays exactly 0, and rounding never makes a converted
  // fade negative.
  double fadeIn = NumberOr(clip, "fadeInTime", 0);
  double fadeOut = NumberOr(clip, "fadeOutTime", 0);
  if (fadeIn < 0) {
    // A negative fade-in extends the clip to the left and fades over the extension.
    const double newStart =
        fadeBeats ? tempoMap_.ToSeconds(tempoMap_.ToBeats(startSec) + fadeIn) : startSec + fadeIn;
    fadeIn = std::max(startSec - newStart, 0.0);
    startSec = newStart;
  } else if (fadeIn > 0 && fadeBeats) {
    fadeIn = std::max(tempoMap_.ToSeconds(tempoMap_.ToBeats(startSec) + fadeIn) - startSec, 0.0);
  } else if (!(fadeIn > 0)) {
    fadeIn = 0;
  }
  if (std::isfinite(endSec) && fadeOut > 0) {
    if (fadeBeats)
      fadeOut = std::max(endSec - tempoMap_.ToSeconds(tempoMap_.ToBeats(endSec) - fadeOut), 0.0);
  } else {
    fadeOut = 0;
  }

  View C = P;
  C.beats = contentBeats;
  C.offset = contentPos;
  C.windowStart = std::max(startSec, P.windowStart);
  C.windowEnd = std::min(endSec, P.windowEnd);
  if (!(C.windowEnd - C.windowStart > kEps)) return;
  const bool startCut = startSec < P.windowStart - kEps;
  const bool endCut = endSec > P.windowEnd + kEps;
  C.fadeIn = startCut ? P.fadeIn : fadeIn;
  C.fadeOut = endCut ? P.fadeOut : fadeOut;
  C.fadeInShape = startCut ? 0 : clip.attribute("xFadeInShape").as_int(0);
  C.fadeOutShape = endCut ? 0 : clip.attribute("xFadeOutShape").as_int(0);
  C.fadeInCurvature = startCut ? 0 : NumberOr(clip, "xFadeInCurvature", 0);
  C.fadeOutCurvature = endCut ? 0 : NumberOr(clip, "xFadeOutCurvature", 0);
  C.muted = P.muted || !AttrBool(clip, "enable", true);
  if (pugi::xml_attribute name = clip.attribute("name")) C.name = name.value();
  C.gain = P.gain * NumberOr(clip, "xGain", 1);
  C.gainEnvelope = clip.child("xGainEnvelope");
  C.gainEnvelopeOrigin = C.gainEnvelope ? clipStartSec : 0;

  pugi::xml_node content = FirstTimelineChild(clip);
  const bool referenced = !content;
  if (referenced) {
    pugi::xml_attribute reference = clip.attribute("reference");
    if (!reference) return;
    auto found = idIndex_.find(reference.value());
    if (found == idIndex_.end()) {
      Warn("A linked clip refers to missing content");
      return;
    }
    content = found->second;
    if (circularContent_.count(content.hash_value()) &&
        std::find(referencePath_.begin(), referencePath_.end(), content) != referencePath_.end()) {
      Warn("Timeline nesting too deep (circular clip references?)");
      return;
    }
  }
  const ReferenceScope scope(referencePath_, content, referenced);

  MidiCollector local;
  if (loops) {
    double iterStart = contentPos, from = playStart;
    for (int pass = 0; pass < kMaxLoopPasses; ++pass) {
      if (--loopPassesLeft_ < 0) {
        Warn("Too many loop repetitions; the rest of the looped clips was left out");
        break;
      }
      const double h = Seconds(iterStart, contentBeats);
      const double g = Seconds(iterStart + loopEnd - from, contentBeats);
      const double ws = std::max(C.windowStart, h), we = std::min(C.windowEnd, g);
      if (we - ws > kEps) {
        View I = C;
        I.offset = iterStart - from;
        I.windowStart = ws;
        I.windowEnd = we;
        I.fadeIn = SameEdge(ws, C.windowStart) ? C.fadeIn : 0;
        I.fadeOut = SameEdge(we, C.windowEnd) ? C.fadeOut : 0;
        Walk(content, track, I, &local, depth + 1);
      }
      if (g >= C.windowEnd - kEps) break;
      if (!std::isfinite(C.windowEnd)) {
        Warn("A looped clip without length was played only once");
        break;
      }
      iterStart += loopEnd - from;
      from = loopStart;
    }
  } else {
    View I = C;
    I.offset = contentPos - playStart;
    if (hasPlayStop) {
      const double x = Seconds(contentPos + playStop - playStart, contentBeats);
      if (x < I.windowEnd) {
        I.windowEnd = x;
        I.fadeOut = 0;
      }
    }
    if (I.windowEnd - I.windowStart > kEps) Walk(content, track, I, &local, depth + 1);
  }
  if (!local.events.empty()) EmitMidi(track, C, local);
}

void Converter::MarkersLeaf(const pugi::xml_node& element, const View& view) {
  for (pugi::xml_node m = element.child("Marker"); m; m = m.next_sibling("Marker")) {
    double time = 0;
    if (!ReadNumber(m, "time", time)) continue;
    const double t = Seconds(view.offset + time, view.beats);
    if (t < view.windowStart - kEps || t > view.windowEnd + kEps) continue;
    double length = 0;
    Marker marker;
    // REAPER keeps markers before the project start (a count-in) where they are.
    marker.start = t;
    // A region has a duration, possibly 0.
    marker.region = ReadNumber(m, "xDuration", length) && length >= 0;
    marker.end = marker.region ? t + length : t;
    marker.name = m.attribute("name").value();
    marker.color = ReaperColor(m.attribute("color").value());
    markers_.push_back(std::move(marker));
  }
}

std::vector<std::pair<pugi::xml_node, int32_t>> Converter::SceneClips(
    const pugi::xml_node& content) const {
  std::vector<std::pair<pugi::xml_node, int32_t>> clips;
  std::vector<std::pair<pugi::xml_node, int32_t>> stack{{content, kNoTrack}};
  while (!stack.empty()) {
    auto [element, track] = stack.back();
    stack.pop_back();
    if (pugi::xml_attribute ref = element.attribute("track")) {
      const int32_t t = TrackFromId(ref.value());
      if (t != kNoTrack) track = t;
    }
    if (Named(element, "ClipSlot")) {
      if (pugi::xml_node clip = element.child("Clip")) clips.emplace_back(clip, track);
      continue;
    }
    for (pugi::xml_node c = element.last_child(); c; c = c.previous_sibling())
      if (IsTimelineElement(c)) stack.emplace_back(c, track);
  }
  return clips;
}

void Converter::ConvertScenes(const pugi::xml_node& scenes) {
  const int32_t itemsBefore = itemCount_;
  double pos = 0;  // beats
  int n = 0;
  for (pugi::xml_node scene = scenes.child("Scene"); scene; scene = scene.next_sibling("Scene")) {
    ++n;
    const pugi::xml_node content = FirstTimelineChild(scene);
    if (!content) continue;
    const auto clips = SceneClips(content);
    if (clips.empty()) continue;
    const bool beats = InheritedUnitIsBeats(content);

    double length = 0;
    for (const auto& entry : clips) {
      const pugi::xml_node& clip = entry.first;
      double clipLength = 0;
      bool lengthBeats = beats;
      if (!(ReadNumber(clip, "duration", clipLength) && clipLength > 0)) {
        clipLength = NumberOr(clip, "playStop", 0) - NumberOr(clip, "playStart", 0);
        if (pugi::xml_attribute unit = clip.attribute("contentTimeUnit"))
          lengthBeats = !IsSecondsUnit(unit.value());
      }
      if (!lengthBeats) clipLength = clipLength * tempoMap_.BpmAtBeat(pos) / 60;
      length = std::max(length, clipLength);
    }
    if (!(length > kEps)) continue;

    // The clips play in the scene's own unit, so their durations keep it.
    View view;
    view.beats = beats;
    view.offset = beats ? pos : tempoMap_.ToSeconds(pos);
    const double loopLength =
        beats ? length : tempoMap_.ToSeconds(pos + length) - tempoMap_.ToSeconds(pos);
    for (const auto& [clip, track] : clips) {
      const bool looped = clip.attribute("loopStart") && clip.attribute("loopEnd");
      ProcessClip(clip, track, view, 0, looped ? loopLength : std::nan(""));
    }
    Marker region;
    region.start = tempoMap_.ToSeconds(pos);
    region.end = tempoMap_.ToSeconds(pos + length);
    region.region = true;
    region.name = scene.attribute("name").value();
    if (region.name.empty()) region.name = "Scene " + std::to_string(n);
    region.color = ReaperColor(scene.attribute("color").value());
    markers_.push_back(std::move(region));
    pos += length;
  }
  if (itemCount_ > itemsBefore)
    Warn("The arrangement was empty, so clip launcher scenes were laid out one after another");
}

}  // namespace convert
}  // namespace velm
