// velmora info FILE.aaf [--json]: what an AAF file holds, before importing it.
#include <cstdio>
#include <string>

#include "commands.h"
#include "import/aaf_summary.h"

namespace cli {

namespace {

const char* const kUsage = "usage: velmora info FILE.aaf [--json]\n";

}  // namespace

int RunInfo(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string file;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (!a.empty() && a[0] == '-') {
      PrintError("info: unknown option " + a);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      PrintError("info: one file at a time");
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  velm::AafSummary summary;
  std::string error;
  if (!velm::SummarizeAaf(file, summary, error)) {
    PrintError(file + ": " + error);
    return 1;
  }
  const std::string text =
      json ? velm::FormatAafSummaryJson(summary) : velm::FormatAafSummary(summary);
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace cli
