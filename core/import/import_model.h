// The records an AAF import collects before it writes the project XML:
// tracks, clips, their media sources and markers. Times are in seconds.
#pragma once

#include <string>
#include <vector>

namespace velm {
namespace aafimport {

// One automation point. hold: the value holds until the next point.
struct EnvPt {
  double time = 0;
  double value = 0;
  bool hold = false;
};

// One channel group of a clip: an index into the importer's essences and the
// 0-based channel of that media, or -1 for all its channels.
struct Source {
  int essence = 0;
  int channel = -1;
  // The channel the source mob's slot names (PhysicalTrackNumber), kept for
  // media whose channel count only the file could tell.
  int slotChannel = -1;
  bool operator<(const Source& other) const {
    return essence != other.essence ? essence < other.essence
                                    : channel < other.channel;
  }
  bool operator==(const Source& other) const {
    return essence == other.essence && channel == other.channel;
  }
};

// The curve of an AAF fade as the import reads it: straight, or any of the
// curved interpolations (which REAPER plays with one curved shape).
enum class FadeCurve { kLinear, kCurved };

// One audio item on a track.
struct Clip {
  double position = 0;      // timeline start
  double length = 0;        // timeline duration
  double sourceOffset = 0;  // media time where playback starts
  double rate = 1.0;        // media seconds per timeline second
  std::vector<Source> sources;
  std::string name;
  std::string sourceName;   // master clip or media name
  double mediaLength = 0;   // 0 when unknown
  double gain = 1.0;
  std::vector<EnvPt> gainEnvelope;  // times from the clip start
  double fadeIn = 0;
  double fadeOut = 0;
  FadeCurve fadeInCurve = FadeCurve::kLinear;
  FadeCurve fadeOutCurve = FadeCurve::kLinear;
  // REAPER's fade shape (0-6) and curvature where the file keeps them (files
  // this system wrote); -1: the shape follows from the curve.
  int fadeInShape = -1;
  int fadeOutShape = -1;
  double fadeInCurvature = 0;
  double fadeOutCurvature = 0;
  bool muted = false;    // from a selector's alternate
};

// Gain and pan of a whole track: the operation groups around a slot's whole
// segment, which the timeline walk hands to the track instead of its clips.
struct TrackMix {
  double volume = 1.0;  // linear factor
  double pan = 0.5;     // 0 left, 0.5 centre, 1 right
  std::vector<EnvPt> volumeEnvelope;  // absolute times
  std::vector<EnvPt> panEnvelope;
};

struct Track {
  std::string name;
  bool solo = false;
  bool mute = false;
  TrackMix mix;
  std::vector<Clip> clips;
};

struct MarkerInfo {
  double position = 0;
  double length = 0;
  bool region = false;  // a region, also when its length is 0
  std::string name;
  std::string color;  // "#rrggbb" or empty
};

}  // namespace aafimport
}  // namespace velm
