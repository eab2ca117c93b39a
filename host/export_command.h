// What the export actions do: ask for a target file, have the host save a
// copy of the project as RPP text, export it to AAF and report on the console.
#pragma once

#include <string>

#include "media/probe.h"

namespace rext {

void ExportProjectAaf(bool embed);
// Converts and consolidates the media into new WAV files and embeds them.
void ExportProjectAafConsolidated();

// Asks for the target file and obtains the project text through a copy the
// host saves in the temporary folder. False when the user cancelled or no
// copy was obtained (the reason is then on the console).
bool PrepareExport(const std::string& title, const std::string& extension,
                   const std::string& filter, void*& project, std::string& projectPath,
                   std::string& targetPath, std::string& projectText);

// Reads a media file's length, rate and channels through the host's decoders.
bool ProbeWithReaper(const std::string& path, velm::MediaInfo& out);

}  // namespace rext
