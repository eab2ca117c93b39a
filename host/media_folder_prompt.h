// Media an import did not find: the folders the user pointed at before, kept
// by the host between sessions, and the question that asks for one more.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rext {

// Most recent first; empty when none is kept or the host keeps no state.
std::vector<std::string> RememberedMediaFolders();
void RememberMediaFolders(const std::vector<std::string>& folders);

// Asks "N media files were not found. Search a folder for them?" under title
// and, on yes, for the folder: the system's folder picker on Windows,
// elsewhere any file inside the folder through the host's file dialog,
// opened at startFolder. Empty when the user declined or cancelled, or the
// host lacks the dialogs.
std::string AskForMediaFolder(const std::string& title, size_t missing,
                              const std::string& startFolder);

}  // namespace rext
