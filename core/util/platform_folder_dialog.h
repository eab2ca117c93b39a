// The system's own folder picker, where the platform has one the extension
// can call: Windows (the Vista-style picker, else the older browse dialog).
// Elsewhere the host's file dialogs are all there is.
#pragma once

#include <string>

namespace velm {
namespace platform {

enum class FolderChoice { kChosen, kCancelled, kUnavailable };

// Shows a modal folder picker above ownerWindow (a window handle, or null)
// under title. kChosen with the folder, as UTF-8; kUnavailable where this
// platform or this system has none.
FolderChoice ChooseFolder(void* ownerWindow, const std::string& title, std::string& folder);

}  // namespace platform
}  // namespace velm
