// What the export actions do: ask for the options and the target file, have
// the host save a copy of the project as RPP text, export it to AAF on a worker
// thread and report on the console.
#pragma once

#include <string>

#include "media/probe.h"

namespace rext {

// The one-click presets: media referenced or embedded; or converted,
// consolidated with one second of handles and embedded.
void ExportProjectAaf(bool embed);
void ExportProjectAafConsolidated();
// Asks for the options first, with the last export's as defaults.
void ExportProjectAafWithOptions();
// The conversion runs on a worker thread; these stop it: the first when the
// user asks, the second, which also waits, when the host unloads the extension.
void CancelExport();
void StopExport();

// Asks for the target file and obtains the project text through a copy the
// host saves in the temporary folder. False when the user cancelled or no
// copy was obtained (the reason is then on the console).
bool PrepareExport(const std::string& title, const std::string& extension,
                   const std::string& filter, void*& project, std::string& projectPath,
                   std::string& targetPath, std::string& projectText);

// Reads a media file's length, rate and channels through the host's decoders.
bool ProbeWithReaper(const std::string& path, velm::MediaInfo& out);

}  // namespace rext
