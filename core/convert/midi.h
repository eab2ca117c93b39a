// MIDI from a project XML document: notes, expression lanes, per-note
// expressions and warped MIDI become events in a MidiCollector, and a
// collector becomes one MIDI item with REAPER's inline MIDI source.
//
// The timeline walk calls these at the places where it meets MIDI content;
// the walk itself (clips, windows, loops) stays with the converter.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "convert/records.h"
#include "tempo/tempo_map.h"

namespace velm {
namespace convert {

// What the converter lends to the MIDI readers.
class MidiContext {
 public:
  virtual const TempoMap& Tempo() const = 0;
  virtual void Warn(const std::string& text) = 0;

 protected:
  ~MidiContext() = default;
};

// A Notes element: every note (and its per-note expressions) seen through the
// view goes into out. A note's note-off is added right after its note-on;
// MakeMidiItem relies on that to keep a note's off after its on.
void CollectNotes(MidiContext& context, const pugi::xml_node& notes, const View& view,
                  MidiCollector& out);

// A Points lane whose Target names a MIDI expression.
void ExpressionLeaf(MidiContext& context, const pugi::xml_node& points,
                    const std::string& expression, int channel, int controller, int key,
                    const View& view, MidiCollector& out, int order);

// The MIDI item covering the view (or the events when the view is unbounded),
// at least one beat long, with REAPER's inline MIDI source lines; false when
// the collector gives no item.
bool MakeMidiItem(const TempoMap& tempo, const View& view, const MidiCollector& events,
                  Item& item);

// Places the events of warped content (walked into content, in the content's
// own time) on the project timeline through the warp markers (time in project
// seconds), keeping what the view lets through.
void PlaceWarpedMidi(const TempoMap& tempo, std::vector<WarpMarker> markers,
                     bool contentBeats, const MidiCollector& content, const View& view,
                     MidiCollector& out);

}  // namespace convert
}  // namespace velm
