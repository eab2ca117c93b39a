// Reading a parsed REAPER project for the AAF export: settings, tracks with
// their envelopes and items, master-track warnings, markers and regions, and
// the registration of every media file an item plays.
#pragma once

#include <string>
#include <vector>

#include "export/aaf_export.h"
#include "export/export_ids.h"
#include "export/export_records.h"
#include "export/export_warnings.h"
#include "export/project_range.h"
#include "rpp/rpp.h"

namespace velm {

// What the readers work with; the session is filled, warnings and the
// report's clip count grow.
struct ReadContext {
  const AafExportOptions& options;
  ExportWarnings& warnings;
  ExportIds& ids;
  AafExportReport& report;
  ExportSession& session;
  // The part of the project to read; null reads all of it.
  const ProjectRange* range = nullptr;
};

// Sample rate, timecode rate and start offset of the "REAPER_PROJECT" chunk.
void ReadSettings(const RppNode& project, ExportSession& s);

// Reads settings, tracks (with their items), master warnings and markers of
// the "REAPER_PROJECT" chunk into ctx.session.
void ReadProject(const RppNode& project, ReadContext& ctx);

// One envelope chunk (or null); true when it yields at least one point.
bool ReadEnvelope(const RppNode* chunk, std::vector<EnvPoint>& points, ExportWarnings& warnings);

// Appends the clips of one "ITEM" chunk to the track.
void ReadItem(const RppNode& item, ReadContext& ctx, TrackIn& track);

// Index of the media record of this resolved path, registering it on first use.
int32_t FindOrAddMedia(const std::string& path, ReadContext& ctx);

}  // namespace velm
