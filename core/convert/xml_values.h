// Reading attribute values of a project XML document. An absent attribute, or
// one that cannot be read as its type, gives the default.
#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace velm {
namespace convert {

// A C-locale number; false when absent or unreadable (out stays unchanged).
bool ReadNumber(const pugi::xml_node& node, const char* name, double& out);
double NumberOr(const pugi::xml_node& node, const char* name, double defaultValue);

// A number truncated toward zero; false when absent, unreadable or beyond the
// 32-bit range.
bool ReadInteger(const pugi::xml_node& node, const char* name, int32_t& out);
int32_t IntegerOr(const pugi::xml_node& node, const char* name, int32_t defaultValue);

// "true" or "1" in any letter case is true, any other present value false.
bool AttrBool(const pugi::xml_node& node, const char* name, bool defaultValue);

// RGB in REAPER's layout with the "colour set" flag; 0 when the text is no colour.
uint32_t ReaperColor(const char* text);

// Only the exact text "seconds" selects seconds; any other value means beats.
bool IsSecondsUnit(const char* text);

// Whether contentType, split at blanks and commas, holds the word.
bool HasContentType(const pugi::xml_node& node, const std::string& word);

// Timeline elements: Lanes, Clips, Notes, Points, Audio, Video, Warps,
// Markers, markers, ClipSlot, Timeline.
bool IsTimelineElement(const pugi::xml_node& node);
pugi::xml_node FirstTimelineChild(const pugi::xml_node& node);

}  // namespace convert
}  // namespace velm
