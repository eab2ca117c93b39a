// The summary text of a finished export.
#include <string>

#include "export/aaf_export.h"

namespace velm {

// Builds the text in up to three blocks, with a newline after each entry, so a list that is empty
// leaves neither a heading nor a blank line behind.
std::string FormatExportSummary(const std::string& targetPath, const AafExportReport& report) {
  std::string text = "AAF export: saved " + targetPath + "\n";
  text += std::to_string(report.tracks) + " tracks, " + std::to_string(report.clips) +
          " clips, " + std::to_string(report.mediaFiles) + " media files (" +
          std::to_string(report.embeddedFiles) + " embedded).\n";
  // The list of new files decides whether the converted and consolidated counts are printed; the
  // folder is named only when the report has one.
  if (!report.newMedia.empty()) {
    text += std::to_string(report.convertedFiles) + " converted, " +
            std::to_string(report.consolidatedFiles) + " consolidated";
    if (!report.mediaFolder.empty()) text += "; new media files in " + report.mediaFolder;
    text += ":\n";
    for (const std::string& line : report.newMedia) text += "- " + line + "\n";
  }
  if (!report.warnings.empty()) {
    text += "Not exported or approximated:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  return text;
}

}  // namespace velm
