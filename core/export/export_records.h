// What the AAF export reads from a REAPER project before it builds the AAF
// object graph: tracks with their clips, markers, media files and settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "aaf/auid.h"

namespace velm {

struct EnvPoint {
  double time = 0;  // seconds
  double value = 0;
};

// One piece of an item as it lands on the timeline, in project samples.
struct ClipOut {
  int64_t start = 0;
  int64_t end = 0;
  int32_t mediaIndex = 0;
  std::vector<int32_t> channels;  // 0-based source channels, in output order
  double sourceOffset = 0;        // seconds into the source at start
  double speed = 1.0;
  double volume = 1.0;
  std::vector<EnvPoint> volumeEnvelope;  // seconds from start; empty when constant
  int64_t fadeIn = 0;
  int64_t fadeOut = 0;
  int32_t fadeInShape = 0;
  int32_t fadeOutShape = 0;
  double fadeInCurvature = 0;  // REAPER's curve of the shape, -1..1
  double fadeOutCurvature = 0;
  bool mute = false;
  int64_t crossfadeIn = 0;
  int64_t crossfadeOut = 0;
  std::string name;          // the take's name; empty: named after the media file
  int32_t masterIndex = 0;   // the master mob it plays, in its media's masters
};

struct TrackIn {
  std::string name;
  double volume = 1.0;
  double pan = 0;
  bool mute = false;
  bool solo = false;
  std::vector<EnvPoint> volumeEnvelope;
  std::vector<EnvPoint> panEnvelope;  // values 0 (right) to 1 (left)
  std::vector<ClipOut> clips;
};

struct ExportMarker {
  double position = 0;  // seconds
  double length = 0;    // seconds; 0 for a plain marker
  std::string name;
  bool region = false;  // a region, also when its length is 0
};

enum MediaFormat : int32_t { kMediaPcm = 0, kMediaWav = 1, kMediaAiff = 2 };

struct ExportMedia {
  std::string path;
  bool exists = false;
  int32_t format = kMediaPcm;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bits = 16;
  int64_t length = 0;            // sample frames; 0 when no reader gave one
  std::vector<uint8_t> summary;  // file header for WAV and AIFF descriptors
  MobId masterMobId{};
  MobId sourceMobId{};
  bool embed = false;
  int64_t fileSize = 0;   // bytes when registered: what an embedded copy must hold
  int64_t maxExtent = 0;  // furthest source frame used, for files without a length
  std::string deferredWarning;  // raised only if a conversion asked for does not happen
  std::string convertedFrom;    // the source a new WAV file was converted from
  // A part of a WAV file embedded without a file of its own: the stream is
  // embedPrefix (a WAV header) followed by fileSize bytes of path from
  // embedOffset; the mobs are named mobName.
  bool embedRange = false;
  uint64_t embedOffset = 0;
  std::vector<uint8_t> embedPrefix;
  std::string mobName;
  // The master mobs over the file's source mob: one per distinct clip name,
  // as Pro Tools writes them, since applications name a clip after the
  // master mob it references. The first takes masterMobId. Filled once the
  // lanes are laid out (NameClipMasters).
  struct Master {
    std::string name;
    MobId mobId{};
  };
  std::vector<Master> masters;
};

// Everything read from the project.
struct ExportSession {
  int32_t sampleRate = 48000;
  int32_t timecodeRateNum = 30;
  int32_t timecodeRateDen = 1;
  int32_t timecodeFps = 30;
  bool dropFrame = false;
  double projectOffset = 0;  // seconds
  std::vector<TrackIn> tracks;
  std::vector<ExportMarker> markers;
  std::vector<ExportMedia> media;
  std::map<std::string, int32_t> mediaIndex;
};

// x rounded to the nearest integer, halves away from zero; values beyond the
// 64-bit range are held at its ends and NaN gives 0.
int64_t RoundToSamples(double x);

}  // namespace velm
