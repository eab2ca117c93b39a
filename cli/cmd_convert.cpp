// velmora convert: project XML document -> REAPER project (.rpp).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "output_files.h"
#include "convert/convert.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"

namespace cli {
namespace {

const char kUsage[] =
    "usage: velmora convert PROJECT.xml [-o OUT.rpp]\n"
    "\n"
    "Converts a project XML document (DAW-interchange project description) into a\n"
    "REAPER project. Relative media paths are resolved against the folder of\n"
    "PROJECT.xml.\n"
    "\n"
    "  -o OUT.rpp  project to write (default: PROJECT.RPP)\n";

// Converts into a temporary file that is moved into place only on success.
bool Convert(const std::string& xmlPath, const std::string& outPath, velm::ConvertReport& report,
             std::string& error) {
  std::vector<uint8_t> bytes;
  if (!velm::ReadFileBytes(xmlPath, bytes)) {
    error = "cannot read " + xmlPath;
    return false;
  }
  // The document's absolute path, so that media paths relative to it come
  // out absolute and stay valid wherever the project is written.
  const std::string source = AbsolutePath(xmlPath);
  return WriteRppFile(
      outPath,
      [&](velm::RppSink& sink, std::string& err) {
        velm::ConvertOptions options;
        return velm::ConvertProjectXml(std::string(bytes.begin(), bytes.end()), source, sink,
                                       options, report, err);
      },
      error);
}

}  // namespace

int RunConvert(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string xmlPath, outPath;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o") {
      if (i + 1 >= args.size()) {
        PrintError("convert: -o needs a value");
        std::fputs(kUsage, stderr);
        return 2;
      }
      outPath = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      PrintError("convert: unknown option " + arg);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (xmlPath.empty()) {
      xmlPath = arg;
    } else {
      PrintError("convert: only one project XML document can be converted at a time");
      return 2;
    }
  }
  if (xmlPath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (outPath.empty()) outPath = WithExtension(xmlPath, ".RPP");

  velm::ConvertReport report;
  std::string error;
  bool ok;
  try {
    ok = Convert(xmlPath, outPath, report, error);
  } catch (const std::exception& e) {
    error = e.what();
    ok = false;
  }
  if (!ok) {
    PrintError(error);
    return 1;
  }
  std::string text = "Converted: " + std::to_string(report.trackCount) + " tracks, " +
                     std::to_string(report.itemCount) + " items.\n";
  if (!report.warnings.empty()) {
    text += "Not converted:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace cli
