#include "dawproject_hook.h"

#include <exception>
#include <string>

#include "convert/dawproject.h"
#include "host_api.h"
#include "import/aaf_import.h"
#include "import_hook.h"
#include "util/paths.h"

namespace rext {

namespace {

project_import_register_t g_dawprojectImport = {WantDawProjectFile, EnumDawProjectExtensions,
                                                 LoadDawProject};
bool g_registered = false;

}  // namespace

bool WantDawProjectFile(const char* fileName) {
  return fileName && velm::LowerExtension(fileName) == "dawproject";
}

const char* EnumDawProjectExtensions(int index, const char** description) {
  if (index == 0) {
    if (description) *description = "DAWproject files";
    return "DAWPROJECT";
  }
  if (description) *description = nullptr;
  return nullptr;
}

int LoadDawProject(const char* fileName, ProjectStateContext* context) {
  const std::string path = fileName ? fileName : "";
  std::string error;
  bool ok = false;
  velm::ConvertReport report;
  try {
    ContextSink sink(context);
    ok = velm::ConvertDawProject(path, sink, velm::ConvertOptions(), report, error);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unexpected error";
  }
  if (!ok) {
    Report("DAWproject import failed: " + velm::FileName(path) + "\n" + error + "\n");
    return -1;
  }
  if (!report.warnings.empty())
    Report(velm::FormatImportSummary("DAWproject import", velm::FileName(path), report));
  return 0;
}

bool RegisterDawProjectHandler() {
  g_registered = Register("projectimport", &g_dawprojectImport) != 0;
  return g_registered;
}

void UnregisterDawProjectHandler() {
  if (g_registered) Register("-projectimport", &g_dawprojectImport);
  g_registered = false;
}

}  // namespace rext
