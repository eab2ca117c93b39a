#include "import_hook.h"

#include <exception>

#include "convert/convert.h"
#include "composition_prompt.h"
#include "host_api.h"
#include "import/aaf_import.h"
#include "import/media_search.h"
#include "media_folder_prompt.h"
#include "util/paths.h"

namespace rext {

project_import_register_t g_import = {WantProjectFile, EnumFileExtensions, LoadProject};

namespace {

// Set while the host holds the import handler.
bool g_importRegistered = false;

// The host gets the lines only once the search for missing media is over:
// the user may be asked for a folder, and the file imported again.
bool ConvertFindingMedia(const std::string& path, const std::string& composition,
                         velm::RppSink& sink, velm::ConvertReport& report, std::string& error) {
  velm::AafImportOptions importOptions;
  importOptions.convertProToolsFades = true;
  importOptions.removeSampleAccurateEdits = true;
  importOptions.composition = composition;
  const std::vector<std::string> remembered = RememberedMediaFolders();
  const auto ask = [&path](size_t missing) {
    return AskForMediaFolder("AAF import", missing, velm::DirName(path));
  };
  velm::MediaSearchResult found;
  if (!velm::ImportAafFindingMedia(path, velm::ConvertOptions(), importOptions, remembered, ask,
                                   found, error))
    return false;
  if (found.remembered != remembered) RememberMediaFolders(found.remembered);
  for (const std::string& line : found.lines) sink.Line(line);
  report = std::move(found.report);
  return true;
}

}  // namespace

bool RegisterImportHandler() {
  g_importRegistered = Register("projectimport", &g_import) != 0;
  return g_importRegistered;
}

void UnregisterImportHandler() {
  if (g_importRegistered) Register("-projectimport", &g_import);
  g_importRegistered = false;
}

void ContextSink::Line(const std::string& line) {
  // "%s" keeps a '%' in the line from being read as a format directive.
  context_->AddLine("%s", line.c_str());
}

bool WantProjectFile(const char* fileName) {
  return fileName && velm::LowerExtension(fileName) == "aaf";
}

const char* EnumFileExtensions(int index, const char** description) {
  if (index == 0) {
    if (description) *description = "AAF files";
    return "AAF";
  }
  if (description) *description = nullptr;
  return nullptr;
}

int LoadWithSummary(const char* fileName, ProjectStateContext* context, const std::string& title,
                    const ConvertFile& convert) {
  const std::string path = fileName ? fileName : "";
  std::string error;
  bool ok = false;
  velm::ConvertReport report;
  try {
    ContextSink sink(context);
    ok = convert(path, sink, report, error);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unexpected error";
  }
  if (!ok) {
    Report(title + " failed: " + velm::FileName(path) + "\n" + error + "\n");
    return -1;
  }
  if (velm::ImportSummaryWanted(report)) Report(velm::FormatImportSummary(title, velm::FileName(path), report));
  return 0;
}

int LoadProject(const char* fileName, ProjectStateContext* context) {
  std::string composition;
  if (fileName && !AskForComposition(fileName, composition)) {
    Report("AAF import cancelled: " + velm::FileName(fileName) + "\n");
    return -1;
  }
  return LoadWithSummary(fileName, context, "AAF import",
                         [&composition](const std::string& path, velm::RppSink& sink,
                                        velm::ConvertReport& report, std::string& error) {
                           return ConvertFindingMedia(path, composition, sink, report, error);
                         });
}

}  // namespace rext
