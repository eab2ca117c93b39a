// The part of a project an export covers: a stretch of the timeline (the
// time selection or a given range) and a choice of tracks. It is resolved
// from the options before the project is read, and what was read is cut to
// it before the composition is built.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "export/aaf_export.h"
#include "export/export_records.h"
#include "export/export_warnings.h"
#include "rpp/rpp.h"

namespace velm {

struct ProjectRange {
  // A stretch of the timeline, in project samples: [start, end). When cut
  // is false the whole timeline is exported.
  bool cut = false;
  int64_t start = 0;
  int64_t end = 0;
  // When set, only these "TRACK" chunks are exported.
  bool selectedTracksOnly = false;
  std::unordered_set<const RppNode*> tracks;

  bool ExportsTrack(const RppNode& track) const {
    return !selectedTracksOnly || tracks.count(&track) != 0;
  }
  // Whether any of the "ITEM" chunk lies inside the range.
  bool TouchesItem(const RppNode& item, int32_t sampleRate) const;
};

// Resolves the options' range and track choice against the parsed project.
// False with the reason when the range is empty or not valid, or when no
// track is selected.
bool ResolveProjectRange(const RppNode& project, const AafExportOptions& options,
                         ProjectRange& range, std::string& error);

// Seconds of a timecode "HH:MM:SS:FF" (or "HH:MM:SS;FF") counted at the
// frame rate num/den with fps frames to the second, drop frame when drop is
// set; false when the text is not such a timecode.
bool TimecodeToSeconds(const std::string& text, int32_t rateNum, int32_t rateDen, int32_t fps,
                       bool drop, double& seconds);

// Cuts what was read to the range: clips at its edges (source offsets moved,
// fades kept inside), track automation with its values at the edges, markers
// and regions clipped; everything moves so that the range starts at 0, the
// timecode start follows, and media files no clip uses any more are dropped.
// Returns how many of the clips read fell outside the range.
int32_t CutSessionToRange(const ProjectRange& range, ExportSession& session,
                          ExportWarnings& warnings);

}  // namespace velm
