// The project-import handler for AAF files: which files it takes, how the open
// dialog lists them, and loading one into the host as RPP lines.
#pragma once

#include <string>

#include "reaper_api.h"
#include "convert/convert.h"
#include "rpp/rpp.h"

namespace rext {

// Passes each RPP line to the host's project state context, literally.
class ContextSink : public velm::RppSink {
 public:
  explicit ContextSink(ProjectStateContext* context) : context_(context) {}
  void Line(const std::string& line) override;

 private:
  ProjectStateContext* context_;  // owned by the host
};

bool WantProjectFile(const char* fileName);
const char* EnumFileExtensions(int index, const char** description);
int LoadProject(const char* fileName, ProjectStateContext* context);

extern project_import_register_t g_import;

// Registers the import handler with the host; false when the host refused it.
bool RegisterImportHandler();
// Takes the handler back from the host, if it was registered.
void UnregisterImportHandler();

}  // namespace rext
