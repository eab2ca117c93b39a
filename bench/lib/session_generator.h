// Generates REAPER sessions for benchmarks: a project of N tracks x M items
// over a set of generated WAV files, written the way REAPER saves projects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velm_bench {

struct SessionShape {
  int tracks = 8;
  int itemsPerTrack = 10;
  int mediaFiles = 4;             // WAV files, used round-robin by the items
  int64_t mediaFrames = 48000;    // frames per file
  int channels = 2;               // channels of the even files
  bool oddFilesMono = true;       // odd files are mono (mixed layouts on a track)
  int sampleRate = 48000;
  double itemSeconds = 0.5;       // item length; items follow each other with a gap
};

struct Session {
  std::string folder;            // holds project.rpp and media/
  std::string projectPath;
  std::string projectText;
  std::vector<std::string> mediaPaths;
  uint64_t mediaBytes = 0;
};

// Writes the media files (skipped when a file of the right size is there) and
// the project into folder; the project names media as "media/<name>.wav".
Session WriteSession(const SessionShape& shape, const std::string& folder);

// Peak resident memory of this process in bytes since the last reset.
uint64_t PeakMemoryBytes();
// Starts a new peak-memory measurement (Linux: /proc/self/clear_refs).
void ResetPeakMemory();

}  // namespace velm_bench
