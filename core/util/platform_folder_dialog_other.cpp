// No folder picker outside Windows: SWELL offers none to an extension that
// links no toolkit, so the host's file dialog stands in for it.
#if !defined(_WIN32)

#include "util/platform_folder_dialog.h"

namespace velm {
namespace platform {

FolderChoice ChooseFolder(void*, const std::string&, std::string&) {
  return FolderChoice::kUnavailable;
}

}  // namespace platform
}  // namespace velm

#endif
