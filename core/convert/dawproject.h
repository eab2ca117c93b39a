// DAWproject archives (.dawproject): the project and metadata documents in a
// ZIP container, with the audio they embed.
#pragma once

#include <string>

#include "convert/convert.h"
#include "rpp/rpp.h"

namespace velm {

// The folder embedded media of an archive go to when options.mediaFolder is
// empty: "<name>-media" beside the archive.
std::string DawProjectMediaFolder(const std::string& archivePath, const ConvertOptions& options);

// Reads project.xml and, when present, metadata.xml from the archive,
// extracts the audio the project embeds (File with external="false", path
// relative to the archive root) into the media folder, and converts the
// project with its items referring to the extracted files. External files
// resolve relative to the archive's folder. On failure returns false with
// error set and nothing written to the sink.
bool ConvertDawProject(const std::string& archivePath, RppSink& sink,
                       const ConvertOptions& options, ConvertReport& report, std::string& error);

}  // namespace velm
