// Cutting a clip list to a time window.
#pragma once

#include <vector>

#include "import/import_model.h"

namespace velm {
namespace aafimport {

// Cuts every clip to [from, to] seconds, moving the source offset, fades and
// gain envelope with a cut start; clips left shorter than 1e-6 s are dropped.
void TrimClips(std::vector<Clip>& clips, double from, double to);

}  // namespace aafimport
}  // namespace velm
