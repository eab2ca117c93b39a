// Export of a REAPER project (RPP text) to an AAF file: one composition with a
// timecode track, one track per lane of each REAPER track and a marker track,
// plus master and source mobs for every media file, referenced or embedded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/probe.h"

namespace velm {

// Which part of the timeline an export covers.
enum class ExportRange {
  kWholeProject,
  kTimeSelection,  // the project's time selection (its "SELECTION" line)
  kGiven,          // rangeStart to rangeEnd of the options
};

// One edge of a given range: seconds of the project timeline (as item
// positions are stored), or, when timecode is not empty, a timecode
// "HH:MM:SS:FF" (";" before the frames for drop frame) at the project's
// frame rate as REAPER shows it, the project's start offset included.
struct ExportTime {
  double seconds = 0;
  std::string timecode;
};

struct AafExportOptions {
  // Embed the audio of WAV and AIFF media files instead of referencing them.
  bool embedMedia = false;
  // Folders against which relative media paths are resolved, in order.
  std::vector<std::string> searchFolders;
  // Fallback reader of a media file's format when the built-in readers fail;
  // may be empty.
  std::function<bool(const std::string& path, MediaInfo& out)> probe;
  // Name of the composition mob; empty means "REAPER project".
  std::string compositionName;
  // Write every source that is not a PCM WAV or AIFF file at the project's
  // sample rate as a new WAV file at that rate, and use the new file.
  bool convertMedia = false;
  // Copy only the parts of each source that clips use, widened by
  // handleSeconds, into new WAV files.
  bool consolidateMedia = false;
  double handleSeconds = 1.0;
  // One mono composition track per channel of a multichannel track, instead
  // of one track over a channel combiner.
  bool multiMono = false;
  // Folder of the new media files; empty means "<AAF name>-media" beside the
  // AAF file.
  std::string mediaFolder;
  // Told now and then how a long conversion, consolidation or embedding is
  // going (bytes); may be empty.
  std::function<void(const std::string& what, uint64_t done, uint64_t total)> progress;
  // Reproducible output: when set, the file's timestamps are this time (UTC,
  // seconds since 1970) and its identifiers are drawn from a generator seeded
  // with it, so the same project gives the same bytes.
  std::optional<int64_t> sourceDateEpoch;
  // The part of the timeline to export. The composition starts at the range
  // start and its timecode start follows; items, fades, automation, markers
  // and regions are cut at the edges. An empty range fails the export.
  ExportRange range = ExportRange::kWholeProject;
  ExportTime rangeStart;  // kGiven only
  ExportTime rangeEnd;
  // Export only the tracks with "SEL" set and the tracks inside a selected
  // folder; none selected fails the export.
  bool selectedTracksOnly = false;
};

struct AafExportReport {
  // Every distinct warning, in byte order, with " (Nx)" when raised N >= 2 times.
  std::vector<std::string> warnings;
  int32_t tracks = 0;         // composition slots written for tracks (one per lane)
  int32_t clips = 0;          // clips read from items
  int32_t mediaFiles = 0;     // media files written as master and source mobs
  int32_t embeddedFiles = 0;  // of those, files whose audio was embedded
  int32_t convertedFiles = 0;     // sources converted to WAV at the project rate
  int32_t consolidatedFiles = 0;  // sources of which only the used parts were copied
  std::string mediaFolder;        // where new media files went; empty when none was written
  std::vector<std::string> newMedia;  // "source -> new file (what was done)", in order
};

// The summary of a finished export as the command line and the extension
// show it: where the file went, the counts, the media files it made and what
// was not exported.
std::string FormatExportSummary(const std::string& targetPath, const AafExportReport& report);

// Writes the AAF file for the project text to targetPath (through a ".tmp"
// file renamed into place). True when the file is complete and in place;
// otherwise error holds the reason and the target is left untouched. The
// parsed project keeps the text: pass it with std::move to spare a copy.
bool ExportAaf(std::string projectText, const std::string& targetPath,
               const AafExportOptions& options, AafExportReport& report,
               std::string& error);

}  // namespace velm
