// RPP text -> ParseRpp -> ExportAaf into a scratch folder; the media paths of
// the seeds point at small fixture files. Writing the meta-dictionary makes an
// export costly, so each input is exported once: embedded when its size is
// odd. A failure says why and leaves nothing in the folder; a success leaves
// an AAF file our own reader opens, and nothing beside it but its media.
#include <unistd.h>

#include <string>

#include "aaf/aaf_reader.h"
#include "export/aaf_export.h"
#include "fuzz_support.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzRppExport(const uint8_t* data, size_t size) {
  static const char* const kTarget = "rpp_export";
  const std::string text(reinterpret_cast<const char*>(data), size);
  velm::RppTree root;
  std::string error;
  if (!velm::ParseRpp(text, root, error) && error.empty())
    return Broken(kTarget, "a failed parse gives no error");

  const std::string out = ScratchFolder("export");
  EmptyFolder(out);
  const std::string target = velm::JoinPath(out, "out.aaf");
  velm::AafExportOptions options;
  options.embedMedia = size % 2 == 1;
  options.searchFolders = {MediaFixtureFolder()};
  velm::AafExportReport report;
  error.clear();
  int result = 0;
  if (!velm::ExportAaf(text, target, options, report, error)) {
    if (error.empty()) result = Broken(kTarget, "a failed export gives no error");
    else if (!FolderIsEmpty(out)) result = Broken(kTarget, "a failed export left files");
  } else {
    velm::AafReader reader;
    if (!reader.Open(target, error)) result = Broken(kTarget, "our reader refuses the export");
    else if (velm::FileExists(target + ".tmp")) result = Broken(kTarget, "the temporary file stayed");
  }
  EmptyFolder(out);
  return result;
}

}  // namespace velm_fuzz
