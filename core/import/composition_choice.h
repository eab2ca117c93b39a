// Which composition of an AAF file the import takes and what each of its
// slots holds. The import and the file summary both decide through these,
// so what `velmora info` shows is what an import does.
#pragma once

#include <set>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/auid.h"

namespace velm {
namespace aafimport {

// What a mob slot holds, from its segment's data definition: a well-known
// definition, else the definition's name.
enum class SlotKind { kOther, kSound, kPicture, kTimecode, kSoundMaster };

SlotKind ClassifySlot(const AafReader& reader, AafReader::Object slot);

// The compositions the import may take, in file order; it takes the first.
// Those marked top level; else those no other composition plays (references
// are followed as deep as the import follows them); else all of them.
std::vector<AafReader::Object> CandidateCompositions(
    const AafReader& reader, const std::vector<AafReader::Object>& compositions);

// Adds the mob id of every source reference below object (object included),
// following strong references down to the import's depth limit.
void CollectReferences(const AafReader& reader, AafReader::Object object,
                       std::set<MobId>& found, int depth = 0);

}  // namespace aafimport
}  // namespace velm
