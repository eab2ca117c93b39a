// velmora import: AAF file -> REAPER project (.rpp), with the same defaults
// as the REAPER import handler.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "output_files.h"
#include "convert/convert.h"
#include "import/aaf_import.h"
#include "import/dawproject_archive.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"

namespace cli {
namespace {

const char kUsage[] =
    "usage: velmora import FILE.aaf [-o OUT.rpp] [--media-folder DIR] [--xml OUT.xml]\n"
    "                      [--dawproject OUT.dawproject]\n"
    "                      [--search-folder DIR]... [--no-protools-fades]\n"
    "                      [--keep-sample-accurate-edits] [--no-video]\n"
    "                      [--composition NAME|NUMBER] [--clips]\n"
    "\n"
    "Imports an AAF file into a REAPER project. Embedded audio is extracted into\n"
    "DIR (default: FILE-media next to the AAF file).\n"
    "\n"
    "  -o OUT.rpp                    project to write (default: FILE.RPP)\n"
    "  --media-folder DIR            folder for extracted and merged audio files\n"
    "  --search-folder DIR           also look for missing media below DIR (MXF by\n"
    "                                name or package UMID, other files by name)\n"
    "  --xml OUT.xml                 also write the intermediate project XML\n"
    "  --dawproject OUT.dawproject   also write a DAWproject archive for other DAWs,\n"
    "                                with the audio the AAF embedded\n"
    "  --no-protools-fades           keep Pro Tools rendered fades as clips\n"
    "  --keep-sample-accurate-edits  keep Pro Tools sample-accurate-edit clips\n"
    "  --composition NAME|NUMBER     import this composition (by name, or by its\n"
    "                                number in `velmora info`); default: the one\n"
    "                                with the most audio\n"
    "  --clips                       import the file's master clips instead of a\n"
    "                                composition, at their timecode\n"
    "  --no-video                    leave the picture tracks out\n";

// The files written besides the project, and what the archive left out.
struct ExtraOutputs {
  std::string xmlPath;
  std::string dawprojectPath;
  std::vector<std::string> leftOut;
};

bool WriteArchive(const std::string& xml, const std::string& embeddedFolder,
                  ExtraOutputs& outputs, std::string& error) {
  velm::DawProjectDocuments documents;
  if (!velm::MakeDawProjectDocuments(xml, embeddedFolder, documents, error) ||
      !velm::WriteDawProjectArchive(documents, outputs.dawprojectPath, error))
    return false;
  outputs.leftOut = documents.leftOut;
  return true;
}

// The import, and the project XML and DAWproject archive written besides it
// when they are wanted.
bool Convert(const std::string& aafPath, ExtraOutputs& outputs, velm::RppSink& sink,
             const velm::ConvertOptions& convertOptions,
             const velm::AafImportOptions& importOptions, velm::ConvertReport& report,
             std::string& error) {
  const std::string& xmlPath = outputs.xmlPath;
  const bool wantsXml = !xmlPath.empty() || !outputs.dawprojectPath.empty();
  std::string xml;
  if (!velm::ConvertAaf(aafPath, sink, convertOptions, report, error, importOptions,
                        wantsXml ? &xml : nullptr)) {
    return false;
  }
  if (!xmlPath.empty() && !WriteTextFile(xmlPath, xml)) {
    error = "cannot write " + xmlPath;
    return false;
  }
  if (!outputs.dawprojectPath.empty() &&
      !WriteArchive(xml, report.extractedMediaFolder, outputs, error))
    return false;
  return true;
}

// The import proper; false with error set on failure (no project written).
bool Import(const std::string& aafPath, const std::string& outPath, ExtraOutputs& outputs,
            const velm::ConvertOptions& convertOptions,
            const velm::AafImportOptions& importOptions, velm::ConvertReport& report,
            std::string& error) {
  return WriteRppFile(
      outPath,
      [&](velm::RppSink& sink, std::string& err) {
        try {
          return Convert(aafPath, outputs, sink, convertOptions, importOptions, report, err);
        } catch (const std::exception& e) {
          err = e.what();
          return false;
        }
      },
      error);
}

}  // namespace

int RunImport(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string aafPath, outPath;
  ExtraOutputs outputs;
  velm::ConvertOptions convertOptions;
  velm::AafImportOptions importOptions;
  importOptions.convertProToolsFades = true;
  importOptions.removeSampleAccurateEdits = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-o" || arg == "--media-folder" || arg == "--xml" || arg == "--search-folder" ||
        arg == "--dawproject" || arg == "--composition") {
      if (!hasValue) {
        PrintError("import: " + arg + " needs a value");
        std::fputs(kUsage, stderr);
        return 2;
      }
      const std::string& value = args[++i];
      if (arg == "-o") outPath = value;
      if (arg == "--media-folder") convertOptions.mediaFolder = value;
      if (arg == "--xml") outputs.xmlPath = value;
      if (arg == "--dawproject") outputs.dawprojectPath = value;
      if (arg == "--search-folder") importOptions.searchFolders.push_back(value);
      if (arg == "--composition") importOptions.composition = value;
    } else if (arg == "--no-protools-fades") {
      importOptions.convertProToolsFades = false;
    } else if (arg == "--clips") {
      importOptions.masterClips = true;
    } else if (arg == "--keep-sample-accurate-edits") {
      importOptions.removeSampleAccurateEdits = false;
    } else if (arg == "--no-video") {
      importOptions.importVideo = false;
    } else if (!arg.empty() && arg[0] == '-') {
      PrintError("import: unknown option " + arg);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (aafPath.empty()) {
      aafPath = arg;
    } else {
      PrintError("import: only one AAF file can be imported at a time");
      return 2;
    }
  }
  if (aafPath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (outPath.empty()) outPath = WithExtension(aafPath, ".RPP");
  // Media paths in the project are resolved against the AAF file's folder,
  // so the import must see absolute paths when it is given relative ones.
  aafPath = AbsolutePath(aafPath);
  if (!convertOptions.mediaFolder.empty())
    convertOptions.mediaFolder = AbsolutePath(convertOptions.mediaFolder);

  velm::ConvertReport report;
  std::string error;
  if (!Import(aafPath, outPath, outputs, convertOptions, importOptions, report, error)) {
    PrintError("AAF import failed: " + velm::FileName(aafPath) + "\n" + error);
    return 1;
  }
  std::fputs(velm::FormatImportSummary("AAF import", velm::FileName(aafPath), report).c_str(), stdout);
  if (!outputs.dawprojectPath.empty()) {
    std::string text = "DAWproject archive: " + outputs.dawprojectPath + "\n";
    if (!outputs.leftOut.empty()) {
      text += "Left out of the archive:\n";
      for (const std::string& line : outputs.leftOut) text += "- " + line + "\n";
    }
    std::fputs(text.c_str(), stdout);
  }
  return 0;
}

}  // namespace cli
