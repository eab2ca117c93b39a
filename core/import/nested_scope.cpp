// Nested scopes: Media Composer writes a video track with layers (titles,
// colour corrections, keys over the picture) as one nested scope whose last
// slot is what the track shows; where that slot only passes the picture below
// through, it holds a scope reference to a lower slot. Walking the last slot
// and playing each reference as the part of the slot it names gives the cut
// as it plays.
#include "aaf/model_ids.h"
#include "import/clip_trim.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {

void Importer::WalkNestedScope(Object scope, double start, AafRational rate, TrackMix* trackMix,
                               std::vector<Clip>& out, int depth) {
  std::vector<Object> slots = reader.Refs(scope, aaf::NestedScope::Slots);
  if (slots.empty()) return;
  Scope frame;
  frame.slots = std::move(slots);
  frame.current = frame.slots.size() - 1;
  frame.start = start;
  frame.rate = rate;
  scopes.push_back(std::move(frame));
  Walk(scopes.back().slots.back(), start, rate, trackMix, out, depth + 1);
  scopes.pop_back();
}

size_t Importer::ScopeFrameFor(uint64_t outward) const {
  // Media Composer counts the effect a reference sits in as a scope of its
  // own; a reference that counted only nested scopes lands on the effect,
  // and is then counted again over nested scopes alone.
  if (outward < scopes.size() && !scopes[scopes.size() - 1 - outward].slots.empty())
    return scopes.size() - 1 - outward;
  for (size_t i = scopes.size(); i-- > 0;) {
    if (scopes[i].slots.empty()) continue;
    if (outward == 0) return i;
    --outward;
  }
  return scopes.size();
}

void Importer::WalkScopeReference(Object reference, double start, AafRational rate,
                                  std::vector<Clip>& out, int depth) {
  const double length = UnitsToSeconds(reader.Int(reference, aaf::Component::Length, 0), rate);
  const size_t at = ScopeFrameFor(reader.UInt(reference, aaf::ScopeReference::RelativeScope, 0));
  const uint64_t back = reader.UInt(reference, aaf::ScopeReference::RelativeSlot, 0);
  if (at >= scopes.size() || back == 0) {
    Warn("Some scope references name no slot of their nested scope and were skipped");
    return;
  }
  // Over the lowest layer (a title on black): nothing below to play.
  if (back > scopes[at].current) return;
  // The named slot is walked as its scope sees it: the scopes inside are set
  // aside meanwhile, and references in that slot count from it.
  std::vector<Scope> inner(scopes.begin() + static_cast<long>(at) + 1, scopes.end());
  scopes.resize(at + 1);
  const size_t holder = scopes.back().current;
  const size_t named = holder - back;
  if (!scopes.back().walked.count(named)) {
    std::vector<Clip> clips;
    scopes.back().current = named;
    Walk(scopes.back().slots[named], scopes.back().start, scopes.back().rate, nullptr, clips,
         depth + 1);
    scopes.back().current = holder;
    scopes.back().walked[named] = std::move(clips);
  }
  std::vector<Clip> part = scopes.back().walked[named];
  scopes.insert(scopes.end(), inner.begin(), inner.end());
  TrimClips(part, start, start + length);
  for (Clip& clip : part) out.push_back(std::move(clip));
}

Importer::EffectScope::EffectScope(Importer& importer) : importer_(importer) {
  pushed_ = !importer_.scopes.empty();
  if (pushed_) importer_.scopes.emplace_back();
}

Importer::EffectScope::~EffectScope() {
  if (pushed_) importer_.scopes.pop_back();
}

}  // namespace aafimport
}  // namespace velm
