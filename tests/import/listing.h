// Reads the reference listings of the AAF corpus (one text file per AAF
// file, written by an independent reader) into records the tests compare.
#pragma once

#include <string>
#include <vector>

namespace listing {

struct AutomationPoint {
  double time = 0;  // fraction of the clip
  double value = 0;
};

struct Clip {
  double start = 0, length = 0, sourceOffset = 0;  // samples
  int channels = 0;
  bool hasGain = false;
  double gainDb = 0;
  std::string fadeInCurve, fadeOutCurve;  // CURV_LIN, CURV_LOG, CURV_PWR or empty
  double fadeIn = 0, fadeOut = 0;         // samples
  std::vector<AutomationPoint> volume;
  std::string clipName;
};

struct Track {
  std::string name;
  double editRate = 0;  // edit units per second
  bool solo = false, mute = false;
  bool hasPan = false;
  double pan = 0;
  std::vector<Clip> clips;
};

struct Marker {
  double start = 0, length = 0;  // samples
  std::string color, label, comment;
};

struct Listing {
  double sampleRate = 0;      // the rate the numbers are in
  double compositionStart = 0;  // samples
  double compositionStartSeconds = 0;  // from the timecode label
  // False when the listing had no audio rate: its sample numbers are all 0.
  bool hasSampleNumbers = false;
  std::vector<Track> tracks;
  std::vector<Marker> markers;
};

bool ReadListing(const std::string& path, Listing& out);

}  // namespace listing
