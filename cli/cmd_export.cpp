// velmora export PROJECT.rpp — writes an AAF file for a REAPER project.
#include "commands.h"
#include "output_files.h"
#include "progress_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "export/aaf_export.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/paths.h"

namespace cli {

namespace {

const char kUsage[] =
    "usage: velmora export PROJECT.rpp [-o OUT.aaf] [--embed] [--convert]\n"
    "                      [--consolidate [--handles SECONDS]] [--multi-mono]\n"
    "                      [--media-out DIR] [--media-dir DIR]... [--name NAME]\n"
    "                      [--time-selection | --range START END] [--selected-tracks]\n"
    "\n"
    "Writes an AAF file for a REAPER project: one composition with a track per\n"
    "lane of each REAPER track, markers, fades, gains and speed changes, and the\n"
    "media files referenced by file URL (or, with --embed, WAV and AIFF audio\n"
    "copied into the AAF file).\n"
    "\n"
    "  -o OUT.aaf         output file (default: the project path with .aaf)\n"
    "  --embed            embed WAV and AIFF media instead of referencing them\n"
    "  --convert          write every source that is not a PCM WAV/AIFF file at the\n"
    "                     project's sample rate (FLAC, MP3, Ogg, Opus, other rates)\n"
    "                     as a new WAV file at the project rate\n"
    "  --consolidate      copy only the parts of each source that clips use into\n"
    "                     new WAV files\n"
    "  --handles SECONDS  media kept before and after each used part (default 1)\n"
    "  --multi-mono       export each n-channel track as n mono tracks\n"
    "  --media-out DIR    folder of the new media files (default: the AAF file's\n"
    "                     name followed by -media, beside it); nothing existing is\n"
    "                     overwritten\n"
    "  --media-dir DIR    also look for relative media paths in DIR (repeatable;\n"
    "                     the project's folder is searched first)\n"
    "  --name NAME        composition name (default: the project file's name)\n"
    "  --time-selection   export only the project's time selection\n"
    "  --range START END  export only from START to END: seconds on the project's\n"
    "                     timeline, or timecode HH:MM:SS:FF at the project's frame\n"
    "                     rate as REAPER shows it (start offset included)\n"
    "  --selected-tracks  export only the selected tracks and the tracks inside a\n"
    "                     selected folder\n"
    "\n"
    "With a range the composition starts at the range start and its timecode\n"
    "follows; items, fades, automation, markers and regions are cut at its edges.\n";

int UsageError(const std::string& message) {
  PrintError("export: " + message);
  std::fputs(kUsage, stderr);
  return 2;
}

// A range edge: timecode when it holds a colon (read at the project's frame
// rate by the export), otherwise seconds.
bool ParseRangeEdge(const std::string& text, velm::ExportTime& edge) {
  if (text.find(':') != std::string::npos) {
    edge.timecode = text;
    return true;
  }
  // ParseDouble reads a prefix: the whole text must look like a number.
  if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return false;
  double seconds = 0;
  if (!velm::ParseDouble(text.c_str(), seconds) || !std::isfinite(seconds)) return false;
  edge.seconds = seconds;
  return true;
}

}  // namespace

int RunExport(const Args& args) {
  std::string project;
  std::string output;
  std::string name;
  bool nameGiven = false;
  velm::AafExportOptions options;
  std::vector<std::string> mediaDirs;
  std::string mediaOut;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue =
        a == "-o" || a == "--media-dir" || a == "--name" || a == "--media-out" || a == "--handles";
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (takesValue && i + 1 >= args.size()) return UsageError("option " + a + " needs a value");
    if (a == "--range" && i + 2 >= args.size()) return UsageError("--range needs a start and an end");
    if (a == "-o") {
      output = args[++i];
    } else if (a == "--media-dir") {
      mediaDirs.push_back(args[++i]);
    } else if (a == "--name") {
      name = args[++i];
      nameGiven = true;
    } else if (a == "--embed") {
      options.embedMedia = true;
    } else if (a == "--convert") {
      options.convertMedia = true;
    } else if (a == "--consolidate") {
      options.consolidateMedia = true;
    } else if (a == "--multi-mono") {
      options.multiMono = true;
    } else if (a == "--media-out") {
      mediaOut = args[++i];
    } else if (a == "--handles") {
      double seconds = 0;
      if (!velm::ParseDouble(args[i + 1].c_str(), seconds) || !(seconds >= 0) || seconds > 3600)
        return UsageError("--handles needs a number of seconds from 0 to 3600");
      options.handleSeconds = seconds;
      ++i;
    } else if (a == "--time-selection" || a == "--range") {
      if (options.range != velm::ExportRange::kWholeProject)
        return UsageError("give one of --time-selection and --range, once");
      if (a == "--time-selection") {
        options.range = velm::ExportRange::kTimeSelection;
        continue;
      }
      options.range = velm::ExportRange::kGiven;
      if (!ParseRangeEdge(args[i + 1], options.rangeStart) ||
          !ParseRangeEdge(args[i + 2], options.rangeEnd))
        return UsageError("--range needs seconds or HH:MM:SS:FF timecodes");
      i += 2;
    } else if (a == "--selected-tracks") {
      options.selectedTracksOnly = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else if (!project.empty()) {
      return UsageError("more than one project given");
    } else {
      project = a;
    }
  }
  if (project.empty()) return UsageError("no project given");
  if (output.empty()) output = WithExtension(project, ".aaf");
  if (output == project) return UsageError("the output would replace the project file");

  std::string text;
  {
    std::vector<uint8_t> bytes;
    if (!velm::ReadFileBytes(project, bytes)) {
      PrintError("AAF export failed: cannot read " + project);
      return 1;
    }
    text.assign(bytes.begin(), bytes.end());
  }  // one copy of the project is enough: it is large for a large session
  options.searchFolders.push_back(AbsolutePath(velm::DirName(project)));
  for (const std::string& dir : mediaDirs) options.searchFolders.push_back(AbsolutePath(dir));
  options.compositionName = nameGiven ? name : velm::FileStem(project);
  // New media are referenced by file URL, so their folder must be absolute.
  options.mediaFolder = AbsolutePath(
      !mediaOut.empty() ? mediaOut
                        : velm::JoinPath(velm::DirName(output), velm::FileStem(output) + "-media"));
  // SOURCE_DATE_EPOCH, the reproducible-builds convention, makes the output
  // depend on the project alone: fixed timestamps and identifiers.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end == epoch || *end != '\0' || errno != 0 || seconds < 0)
      return UsageError("SOURCE_DATE_EPOCH must be a number of seconds");
    options.sourceDateEpoch = seconds;
  }
  ProgressLine progress;
  options.progress = [&progress](const std::string& what, uint64_t done, uint64_t total) {
    progress.Update(what, done, total);
  };

  velm::AafExportReport report;
  std::string error;
  bool ok = false;
  try {
    ok = velm::ExportAaf(std::move(text), output, options, report, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  progress.Finish();
  if (!ok) {
    PrintError("AAF export failed: " + error);
    return 1;
  }
  std::fputs(velm::FormatExportSummary(output, report).c_str(), stdout);
  return 0;
}

}  // namespace cli
