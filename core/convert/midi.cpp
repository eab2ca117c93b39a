// MIDI conversion is not implemented yet: notes and expression lanes yield no
// events, so they make no items. The converter already calls every function
// here at the right place of its walk.
#include "convert/midi.h"

namespace velm {
namespace convert {

void CollectNotes(MidiContext&, const pugi::xml_node&, const View&, MidiCollector&) {}

void ExpressionLeaf(MidiContext&, const pugi::xml_node&, const std::string&, int, int, int,
                    const View&, MidiCollector&, int) {}

bool MakeMidiItem(const TempoMap&, const View&, const MidiCollector&, Item&) { return false; }

void PlaceWarpedMidi(const TempoMap&, std::vector<WarpMarker>, bool, const MidiCollector&,
                     const View&, MidiCollector&) {}

}  // namespace convert
}  // namespace velm
