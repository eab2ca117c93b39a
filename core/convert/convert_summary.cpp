// The summary text of a finished project XML conversion.
#include <string>

#include "convert/convert.h"

namespace velm {

std::string FormatMissingMedia(const ConvertReport& report) {
  const std::vector<std::string>& missing = report.missingMedia;
  if (missing.empty()) return std::string();
  constexpr size_t kShown = 5;
  std::string text = "Media not found (relink in REAPER): " + std::to_string(missing.size()) +
                     (missing.size() == 1 ? " file\n" : " files\n");
  for (size_t i = 0; i < missing.size() && i < kShown; ++i) text += "  " + missing[i] + "\n";
  if (missing.size() > kShown) text += "  and " + std::to_string(missing.size() - kShown) + " more\n";
  if (!report.searchedFolders.empty()) {
    text += "  Searched:";
    for (size_t i = 0; i < report.searchedFolders.size(); ++i)
      text += (i ? "; " : " ") + report.searchedFolders[i];
    text += "\n";
  }
  return text;
}

std::string FormatConvertSummary(const ConvertReport& report) {
  std::string text = "Converted: " + std::to_string(report.trackCount) + " tracks, " +
                     std::to_string(report.itemCount) + " items.\n";
  if (!report.extractedMediaFolder.empty())
    text += "Embedded media extracted to: " + report.extractedMediaFolder + "\n";
  text += FormatMissingMedia(report);
  if (!report.warnings.empty()) {
    text += "Not converted:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  return text;
}

}  // namespace velm
