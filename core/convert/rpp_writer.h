// Writing the converter's records as REAPER project lines, in the order and
// number formats REAPER reads.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "convert/records.h"
#include "rpp/rpp.h"
#include "tempo/tempo_map.h"

namespace velm {
namespace convert {

// The NOTES chunk, AUTHOR line and RENDER_METADATA chunk of a metadata element
// (MetaData with Title, Artist, ... children); nothing for a missing element.
void EmitNotes(RppSink& sink, const pugi::xml_node& metadata);
void EmitAuthorAndTags(RppSink& sink, const pugi::xml_node& metadata);

// The master's settings and envelopes.
void EmitMaster(RppSink& sink, const Track& master);

// The tempo envelope: one point per tempo segment, with time-signature changes
// packed as denominator * 65536 + numerator. Nothing when the tempo is constant
// and the signature never changes from the base one.
void EmitTempo(RppSink& sink, const TempoMap& tempo, const std::vector<SigPoint>& signatures,
               int numerator, int denominator);

// Markers numbered 1, 2, ... and regions numbered separately, by start time.
void EmitMarkers(RppSink& sink, std::vector<Marker> markers);

// One track chunk. folderDelta is the next track's depth (0 after the last
// track) minus this track's depth.
void EmitTrack(RppSink& sink, const Track& track, int folderDelta);

void EmitItem(RppSink& sink, const Item& item);

// One envelope chunk, points sorted by time; nothing without points.
void EmitEnvelope(RppSink& sink, const std::string& name, std::vector<EnvPoint> points,
                  int defaultShape);

}  // namespace convert
}  // namespace velm
