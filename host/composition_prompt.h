// Asks which composition of an AAF file to import when more than one holds
// audio, showing what each holds.
#pragma once

#include <string>

namespace rext {

// composition: the number of the one the user took, or empty to leave the
// choice to the import (one composition with audio, or no dialog to ask
// with). False when the user cancelled: nothing is to be imported.
bool AskForComposition(const std::string& path, std::string& composition);

}  // namespace rext
