// Volume and pan values of a project XML document in REAPER's units.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace velm {
namespace convert {

// The gain factor of a Volume parameter. unit, when not empty, replaces the
// element's own unit (automation lanes carry their own).
double VolumeValue(const pugi::xml_node& element, double value, const std::string& unit);

// The pan of a Pan parameter, -1 (left) .. 1 (right).
double PanValue(const pugi::xml_node& element, double value, const std::string& unit);

}  // namespace convert
}  // namespace velm
