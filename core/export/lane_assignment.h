// Distributes a track's clips over lanes: an AAF track plays one clip at a
// time with one channel layout, a REAPER track may overlap items of several
// layouts. Overlaps with fades on both sides become crossfades.
#pragma once

#include <vector>

#include "export/export_records.h"
#include "export/export_warnings.h"

namespace velm {

using Lane = std::vector<ClipOut>;

// The lanes of one track, each in timeline order; a track without clips gets
// one empty lane.
std::vector<Lane> AssignLanes(std::vector<ClipOut> clips, ExportWarnings& warnings);

}  // namespace velm
