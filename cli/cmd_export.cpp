// velmora export PROJECT.rpp — writes an AAF file for a REAPER project.
#include "commands.h"
#include "output_files.h"

#include <cstdio>
#include <exception>

#include "export/aaf_export.h"
#include "util/files.h"
#include "util/paths.h"

namespace cli {

namespace {

const char kUsage[] =
    "usage: velmora export PROJECT.rpp [-o OUT.aaf] [--embed] [--media-dir DIR]... [--name NAME]\n"
    "\n"
    "Writes an AAF file for a REAPER project: one composition with a track per\n"
    "lane of each REAPER track, markers, fades, gains and speed changes, and the\n"
    "media files referenced by file URL (or, with --embed, WAV and AIFF audio\n"
    "copied into the AAF file).\n"
    "\n"
    "  -o OUT.aaf         output file (default: the project path with .aaf)\n"
    "  --embed            embed WAV and AIFF media instead of referencing them\n"
    "  --media-dir DIR    also look for relative media paths in DIR (repeatable;\n"
    "                     the project's folder is searched first)\n"
    "  --name NAME        composition name (default: the project file's name)\n";

int UsageError(const std::string& message) {
  PrintError("export: " + message);
  std::fputs(kUsage, stderr);
  return 2;
}

void PrintSummary(const std::string& target, const velm::AafExportReport& report) {
  std::printf("AAF export: saved %s\n", target.c_str());
  std::printf("%d tracks, %d clips, %d media files (%d embedded).\n", report.tracks, report.clips,
              report.mediaFiles, report.embeddedFiles);
  if (report.warnings.empty()) return;
  std::printf("Not exported or approximated:\n");
  for (const std::string& w : report.warnings) std::printf("- %s\n", w.c_str());
}

}  // namespace

int RunExport(const Args& args) {
  std::string project;
  std::string output;
  std::string name;
  bool nameGiven = false;
  velm::AafExportOptions options;
  std::vector<std::string> mediaDirs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "-o" || a == "--media-dir" || a == "--name";
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (takesValue && i + 1 >= args.size()) return UsageError("option " + a + " needs a value");
    if (a == "-o") {
      output = args[++i];
    } else if (a == "--media-dir") {
      mediaDirs.push_back(args[++i]);
    } else if (a == "--name") {
      name = args[++i];
      nameGiven = true;
    } else if (a == "--embed") {
      options.embedMedia = true;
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

  std::vector<uint8_t> bytes;
  if (!velm::ReadFileBytes(project, bytes)) {
    PrintError("AAF export failed: cannot read " + project);
    return 1;
  }
  options.searchFolders.push_back(AbsolutePath(velm::DirName(project)));
  for (const std::string& dir : mediaDirs) options.searchFolders.push_back(AbsolutePath(dir));
  options.compositionName = nameGiven ? name : velm::FileStem(project);

  velm::AafExportReport report;
  std::string error;
  bool ok = false;
  try {
    ok = velm::ExportAaf(std::string(bytes.begin(), bytes.end()), output, options, report, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    PrintError("AAF export failed: " + error);
    return 1;
  }
  PrintSummary(output, report);
  return 0;
}

}  // namespace cli
