#include "export/fade_curves.h"

#include <algorithm>
#include <cmath>

#include "aaf/definitions.h"

namespace velm {

namespace {

// M_PI is POSIX, not C++: <cmath> lacks it with mingw-w64 in strict C++17.
constexpr double kPi = 3.14159265358979323846;

double Shape(int shape, double x) {
  const double r = 1 - x;
  switch (shape) {
    case 1: return 1 - r * r;
    case 2: return x * x;
    case 3: return 1 - r * r * r * r;
    case 4: return x * x * x * x;
    case 5: return (1 - std::cos(kPi * x)) * 0.5;
    case 6: return x < 0.5 ? 8 * x * x * x * x : 1 - 8 * r * r * r * r;
    default: return x;
  }
}

}  // namespace

double FadeInGain(int shape, double curvature, double x) {
  x = std::min(std::max(x, 0.0), 1.0);
  const double c = std::isfinite(curvature) ? std::min(std::max(curvature, -1.0), 1.0) : 0.0;
  const double base = Shape(shape, x);
  // The curvature blends the shape with the steepest slow start (c > 0) or
  // fast start (c < 0).
  if (c > 0) return (1 - c) * base + c * Shape(4, x);
  if (c < 0) return (1 + c) * base - c * Shape(3, x);
  return base;
}

double FadeOutGain(int shape, double curvature, double x) {
  return FadeInGain(shape, -curvature, 1 - x);
}

Auid FadeInterpolation(int shape, double curvature, bool fadeOut) {
  // Readers draw a fade-out as the fade-in of the same interpolation played
  // backwards: classify the fade-in that mirrors it.
  const double middle = FadeInGain(shape, fadeOut ? -curvature : curvature, 0.5);
  if (middle > 0.55) return aaf::kInterpPower;
  if (middle < 0.45) return aaf::kInterpLog;
  return aaf::kInterpLinear;
}

}  // namespace velm
