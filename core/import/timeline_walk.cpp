// Timeline walk: turns a segment tree into clips on a seconds timeline,
// with fades from transitions, gains, pans and speed changes.
#include <algorithm>
#include <cmath>

#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "import/clip_trim.h"
#include "import/importer.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

constexpr double kEpsilon = 1e-6;

bool IsZero(const MobId& id) {
  return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

Importer::TransitionFades Importer::WalkTransitionShape(Object transition) const {
  TransitionFades fades;
  Object group = reader.Ref(transition, aaf::Transition::OperationGroup);
  bool decided = false;
  for (Object tagged : TaggedValues(group, "ComponentAttributeList")) {
    const std::string name = reader.String(tagged, aaf::TaggedValue::Name);
    double value = 0;
    std::string text;
    if (!decided && name == "_ATN_AUDIO_DISSOLVE_CURVETYPE" &&
        reader.IndirectNumber(tagged, aaf::TaggedValue::Value, value)) {
      fades.curve = value == 1.0 ? FadeCurve::kCurved : FadeCurve::kLinear;
      decided = true;
    } else if (name == kTagReaperFadeIn &&
               reader.IndirectString(tagged, aaf::TaggedValue::Value, text)) {
      fades.hasIn = ParseReaperFade(text, fades.in);
    } else if (name == kTagReaperFadeOut &&
               reader.IndirectString(tagged, aaf::TaggedValue::Value, text)) {
      fades.hasOut = ParseReaperFade(text, fades.out);
    }
  }
  if (decided) return fades;
  for (Object param : reader.Refs(group, aaf::OperationGroup::Parameters)) {
    if (!reader.IsA(param, aaf::VaryingValue::kClass)) continue;
    Auid interp{};
    if (!reader.WeakRefKey(param, aaf::VaryingValue::Interpolation, interp)) continue;
    const std::string name = ToLower(reader.DefinitionName(interp));
    if (interp == aaf::kInterpLog || interp == aaf::kInterpPower || Contains(name, "log") ||
        Contains(name, "power")) {
      fades.curve = FadeCurve::kCurved;
      break;
    }
  }
  return fades;
}

void Importer::WalkSequence(Object segment, double start, AafRational rate,
                            std::vector<Clip>& out, int depth) {
  int64_t pos = 0;
  std::vector<size_t> lastAdded;
  bool previousWasTransition = false;
  double transitionLength = 0;
  TransitionFades transition;
  for (Object component : reader.Refs(segment, aaf::Sequence::Components)) {
    const int64_t len = reader.Int(component, aaf::Component::Length, 0);
    if (reader.IsA(component, aaf::Transition::kClass)) {
      const double transStart = UnitsToSeconds(pos, rate);
      transitionLength = UnitsToSeconds(len, rate);
      transition = WalkTransitionShape(component);
      pos = AddUnits(pos, len == INT64_MIN ? INT64_MAX : -len);
      for (size_t index : lastAdded) {
        Clip& clip = out[index];
        if (std::fabs(clip.position + clip.length - (start + transStart)) <= kEpsilon) {
          clip.fadeOut = transitionLength;
          clip.fadeOutCurve = transition.curve;
          if (transition.hasOut) {
            // The whole fade, also where the transition had to be shorter.
            clip.fadeOut = UnitsToSeconds(transition.out.length, rate);
            clip.fadeOutShape = transition.out.shape;
            clip.fadeOutCurvature = transition.out.curvature;
          }
        }
      }
      previousWasTransition = true;
      continue;
    }
    const double compStart = start + UnitsToSeconds(pos, rate);
    const size_t before = out.size();
    Walk(component, compStart, rate, nullptr, out, depth + 1);
    lastAdded.clear();
    for (size_t i = before; i < out.size(); ++i) {
      if (previousWasTransition && std::fabs(out[i].position - compStart) <= kEpsilon) {
        out[i].fadeIn = transitionLength;
        out[i].fadeInCurve = transition.curve;
        if (transition.hasIn) {
          out[i].fadeIn = UnitsToSeconds(transition.in.length, rate);
          out[i].fadeInShape = transition.in.shape;
          out[i].fadeInCurvature = transition.in.curvature;
        }
      }
      lastAdded.push_back(i);
    }
    pos = AddUnits(pos, len);
    previousWasTransition = false;
  }
}

void Importer::WalkSourceClip(Object sourceClip, double start, AafRational rate,
                              std::vector<Clip>& out, int depth) {
  if (rate.numerator == 0) return;
  const double length = UnitsToSeconds(reader.Int(sourceClip, aaf::Component::Length, 0), rate);
  if (length <= kEpsilon) return;
  const MobId sourceId = reader.MobIdValue(sourceClip, aaf::SourceReference::SourceID);
  const uint32_t slotId =
      static_cast<uint32_t>(reader.UInt(sourceClip, aaf::SourceReference::SourceMobSlotID, 0));
  const double startSec =
      UnitsToSeconds(reader.Int(sourceClip, aaf::SourceClip::StartTime, 0), rate);
  const auto found = mobsById.find(sourceId);
  if (found == mobsById.end()) {
    if (!IsZero(sourceId)) {
      Warn("Some clips refer to media that is not in the AAF file and were skipped");
    }
    return;
  }
  Object mob = reader.Load(found->second);
  if (reader.IsA(mob, aaf::CompositionMob::kClass)) {
    Object slot = FindSlot(mob, slotId);
    if (!slot) return;
    if (activeCompositions.count(mob)) {
      Warn("Composition nesting too deep (circular references?)");
      return;
    }
    std::vector<Clip> inner;
    activeCompositions.insert(mob);
    // Scopes end at the mob: references inside it cannot name slots outside.
    std::vector<Scope> outer;
    outer.swap(scopes);
    Walk(reader.Ref(slot, aaf::MobSlot::Segment), 0.0, SlotRate(slot), nullptr, inner, depth + 1);
    scopes.swap(outer);
    activeCompositions.erase(mob);
    TrimClips(inner, startSec, startSec + length);
    const std::string name = reader.String(mob, aaf::Mob::Name);
    const Auid usage = reader.AuidValue(mob, aaf::Mob::UsageCode);
    const bool subClip =
        usage == aaf::UsageType::Usage_SubClip || usage == aaf::UsageType::Usage_AdjustedClip;
    for (Clip& clip : inner) {
      if (!TakeWalkStep()) break;
      clip.position += start - startSec;
      if (!name.empty()) clip.name = name;
      if (subClip) {
        clip.gain = 1.0;
        clip.gainEnvelope.clear();
      }
      out.push_back(std::move(clip));
    }
    return;
  }
  Resolved resolved;
  if (!Resolve(mob, slotId, startSec, resolved, depth + 1) || resolved.sources.empty()) {
    Warn("Some clips have no audio file (only tape or import sources) and were skipped");
    return;
  }
  Clip clip;
  clip.position = start;
  clip.length = length;
  clip.sourceOffset = resolved.offset;
  clip.sources = resolved.sources;
  clip.name = resolved.name;
  clip.sourceName = resolved.name;
  clip.mediaLength = resolved.mediaLength;
  out.push_back(std::move(clip));
}

void Importer::WalkOperationGroup(Object group, double start, AafRational rate,
                                  TrackMix* trackMix, std::vector<Clip>& out, int depth) {
  const EffectScope effect(*this);
  const std::vector<Object> inputs = reader.Refs(group, aaf::OperationGroup::InputSegments);
  Auid operation{};
  reader.WeakRefKey(group, aaf::OperationGroup::Operation, operation);
  const std::string opName = reader.DefinitionName(operation);
  const double opLen = UnitsToSeconds(reader.Int(group, aaf::Component::Length, 0), rate);
  std::vector<Object> gainParams;
  Object panParam = nullptr;
  Object speedParam = nullptr;
  for (Object param : reader.Refs(group, aaf::OperationGroup::Parameters)) {
    const Auid def = reader.AuidValue(param, aaf::Parameter::Definition);
    if (def == aaf::kParamAmplitude || reader.DefinitionName(def) == "AvidControlClipRatio") {
      gainParams.push_back(param);
    }
    if (def == aaf::kParamPan) panParam = param;
    if (def == aaf::kParamSpeedRatio) speedParam = param;
  }
  if (inputs.empty()) return;

  if (operation == aaf::kOpAudioChannelCombiner || opName == "Audio Channel Combiner") {
    std::vector<Clip> result;
    Walk(inputs.front(), start, rate, nullptr, result, depth + 1);
    for (size_t i = 1; i < inputs.size(); ++i) {
      std::vector<Clip> channel;
      Walk(inputs[i], start, rate, nullptr, channel, depth + 1);
      if (channel.size() != result.size()) {
        Warn("A multichannel clip has channels with different edits; only its first "
             "channel was imported");
        continue;
      }
      for (size_t j = 0; j < result.size(); ++j) {
        result[j].sources.insert(result[j].sources.end(), channel[j].sources.begin(),
                                 channel[j].sources.end());
      }
    }
    if (result.size() == 1 && std::fabs(result[0].position - start) <= kEpsilon &&
        opLen > kEpsilon) {
      result[0].length = opLen;
    }
    for (Clip& clip : result) out.push_back(std::move(clip));
    return;
  }

  if (speedParam || opName == "Audio Warp" || opName == "Motion Control") {
    Object input = inputs.front();
    int mixNum = 0;
    int mixDen = 0;
    for (Object tagged : TaggedValues(input, "ComponentAttributeList")) {
      double value = 0;
      if (!reader.IndirectNumber(tagged, aaf::TaggedValue::Value, value)) continue;
      const std::string name = reader.String(tagged, aaf::TaggedValue::Name);
      // Out-of-range values cannot be a rate; they count as absent.
      const int truncated = std::fabs(value) < 2147483647.0 ? static_cast<int>(value) : 0;
      if (name == "_MIXMATCH_RATE_NUM") mixNum = truncated;
      if (name == "_MIXMATCH_RATE_DENOM") mixDen = truncated;
    }
    const bool mixRates = mixNum >= 1 && mixDen >= 1;
    const AafRational innerRate = mixRates ? AafRational{mixNum, mixDen} : rate;
    const double inLen = UnitsToSeconds(reader.Int(input, aaf::Component::Length, 0), innerRate);
    double ratio = inLen > kEpsilon && opLen > kEpsilon ? inLen / opLen : 1.0;
    if (mixRates && std::fabs(ratio - 1.0) < 0.01) ratio = 1.0;
    std::vector<Clip> inner;
    Walk(input, 0.0, innerRate, nullptr, inner, depth + 1);
    for (Clip& clip : inner) {
      clip.position = clip.position / ratio + start;
      clip.length /= ratio;
      clip.rate *= ratio;
      clip.fadeIn /= ratio;
      clip.fadeOut /= ratio;
      for (EnvPt& point : clip.gainEnvelope) point.time /= ratio;
    }
    TrimClips(inner, start, start + opLen);
    for (Clip& clip : inner) out.push_back(std::move(clip));
    return;
  }

  const size_t before = out.size();
  Walk(inputs.front(), start, rate, trackMix, out, depth + 1);
  if (gainParams.empty() && !panParam && !Contains(opName, "Dissolve")) {
    Warn("Effect not converted: " + (opName.empty() ? AuidToString(operation) : opName));
  }
  const bool toTrack = trackMix != nullptr;
  for (Object param : gainParams) {
    std::vector<EnvPt> points;
    double factor = 1.0;
    if (!ParamPoints(param, start, opLen, points, factor)) continue;
    if (toTrack) {
      if (points.empty()) {
        trackMix->volume *= factor;
      } else {
        trackMix->volumeEnvelope.insert(trackMix->volumeEnvelope.end(),
                                            points.begin(), points.end());
      }
      continue;
    }
    for (size_t i = before; i < out.size(); ++i) {
      Clip& clip = out[i];
      if (points.empty()) {
        clip.gain *= factor;
      } else if (clip.gainEnvelope.empty()) {
        clip.gainEnvelope = points;
        for (EnvPt& point : clip.gainEnvelope) point.time -= clip.position;
      } else {
        Warn("Nested clip gain automation was not converted");
      }
    }
  }
  if (panParam) {
    std::vector<EnvPt> points;
    double panValue = 0.5;
    if (ParamPoints(panParam, start, opLen, points, panValue)) {
      if (!toTrack) {
        if (!points.empty() || std::fabs(panValue - 0.5) > kEpsilon) {
          Warn("Clip pan is not converted (REAPER items have no pan automation)");
        }
      } else if (points.empty()) {
        trackMix->pan = panValue;
      } else {
        trackMix->panEnvelope.insert(trackMix->panEnvelope.end(), points.begin(),
                                         points.end());
      }
    }
  }
}

void Importer::Walk(Object segment, double start, AafRational rate, TrackMix* trackMix,
                    std::vector<Clip>& out, int depth) {
  if (!segment || !TakeWalkStep()) return;
  if (depth > 100) {
    Warn("Composition nesting too deep (circular references?)");
    return;
  }
  if (reader.IsA(segment, aaf::Sequence::kClass)) {
    WalkSequence(segment, start, rate, out, depth);
  } else if (reader.IsA(segment, aaf::SourceClip::kClass)) {
    WalkSourceClip(segment, start, rate, out, depth);
  } else if (reader.IsA(segment, aaf::OperationGroup::kClass)) {
    WalkOperationGroup(segment, start, rate, trackMix, out, depth);
  } else if (reader.IsA(segment, aaf::Selector::kClass)) {
    Object selected = reader.Ref(segment, aaf::Selector::Selected);
    const std::vector<Object> alternates = reader.Refs(segment, aaf::Selector::Alternates);
    if ((!selected || reader.IsA(selected, aaf::Filler::kClass)) && !alternates.empty()) {
      const size_t before = out.size();
      Walk(alternates.front(), start, rate, nullptr, out, depth + 1);
      for (size_t i = before; i < out.size(); ++i) out[i].muted = true;
    } else {
      Walk(selected, start, rate, trackMix, out, depth + 1);
    }
  } else if (reader.IsA(segment, aaf::EssenceGroup::kClass)) {
    const std::vector<Object> choices = reader.Refs(segment, aaf::EssenceGroup::Choices);
    if (!choices.empty()) Walk(choices.front(), start, rate, trackMix, out, depth + 1);
  } else if (reader.IsA(segment, aaf::NestedScope::kClass)) {
    WalkNestedScope(segment, start, rate, trackMix, out, depth);
  } else if (reader.IsA(segment, aaf::ScopeReference::kClass)) {
    WalkScopeReference(segment, start, rate, out, depth);
  }
}

bool Importer::ParamPoints(Object param, double start, double length,
                           std::vector<EnvPt>& points, double& value) const {
  points.clear();
  if (reader.IsA(param, aaf::ConstantValue::kClass)) {
    return reader.IndirectNumber(param, aaf::ConstantValue::Value, value);
  }
  if (!reader.IsA(param, aaf::VaryingValue::kClass)) return false;
  Auid interp{};
  const bool hold = reader.WeakRefKey(param, aaf::VaryingValue::Interpolation, interp) &&
                    interp == aaf::kInterpConstant;
  for (Object point : reader.Refs(param, aaf::VaryingValue::PointList)) {
    double pointValue = 0;
    if (!reader.IndirectNumber(point, aaf::ControlPoint::Value, pointValue)) continue;
    const AafRational time = reader.Rational(point, aaf::ControlPoint::Time);
    const double t = time.denominator == 0
                         ? 0.0
                         : static_cast<double>(time.numerator) / time.denominator;
    points.push_back(EnvPt{t * length + start, pointValue, hold});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const EnvPt& a, const EnvPt& b) { return a.time < b.time; });
  if (points.empty()) return false;
  value = points.front().value;
  if (std::all_of(points.begin(), points.end(),
                  [&](const EnvPt& p) { return p.value == value; })) {
    points.clear();
  }
  return true;
}

}  // namespace aafimport
}  // namespace velm
