// The summary text of a finished import.
#include <string>

#include "convert/convert.h"
#include "import/aaf_import.h"

namespace velm {

std::string FormatImportSummary(const std::string& title, const std::string& fileName,
                                const ConvertReport& report) {
  std::string text = title + ": " + fileName + "\n";
  // An import that gives no sound must not read like a success.
  if (report.itemCount - report.videoItemCount <= 0)
    text += "Warning: no audio item was imported.\n";
  if (!report.application.empty()) text += "Exported by " + report.application + ". ";
  text += std::to_string(report.trackCount) + " tracks, " + std::to_string(report.itemCount) +
          " items.\n";
  for (const std::string& note : report.notes) text += note + ".\n";
  if (!report.extractedMediaFolder.empty()) {
    text += "Embedded media extracted to: " + report.extractedMediaFolder + "\n";
  }
  if (report.mxfUnwrapped > 0) {
    text += "MXF files unwrapped to WAV: " + std::to_string(report.mxfUnwrapped) + "\n";
  }
  text += FormatMissingMedia(report);
  if (!report.warnings.empty()) {
    text += "Not converted:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  return text;
}

bool ImportSummaryWanted(const ConvertReport& report) {
  return !report.warnings.empty() || !report.missingMedia.empty() || !report.notes.empty() ||
         report.itemCount - report.videoItemCount <= 0;
}

}  // namespace velm
