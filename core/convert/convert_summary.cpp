// The summary text of a finished project XML conversion.
#include <string>

#include "convert/convert.h"

namespace velm {

std::string FormatConvertSummary(const ConvertReport& report) {
  std::string text = "Converted: " + std::to_string(report.trackCount) + " tracks, " +
                     std::to_string(report.itemCount) + " items.\n";
  if (!report.extractedMediaFolder.empty())
    text += "Embedded media extracted to: " + report.extractedMediaFolder + "\n";
  if (!report.warnings.empty()) {
    text += "Not converted:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  return text;
}

}  // namespace velm
