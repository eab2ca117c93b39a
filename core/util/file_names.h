// Names that come from inside files (embedded essences, archive entries, MXF
// and clip names) and become file names.
#pragma once

#include <string>

namespace velm {

// name made usable as one file name on every system, because a project
// written on one may be opened on another: characters that Windows or POSIX
// refuse in a name ('/', '\', ':' which would name an alternate data stream,
// '*', '?', '"', '<', '>', '|', control characters) become '_', trailing dots
// and spaces go, and a Windows device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, with or without an extension) gets a '_' after
// it ("CON.wav" becomes "CON_.wav"). fallback when nothing is left.
std::string SafeFileName(const std::string& name, const std::string& fallback);

}  // namespace velm
