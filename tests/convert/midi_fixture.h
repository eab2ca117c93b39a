// Reading the MIDI items of a converted project: their place and the lines of
// their inline MIDI source.
#pragma once

#include <string>
#include <vector>

#include "convert_fixture.h"

namespace midi_test {

struct MidiItem {
  double position = 0;
  double length = 0;
  std::string name;
  bool muted = false;
  std::vector<std::string> lines;  // HASDATA and E lines
};

inline std::vector<MidiItem> MidiItems(const convert_test::Result& r, size_t track = 0) {
  std::vector<MidiItem> out;
  for (const velm::RppNode* item : r.Items(track)) {
    const velm::RppNode* source = item->Child("SOURCE");
    if (!source || source->Token(1) != "MIDI") continue;
    MidiItem m;
    m.position = convert_test::Num(item, "POSITION", 1);
    m.length = convert_test::Num(item, "LENGTH", 1);
    if (const velm::RppNode* name = item->Child("NAME")) m.name = name->Token(1);
    m.muted = convert_test::Num(item, "MUTE", 1) == 1;
    for (const velm::RppNode& line : source->Children()) m.lines.emplace_back(line.Text());
    out.push_back(std::move(m));
  }
  return out;
}

// The source lines of an item: HASDATA, the given E lines, then the
// all-notes-off after the given delta.
inline std::vector<std::string> Source(std::vector<std::string> events, int closingDelta) {
  events.insert(events.begin(), "HASDATA 1 960 QN");
  events.push_back("E " + std::to_string(closingDelta) + " b0 7b 00");
  return events;
}

// A Notes element of the given Note attribute lists.
inline std::string Notes(const std::vector<std::string>& notes, const std::string& attributes = "") {
  std::string x = "<Notes" + attributes + ">";
  for (const auto& n : notes) x += "<Note " + n + "/>";
  return x + "</Notes>";
}

// A Points lane aimed at a MIDI expression; points are given as XML.
inline std::string Lane(const std::string& target, const std::string& points,
                        const std::string& attributes = "") {
  return "<Points" + attributes + "><Target " + target + "/>" + points + "</Points>";
}

inline std::string Hold(double time, double value) {
  return "<RealPoint time=\"" + std::to_string(time) + "\" value=\"" + std::to_string(value) +
         "\" interpolation=\"hold\"/>";
}

inline std::string Ramp(double time, double value) {
  return "<RealPoint time=\"" + std::to_string(time) + "\" value=\"" + std::to_string(value) +
         "\"/>";
}

}  // namespace midi_test
