#include "dawproject_hook.h"

#include <string>

#include "convert/dawproject.h"
#include "host_api.h"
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
  return LoadWithSummary(fileName, context, "DAWproject import",
                         [](const std::string& path, velm::RppSink& sink,
                            velm::ConvertReport& report, std::string& error) {
                           return velm::ConvertDawProject(path, sink, velm::ConvertOptions(),
                                                          report, error);
                         });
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
