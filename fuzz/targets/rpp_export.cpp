// RPP text -> ParseRpp -> ExportAaf into a scratch folder; the media paths of
// the seeds point at small fixture files. Writing the meta-dictionary makes an
// export costly, so each input is exported once: embedded when its size is odd.
#include <unistd.h>

#include <string>

#include "export/aaf_export.h"
#include "fuzz_support.h"
#include "rpp/rpp.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzRppExport(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velm::RppTree root;
  std::string error;
  if (!velm::ParseRpp(text, root, error) && error.empty()) __builtin_trap();

  const std::string out = ScratchFolder("export");
  const std::string target = velm::JoinPath(out, "out.aaf");
  {
    velm::AafExportOptions options;
    options.embedMedia = size % 2 == 1;
    options.searchFolders = {MediaFixtureFolder()};
    velm::AafExportReport report;
    error.clear();
    const bool ok = velm::ExportAaf(text, target, options, report, error);
    // A failure always says why.
    if (!ok && error.empty()) __builtin_trap();
    unlink(target.c_str());
  }
  return 0;
}

}  // namespace velm_fuzz
