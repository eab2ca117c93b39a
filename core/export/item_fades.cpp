#include "export/item_fades.h"

#include <algorithm>
#include <cmath>

#include "export/envelope_cut.h"
#include "export/fade_curves.h"

namespace velm {

namespace {

// Points over a part of a fade: enough for a curved fade to sound as it does.
constexpr int kFadeSteps = 16;

}  // namespace

bool ApplyItemFades(const ItemFades& f, double a, double b, double sampleRate, ClipOut& clip) {
  // Clip edges are whole samples: an edge within half a sample is the item's.
  const double tolerance = 0.5 / sampleRate + 1e-9;
  bool partIn = false;
  bool partOut = false;
  if (f.fadeIn > 1e-9) {
    if (std::fabs(a) <= tolerance && f.fadeIn <= b - a + tolerance) {
      clip.fadeIn = RoundToSamples(sampleRate * f.fadeIn);
      clip.fadeInShape = f.fadeInShape;
      clip.fadeInCurvature = f.fadeInCurvature;
    } else {
      partIn = f.fadeIn > a + tolerance;
    }
  }
  const double outStart = f.itemLength - f.fadeOut;
  if (f.fadeOut > 1e-9) {
    if (std::fabs(b - f.itemLength) <= tolerance && outStart >= a - tolerance) {
      clip.fadeOut = RoundToSamples(sampleRate * f.fadeOut);
      clip.fadeOutShape = f.fadeOutShape;
      clip.fadeOutCurvature = f.fadeOutCurvature;
    } else {
      partOut = outStart < b - tolerance;
    }
  }
  if (!partIn && !partOut) return false;

  auto gain = [&](double t) {
    double g = 1;
    if (partIn && t < f.fadeIn) g *= FadeInGain(f.fadeInShape, f.fadeInCurvature, t / f.fadeIn);
    if (partOut && t > outStart)
      g *= FadeOutGain(f.fadeOutShape, f.fadeOutCurvature, (t - outStart) / f.fadeOut);
    return g;
  };
  std::vector<double> times = {a, b};
  for (const EnvPoint& p : clip.volumeEnvelope) times.push_back(a + p.time);
  auto sample = [&](double from, double to) {
    for (int k = 0; k <= kFadeSteps; ++k) times.push_back(from + (to - from) * k / kFadeSteps);
  };
  if (partIn) sample(a, std::min(f.fadeIn, b));
  if (partOut) sample(std::max(outStart, a), b);
  std::sort(times.begin(), times.end());
  std::vector<EnvPoint> envelope;
  for (double t : times) {
    if (t < a - 1e-12 || t > b + 1e-12) continue;
    if (!envelope.empty() && t - a - envelope.back().time <= 1e-9) continue;
    const double base =
        clip.volumeEnvelope.empty() ? clip.volume : EnvelopeValueAt(clip.volumeEnvelope, t - a);
    envelope.push_back({t - a, base * gain(t)});
  }
  clip.volumeEnvelope = std::move(envelope);
  return true;
}

}  // namespace velm
