// Conversion and consolidation of an export's media before the object graph
// is built: new WAV files in the media folder take the place of the sources
// the clips play, and the clips' source offsets are rebased into them.
#pragma once

#include <string>
#include <vector>

#include "export/aaf_export.h"
#include "export/export_ids.h"
#include "export/export_records.h"
#include "export/export_warnings.h"

namespace velm {

struct MediaPreparation {
  const AafExportOptions& options;
  ExportWarnings& warnings;
  ExportIds& ids;
  AafExportReport& report;
  ExportSession& session;
  std::string folder;                 // where new files go
  std::vector<std::string> newFiles;   // every file written, for clean-up on failure
  std::vector<std::string> stepFiles;  // converted files only read from; removed once written
  bool createdFolder = false;          // the folder did not exist before
};

// The folder of new media for an AAF file: the option, or "<AAF name>-media"
// beside the AAF file.
std::string MediaFolderFor(const std::string& targetPath, const AafExportOptions& options);

// Converts and consolidates as the options ask. False with error set when a
// new file could not be written; sources that cannot be decoded are left as
// they are, with their warning.
bool PrepareMedia(MediaPreparation& prep, std::string& error);

}  // namespace velm
