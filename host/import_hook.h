// The project-import handler for AAF files: which files it takes, how the open
// dialog lists them, and loading one into the host as RPP lines.
#pragma once

#include <functional>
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

// One conversion of a file into RPP lines; false with error set when it failed.
using ConvertFile = std::function<bool(const std::string& path, velm::RppSink& sink,
                                       velm::ConvertReport& report, std::string& error)>;

// Loads a file into the host's context through convert, and reports it on the
// console under title ("AAF import"): the failure, or the summary when
// something was not converted. Returns what the host expects: 0 or -1.
int LoadWithSummary(const char* fileName, ProjectStateContext* context, const std::string& title,
                    const ConvertFile& convert);

bool WantProjectFile(const char* fileName);
const char* EnumFileExtensions(int index, const char** description);
int LoadProject(const char* fileName, ProjectStateContext* context);

extern project_import_register_t g_import;

// Registers the import handler with the host; false when the host refused it.
bool RegisterImportHandler();
// Takes the handler back from the host, if it was registered.
void UnregisterImportHandler();

}  // namespace rext
