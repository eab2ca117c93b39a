// The action "AAF/DAWproject: Import into current project...": an AAF file or
// a DAWproject archive converted as usual, its tracks (with items and
// envelopes), markers and, when the project has none, tempo map added to the
// open project at the project's own timecode, as one undo point.
#pragma once

namespace rext {

// Registers the action and its dispatch hook when the host has the track
// functions it needs; nothing otherwise.
void RegisterImportIntoProject();
void UnregisterImportIntoProject();

}  // namespace rext
