#include "export/envelope_cut.h"

namespace velm {

double EnvelopeValueAt(const std::vector<EnvPoint>& points, double t) {
  if (t <= points.front().time || points.size() == 1) return points.front().value;
  if (t >= points.back().time) return points.back().value;
  size_t i = 1;
  while (i < points.size() && points[i].time < t) ++i;
  const EnvPoint& a = points[i - 1];
  const EnvPoint& b = points[i];
  if (b.time - a.time <= 1e-9) return b.value;
  return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
}

std::vector<EnvPoint> CutEnvelope(const std::vector<EnvPoint>& points, double from, double to) {
  std::vector<EnvPoint> cut;
  cut.push_back({0, EnvelopeValueAt(points, from)});
  for (const EnvPoint& p : points)
    if (p.time > from + 1e-9 && p.time < to - 1e-9) cut.push_back({p.time - from, p.value});
  cut.push_back({to - from, EnvelopeValueAt(points, to)});
  return cut;
}

}  // namespace velm
