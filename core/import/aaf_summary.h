// What an AAF file holds, read without importing it: who wrote it, its
// compositions and the one an import takes, that composition's slots, the
// mobs and the media sources. `velmora info` prints this summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velm {

struct AafSlotSummary {
  int64_t id = 0;
  std::string kind;  // "sound", "picture", "timecode", "sound master", "event", ...
  std::string name;
  std::string rate;  // edit rate as "25" or "30000/1001"; empty when missing
  int sourceClips = 0;
};

struct AafCompositionSummary {
  std::string name;
  std::string usage;  // "top level", "sub-clip", "adjusted clip", an AUID, or empty
  size_t slots = 0;
  // 1-based number among the compositions an import may take (the number
  // `velmora import --composition` takes); 0 for the others.
  int number = 0;
  // For those: what they hold, as "1:02, 2 audio tracks, ..." text and counts.
  std::string facts;
  double length = 0;
  int audioTracks = 0, videoTracks = 0, audioClips = 0, missingClips = 0;
};

struct AafMediaSummary {
  std::string mob;         // source mob name
  std::string descriptor;  // descriptor class
  std::string rate;
  std::string location;    // URL or text locator of external media
  uint64_t channels = 0;
  int64_t length = 0;
  bool embedded = false;
  uint64_t embeddedBytes = 0;
};

struct AafSummary {
  std::string file;
  std::string company, product, version, date;  // of the last writer
  std::vector<AafCompositionSummary> compositions;
  int chosen = -1;  // index into compositions of the one an import takes
  std::vector<AafSlotSummary> slots;  // of the chosen composition
  size_t mobCount = 0;
  std::map<std::string, int> mobsByClass;
  std::vector<AafMediaSummary> media;
};

// Reads the summary of an AAF file; false with error set when it cannot be read.
bool SummarizeAaf(const std::string& path, AafSummary& summary, std::string& error);

// The summary as text for reading, and as a JSON document.
std::string FormatAafSummary(const AafSummary& summary);
std::string FormatAafSummaryJson(const AafSummary& summary);

}  // namespace velm
