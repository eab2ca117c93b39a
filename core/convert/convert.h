// Project XML (a DAW-interchange project description) to REAPER project lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rpp/rpp.h"

namespace velm {

// Options of an import conversion, shared by the host hook, the AAF import and
// the converter.
struct ConvertOptions {
  // Preferred folder for media extracted from an imported file; empty lets the
  // import choose. The converter itself does not read it.
  std::string mediaFolder;
};

// Result of an import conversion, filled by the import and the converter.
struct ConvertReport {
  // One line per kind of thing not converted or approximated; the converter
  // appends and never clears.
  std::vector<std::string> warnings;
  // Folder that embedded media were extracted into (set by the import).
  std::string extractedMediaFolder;
  // MXF media files unwrapped to WAV by the import.
  int32_t mxfUnwrapped = 0;
  // Application that wrote the document, then a blank and its version if any.
  std::string application;
  int32_t trackCount = 0;  // tracks created, the master not counted
  int32_t itemCount = 0;   // items created
  int32_t videoItemCount = 0;  // of those, the ones that play video
  // What the user should know about what was imported (which composition,
  // or that the file held clips), one line each; set by the import.
  std::vector<std::string> notes;
  // Media files that items play and that are not on disk, each once, in the
  // order the items first use them; and the folders the import looked in.
  std::vector<std::string> missingMedia;
  std::vector<std::string> searchedFolders;
};

// The missing-media part of a summary: the count, the first few paths and
// the folders searched; empty when nothing is missing.
std::string FormatMissingMedia(const ConvertReport& report);

// The summary of a finished conversion as the command line shows it: the
// counts, where media went, and what was not converted.
std::string FormatConvertSummary(const ConvertReport& report);

// Converts a project XML document into the lines of a REAPER project, handed to
// the sink one at a time. sourcePath is the file being imported: relative media
// paths are resolved against its folder. On failure returns false with error
// set, and nothing has been written to the sink.
bool ConvertProjectXml(const std::string& projectXml, const std::string& sourcePath,
                       RppSink& sink, const ConvertOptions& options,
                       ConvertReport& report, std::string& error);

// The same with the metadata document (title, artist, ...) given apart, as a
// DAWproject archive carries it; empty metadata falls back to the project's
// own embedded metadata.
bool ConvertProjectDocuments(const std::string& projectXml, const std::string& metadataXml,
                             const std::string& sourcePath, RppSink& sink,
                             const ConvertOptions& options, ConvertReport& report,
                             std::string& error);

}  // namespace velm
