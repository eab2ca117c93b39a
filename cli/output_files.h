// What the commands share for naming and writing their output files.
#pragma once

#include <functional>
#include <string>

#include "rpp/rpp.h"

namespace cli {

// The path with its extension (if any) replaced by `extension` (".aaf", ".RPP").
std::string WithExtension(const std::string& path, const std::string& extension);

// A relative path taken from the current folder, without a trailing
// separator or "/."; an empty path stands for the current folder.
// Media are found and written relative to such paths, which must be absolute.
std::string AbsolutePath(const std::string& path);

// Writes text to path through "<path>.tmp" moved into place; false when
// anything fails, with no file left under either name.
bool WriteTextFile(const std::string& path, const std::string& text);

// Has `produce` write RPP lines (each followed by a line feed) into
// "<path>.tmp", which is moved onto path only when `produce` and every write
// succeeded. On failure error says why and no file is left behind.
using RppProducer = std::function<bool(velm::RppSink& sink, std::string& error)>;
bool WriteRppFile(const std::string& path, const RppProducer& produce, std::string& error);

}  // namespace cli
