// Cutting an envelope to a stretch of time: the points inside it, with the
// values the envelope has at both edges, so a cut item or a range export
// keeps the level it had there.
#pragma once

#include <vector>

#include "export/export_records.h"

namespace velm {

// The envelope's value at time t, linear between points and held before the
// first and after the last. points is sorted by time and not empty.
double EnvelopeValueAt(const std::vector<EnvPoint>& points, double t);

// The envelope over [from, to] with times measured from `from`: a point at 0
// and at to - from with the values there, and every point strictly between.
std::vector<EnvPoint> CutEnvelope(const std::vector<EnvPoint>& points, double from, double to);

}  // namespace velm
