// What the imported project is set up with: its sample rate and the frame
// rate of its timecode, so that REAPER plays and counts the session the way
// the sending application did.
#include <cmath>
#include <map>

#include "aaf/model_ids.h"
#include "import/importer.h"

namespace velm {
namespace aafimport {
namespace {

// Edit rates of sound slots are often the picture's frame rate (Media
// Composer); only a whole number of hertz in the range of audio is a sample
// rate.
int AudioRate(AafRational rate) {
  if (rate.numerator <= 0 || rate.denominator <= 0 || rate.numerator % rate.denominator != 0)
    return 0;
  const int64_t hz = rate.numerator / rate.denominator;
  return hz >= 8000 && hz <= 768000 ? static_cast<int>(hz) : 0;
}

// The key with the largest weight; the first one seen on a tie.
int Heaviest(const std::vector<std::pair<int, double>>& weights) {
  std::map<int, double> sum;
  std::vector<int> order;
  for (const auto& w : weights) {
    if (!sum.count(w.first)) order.push_back(w.first);
    sum[w.first] += w.second;
  }
  int best = 0;
  for (int key : order)
    if (best == 0 || sum[key] > sum[best]) best = key;
  return best;
}

}  // namespace

void Importer::TakeTimecodeRate(Object slot, Object timecode) {
  const AafRational rate = SlotRate(slot);
  const double editRate = static_cast<double>(rate.numerator) / rate.denominator;
  const int64_t fps = reader.Int(timecode, aaf::Timecode::FPS, 0);
  // FPS is the nominal count (30 for 29.97); the slot's rate tells a
  // fractional rate from a whole one.
  if (fps > 0 && fps <= 1000) {
    const double ntsc = fps * 1000.0 / 1001.0;
    frameRate = std::fabs(editRate - ntsc) < 0.005 ? ntsc : static_cast<double>(fps);
  } else {
    frameRate = editRate;
  }
  dropFrame = reader.Int(timecode, aaf::Timecode::Drop, 0) != 0;
}

void Importer::ChooseSampleRate(Object comp) {
  std::vector<std::pair<int, double>> slotRates;
  for (Object slot : reader.Refs(comp, aaf::Mob::Slots)) {
    if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass) || KindOf(slot) != SlotKind::kSound)
      continue;
    const int hz = AudioRate(SlotRate(slot));
    if (hz > 0) slotRates.emplace_back(hz, 1.0);
  }
  sampleRate = Heaviest(slotRates);
  if (sampleRate > 0) return;
  // Otherwise the rate of the media most of the timeline plays.
  std::vector<std::pair<int, double>> mediaRates;
  for (const Track& track : tracks)
    for (const Clip& clip : track.clips) {
      if (clip.sources.empty()) continue;
      const Essence& e = *essences[static_cast<size_t>(clip.sources.front().essence)];
      const long hz = std::lround(e.sampleRate);
      if (hz >= 1 && hz <= 768000) mediaRates.emplace_back(static_cast<int>(hz), clip.length);
    }
  sampleRate = Heaviest(mediaRates);
}

}  // namespace aafimport
}  // namespace velm
