// What each composition of an AAF file holds, in the terms a user picks one
// by: its length, its audio and video tracks, its audio clips and how many of
// those refer to media the file does not hold. The import chooses by these,
// `velmora info` lists them and the extension asks with them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/auid.h"

namespace velm {
namespace aafimport {

struct CompositionFacts {
  std::string name;
  double length = 0;  // seconds, of the longest slot
  int audioTracks = 0;
  int videoTracks = 0;
  int audioClips = 0;    // source clips on the audio tracks (silence not counted)
  int missingClips = 0;  // of those, the ones whose mob chain reaches no media
  int FoundClips() const { return audioClips - missingClips; }
};

// The mobs of a file by id (directory entries) and the ids of mobs whose
// essence is embedded: what the facts need to follow a clip to its media.
struct MobIndex {
  std::map<MobId, int32_t> mobs;
  std::set<MobId> embedded;
};

MobIndex IndexMobs(const AafReader& reader);

// Whether a strong reference of this property may lead to source clips: the
// comments, attributes, KLV data and effect parameters of a component never
// do, and skipping them keeps walks over effect-heavy sequences short.
bool MayLeadToClips(uint16_t pid);

CompositionFacts DescribeComposition(const AafReader& reader, const MobIndex& index,
                                     AafReader::Object composition);

// The composition a user means: the most audio clips that reach media; the
// first of equals. -1 for an empty list.
int PreferredComposition(const std::vector<CompositionFacts>& facts);

// The index into candidates that the user's text names: a composition's
// exact name first, else its 1-based number in the list. -1 when neither.
int CompositionByNameOrNumber(const std::vector<CompositionFacts>& facts,
                              const std::string& text);

// "Reel 1" 1:02:03, 4 audio tracks, 1 video track, 76 audio clips (1 missing)
std::string FactsText(const CompositionFacts& facts);

}  // namespace aafimport
}  // namespace velm
