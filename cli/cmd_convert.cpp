// velmora convert: project XML document or DAWproject archive -> REAPER
// project (.rpp).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "output_files.h"
#include "convert/convert.h"
#include "convert/dawproject.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"

namespace cli {
namespace {

const char kUsage[] =
    "usage: velmora convert PROJECT.xml [-o OUT.rpp]\n"
    "       velmora convert SONG.dawproject [-o OUT.rpp] [--media-folder DIR]\n"
    "\n"
    "Converts a project XML document (DAW-interchange project description), or a\n"
    "DAWproject archive holding one, into a REAPER project. Relative media paths\n"
    "are resolved against the folder of the document or archive; audio embedded in\n"
    "an archive is extracted.\n"
    "\n"
    "  -o OUT.rpp           project to write (default: PROJECT.RPP)\n"
    "  --media-folder DIR   where embedded audio goes (default: SONG-media beside\n"
    "                       the archive); existing files are never overwritten\n";

// Converts into a temporary file that is moved into place only on success.
bool Convert(const std::string& xmlPath, const std::string& outPath,
             const velm::ConvertOptions& options, velm::ConvertReport& report,
             std::string& error) {
  // The two inputs differ in what the converter receives: an archive is handed over as a path,
  // while an XML document is read here and handed over as text together with its path.
  if (velm::LowerExtension(xmlPath) == "dawproject") {
    const std::string archive = AbsolutePath(xmlPath);
    return WriteRppFile(
        outPath,
        [&](velm::RppSink& sink, std::string& err) {
          // The converter's result and its message in err go back through WriteRppFile, which is
          // what lets it decide whether the temporary file becomes outPath.
          return velm::ConvertDawProject(archive, sink, options, report, err);
        },
        error);
  }
  std::vector<uint8_t> bytes;
  // Reading comes before WriteRppFile, so an unreadable document ends the command before any
  // output is begun.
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
        return velm::ConvertProjectXml(std::string(bytes.begin(), bytes.end()), source, sink,
                                       options, report, err);
      },
      error);
}

}  // namespace

// Returns 0 for success or help, 1 when the conversion fails and 2 for a bad command line.
// Requested help goes to stdout; usage shown because of a mistake goes to stderr, which keeps
// stdout free for the summary.
int RunConvert(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string xmlPath, outPath;
  velm::ConvertOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--media-folder") {
      // Checked before either ++i below, which would otherwise read past the last argument. The
      // next argument is taken as the value even if it starts with a dash.
      if (i + 1 >= args.size()) {
        PrintError("convert: " + arg + " needs a value");
        std::fputs(kUsage, stderr);
        return 2;
      }
      // The output path stays as typed, while the media folder is made absolute against the
      // current directory.
      if (arg == "-o") outPath = args[++i];
      else options.mediaFolder = AbsolutePath(args[++i]);
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" also ends up here, so it cannot stand for standard input.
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
  // The default lands beside the input: songs/a.xml gives songs/a.RPP.
  if (outPath.empty()) outPath = WithExtension(xmlPath, ".RPP");

  velm::ConvertReport report;
  std::string error;
  bool ok;
  // Turns an exception into the same error text and exit code 1 as an ordinary failure.
  try {
    ok = Convert(xmlPath, outPath, options, report, error);
  } catch (const std::exception& e) {
    error = e.what();
    ok = false;
  }
  if (!ok) {
    PrintError(error);
    return 1;
  }
  std::fputs(velm::FormatConvertSummary(report).c_str(), stdout);
  return 0;
}

}  // namespace cli
