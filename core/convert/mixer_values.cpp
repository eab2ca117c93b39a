#include "convert/mixer_values.h"

#include <algorithm>
#include <cmath>

#include "convert/xml_values.h"

namespace velm {
namespace convert {

namespace {

std::string EffectiveUnit(const pugi::xml_node& element, const std::string& unit) {
  return unit.empty() ? std::string(element.attribute("unit").value()) : unit;
}

}  // namespace

double VolumeValue(const pugi::xml_node& element, double value, const std::string& unit) {
  const std::string effective = EffectiveUnit(element, unit);
  if (effective == "decibel") return std::pow(10.0, value / 20);
  if (effective == "normalized") {
    const std::string own = element.attribute("unit").value();
    if (own == "linear") {
      const double lo = NumberOr(element, "min", 0), hi = NumberOr(element, "max", 2);
      return lo + (hi - lo) * value;
    }
    if (own == "decibel") {
      const double lo = NumberOr(element, "min", 0), hi = NumberOr(element, "max", 6);
      return std::pow(10.0, (lo + (hi - lo) * value) / 20);
    }
  }
  return std::max(value, 0.0);
}

double PanValue(const pugi::xml_node& element, double value, const std::string& unit) {
  const std::string effective = EffectiveUnit(element, unit);
  double pan = value;
  if (effective == "normalized") {
    pan = 2 * value - 1;
  } else if (effective == "percent") {
    pan = value / 100;
  } else {
    double lo = 0, hi = 0;
    if (ReadNumber(element, "min", lo) && ReadNumber(element, "max", hi) && hi > lo)
      pan = (value - lo) / (hi - lo) * 2 - 1;
  }
  return std::clamp(pan, -1.0, 1.0);
}

}  // namespace convert
}  // namespace velm
