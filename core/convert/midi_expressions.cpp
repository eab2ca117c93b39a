// A Points lane aimed at a MIDI expression (controller, pitch bend, pressure,
// program change) becomes channel messages. Ramps are sampled every 1/32 beat
// and a value equal to the one sent before is not repeated.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/midi.h"
#include "convert/xml_values.h"

namespace velm {
namespace convert {

namespace {

constexpr double kEps = 1e-9;
constexpr double kSampleStep = 1.0 / 32;  // beats
// Sample indices stay far below the point where adding one step to a beat
// stops changing it.
constexpr int64_t kMaxSample = int64_t(1) << 52;

struct ExpressionKind {
  const char* expression;
  uint8_t status;
  int largest;
};

constexpr ExpressionKind kExpressionKinds[] = {
    {"channelController", 0xB0, 127}, {"pitchBend", 0xE0, 16383},
    {"channelPressure", 0xD0, 127},   {"polyPressure", 0xA0, 127},
    {"programChange", 0xC0, 127},
};

struct LanePoint {
  double beat = 0;
  double seconds = 0;
  double value = 0;
  bool linear = false;
};

// Turns lane values into MIDI messages and adds them to the collector.
class LaneSender {
 public:
  LaneSender(const ExpressionKind& kind, int channel, int controller, int key, bool percent,
             bool bipolar, bool raw, const View& view, int32_t order, MidiCollector& out)
      : kind_(kind), channel_(channel), controller_(controller), key_(key), percent_(percent),
        bipolar_(bipolar), raw_(raw), view_(view), order_(order), out_(out) {}

  bool BeforeWindow(double seconds) const { return seconds < view_.windowStart - kEps; }
  bool AfterWindow(double seconds) const { return seconds >= view_.windowEnd - kEps; }

  // The message value of a lane value, within 0..largest.
  int Scale(double v) const {
    if (percent_) v /= 100;
    if (bipolar_) v = (v + 1) * 0.5;
    const double x = raw_ ? v : v * kind_.largest;
    // Clamped before rounding so absurd values cannot overflow the rounding.
    return static_cast<int>(std::lround(std::clamp(x, 0.0, double(kind_.largest))));
  }

  int last() const { return last_; }

  void Send(double v, double beat, double seconds) {
    if (BeforeWindow(seconds) || AfterWindow(seconds)) return;
    const int n = Scale(v);
    if (n == last_) return;
    last_ = n;
    uint8_t data1 = 0, data2 = 0;
    switch (kind_.status) {
      case 0xA0:
        data1 = static_cast<uint8_t>(key_);
        data2 = static_cast<uint8_t>(n);
        break;
      case 0xB0:
        data1 = static_cast<uint8_t>(controller_);
        data2 = static_cast<uint8_t>(n);
        break;
      case 0xE0:
        data1 = static_cast<uint8_t>(n & 0x7F);
        data2 = static_cast<uint8_t>(n >> 7);
        break;
      default:  // program change, channel pressure
        data1 = static_cast<uint8_t>(n);
        break;
    }
    out_.Add(beat, seconds, order_, static_cast<uint8_t>(kind_.status + channel_), data1, data2);
  }

 private:
  const ExpressionKind& kind_;
  int channel_, controller_, key_;
  bool percent_, bipolar_, raw_;
  const View& view_;
  int32_t order_;
  MidiCollector& out_;
  int last_ = -1;
};

double Interpolate(const LanePoint& a, const LanePoint& b, double beat) {
  if (!(b.beat > a.beat)) return a.value;
  return a.value + (b.value - a.value) * (beat - a.beat) / (b.beat - a.beat);
}

// The smallest index above k where the monotone predicate holds, or kMaxSample.
template <typename Predicate>
int64_t FirstAfter(int64_t k, const Predicate& holds) {
  int64_t step = 1;
  int64_t lo = k;  // holds() is false at lo (or lo is the start)
  int64_t hi = k + 1;
  while (hi < kMaxSample && !holds(hi)) {
    lo = hi;
    step *= 2;
    hi = std::min(k + step, kMaxSample);
  }
  if (hi >= kMaxSample) return kMaxSample;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (holds(mid))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// Samples the ramp from a to b every 1/32 beat. Every step of the ramp is
// monotone in the beat, so the messages it sends change value in one direction
// only: the samples between two changes are skipped by a search instead of
// being visited one by one, which keeps very long ramps cheap and gives the
// same messages as visiting every sample.
void SampleRamp(const TempoMap& tempo, const LanePoint& a, const LanePoint& b,
                LaneSender& sender) {
  const auto beatAt = [&](int64_t k) { return a.beat + double(k) * kSampleStep; };
  const auto pastRamp = [&](int64_t k) {
    const double beat = beatAt(k);
    return k >= kMaxSample || !(beat < b.beat - kEps) ||
           sender.AfterWindow(tempo.ToSeconds(beat));
  };
  int64_t k = 1;
  if (sender.BeforeWindow(tempo.ToSeconds(beatAt(k))))
    k = FirstAfter(k, [&](int64_t i) {
      return pastRamp(i) || !sender.BeforeWindow(tempo.ToSeconds(beatAt(i)));
    });
  while (!pastRamp(k)) {
    const double beat = beatAt(k);
    sender.Send(Interpolate(a, b, beat), beat, tempo.ToSeconds(beat));
    const int sent = sender.last();
    k = FirstAfter(k, [&](int64_t i) {
      return pastRamp(i) || sender.Scale(Interpolate(a, b, beatAt(i))) != sent;
    });
  }
}

}  // namespace

void ExpressionLeaf(MidiContext& context, const pugi::xml_node& points,
                    const std::string& expression, int channel, int controller, int key,
                    const View& view, MidiCollector& out, int order) {
  const TempoMap& tempo = context.Tempo();
  channel = std::clamp(channel, 0, 15);
  const ExpressionKind* kind = nullptr;
  for (const ExpressionKind& k : kExpressionKinds)
    if (expression == k.expression) kind = &k;
  if (!kind) {
    context.Warn("Note expression automation (" + expression + ") is not converted");
    return;
  }
  if (controller < 0 || controller > 127 || key < 0 || key > 127) return;

  std::vector<LanePoint> lane;
  double smallest = 0, largest = 0;
  for (pugi::xml_node p = points.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element) continue;
    LanePoint point;
    double time = 0;
    if (!ReadNumber(p, "time", time) || !std::isfinite(time)) continue;
    if (std::strcmp(p.name(), "BoolPoint") == 0)
      point.value = AttrBool(p, "value", false) ? 1 : 0;
    else if (!ReadNumber(p, "value", point.value) || !std::isfinite(point.value))
      continue;
    point.linear = std::strcmp(p.name(), "RealPoint") == 0 &&
                   std::strcmp(p.attribute("interpolation").value(), "hold") != 0;
    const double x = view.offset + time;
    point.beat = view.beats ? x : tempo.ToBeats(x);
    point.seconds = view.beats ? tempo.ToSeconds(x) : x;
    smallest = std::min(smallest, point.value);
    largest = std::max(largest, point.value);
    lane.push_back(point);
  }
  std::stable_sort(lane.begin(), lane.end(),
                   [](const LanePoint& a, const LanePoint& b) { return a.beat < b.beat; });
  if (lane.empty()) return;

  const bool percent = std::strcmp(points.attribute("unit").value(), "percent") == 0;
  const bool bipolar = kind->status == 0xE0 && smallest < -kEps;
  const bool raw = !bipolar && largest > 1.000000001 && !percent;
  LaneSender sender(*kind, channel, controller, key, percent, bipolar, raw, view, order, out);

  // A lane that began before the window opens with the value it has there.
  if (std::isfinite(view.windowStart) && lane.front().seconds < view.windowStart - kEps) {
    const double b = tempo.ToBeats(view.windowStart);
    double value = lane.back().value;
    for (size_t k = 1; k < lane.size(); ++k) {
      if (lane[k].beat > b) {
        const LanePoint& before = lane[k - 1];
        value = before.linear && before.beat < lane[k].beat ? Interpolate(before, lane[k], b)
                                                            : before.value;
        break;
      }
    }
    sender.Send(value, b, view.windowStart);
  }

  for (size_t j = 0; j < lane.size(); ++j) {
    sender.Send(lane[j].value, lane[j].beat, lane[j].seconds);
    if (kind->status != 0xC0 && lane[j].linear && j + 1 < lane.size())
      SampleRamp(tempo, lane[j], lane[j + 1], sender);
  }
}

}  // namespace convert
}  // namespace velm
