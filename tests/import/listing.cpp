/*
 * Parses a text listing into tracks, clips and markers in a single pass over its lines. Each line
 * is recognised by a fixed piece of text; track and clip lines open a new record, and the lines
 * after them fill it. The timecode format has to appear before the labels that depend on it. Clip
 * times given as labels are held as negative numbers during the pass, because the sample rate is
 * only worked out at the end, and are then turned into samples.
 */
#include "listing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace listing {
namespace {

// Finds the first place where the key is followed by a colon and a space. A quoted value runs to
// the closing quote and may contain double spaces; any other value ends at two spaces, so
// "30000/1001 (29.97)" stays whole. When the key is absent, value is left untouched, and callers
// rely on that to keep their defaults.
bool Field(const std::string& line, const std::string& key, std::string& value) {
  const size_t at = line.find(key + ": ");
  if (at == std::string::npos) return false;
  size_t begin = at + key.size() + 2;
  while (begin < line.size() && line[begin] == ' ') ++begin;
  if (begin < line.size() && line[begin] == '"') {
    const size_t end = line.find('"', begin + 1);
    value = line.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    return true;
  }
  size_t end = line.find("  ", begin);
  value = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  return true;
}

// Timecode of the listing: nominal frames per second, drop-frame flag and the
// real frame rate. Zero fps: numbers are plain samples.
struct TimecodeFormat {
  int fps = 0;
  bool drop = false;
  double rate = 0;
};

// A timecode label "hh:mm:ss:ff" (";" before the frames for drop-frame) in seconds.
double TimecodeSeconds(const std::string& text, const TimecodeFormat& tc) {
  int h = 0, m = 0, s = 0, f = 0;
  // The suppressed %*c accepts either ":" or ";" before the frames and does not count, so a full
  // label gives 4. Other text, or an unknown frame rate, gives 0.
  if (std::sscanf(text.c_str(), "%d:%d:%d%*c%d", &h, &m, &s, &f) != 4 || tc.rate <= 0) return 0;
  long long frames = (static_cast<long long>(h) * 3600 + m * 60 + s) * tc.fps + f;
  if (tc.drop) {
    const long long minutes = 60LL * h + m;
    // Drop-frame skips fps/15 labels each minute except every tenth: 2 at 30 fps. For 00:01:00;02
    // the label count is 1802, minus 2 is 1800 real frames, which is 60.06 s at 30000/1001.
    frames -= (tc.fps / 15) * (minutes - minutes / 10);
  }
  return static_cast<double>(frames) / tc.rate;
}

// A number, or a timecode label in seconds (negated, so that the caller can
// tell it apart and convert it to samples once the sample rate is known).
double Number(const std::string& line, const std::string& key, double def = 0,
              const TimecodeFormat* tc = nullptr) {
  std::string value;
  if (!Field(line, key, value)) return def;
  if (tc && tc->fps > 0 && value.find(':') != std::string::npos) {
    // The extra 1 keeps a label of zero apart from a plain 0: 0 s is stored as -1 and 2 s as -3.
    return -TimecodeSeconds(value, *tc) - 1;
  }
  return std::strtod(value.c_str(), nullptr);
}

// strtod stops at the first character that is not part of a number, so the part in brackets is
// ignored. Without a slash the denominator is 1; a zero denominator gives 0, which later code
// treats as unknown.
double ParseRate(const std::string& text) {  // "30000/1001 (29.97)"
  const double num = std::strtod(text.c_str(), nullptr);
  const size_t slash = text.find('/');
  const double den = slash == std::string::npos ? 1 : std::strtod(text.c_str() + slash + 1, nullptr);
  return den != 0 ? num / den : 0;
}

// Splits a value such as "CURV_LIN (480)" into the curve name before the first space and the
// length after the bracket. Without the field both outputs keep their values.
void ParseFade(const std::string& line, const char* key, std::string& curve, double& length) {
  std::string value;
  if (!Field(line, key, value)) return;
  const size_t paren = value.find('(');
  curve = value.substr(0, value.find(' '));
  if (paren != std::string::npos) length = std::strtod(value.c_str() + paren + 1, nullptr);
}

}  // namespace

// Returns false only when the file cannot be opened; lines it does not recognise are ignored.
// Tracks and markers are appended, so out should start empty.
bool ReadListing(const std::string& path, Listing& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  double endUnits = 0, endRate = 0, endSamples = 0, dominant = 0;
  bool inMarkers = false;
  // These point into vectors that may move their elements when they grow, so each is set again
  // right after its vector gets a new element.
  Track* track = nullptr;
  Clip* clip = nullptr;
  TimecodeFormat tc;
  bool timecodeNumbers = false;
  std::string pendingCrossfade;
  double pendingCrossfadeLength = 0;
  while (std::getline(in, line)) {
    std::string value;
    if (line.find("Composition End (EU)") != std::string::npos) {
      endUnits = std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
      if (Field(line, "EditRate", value)) endRate = ParseRate(value);
    } else if (line.find("Composition End (samples)") != std::string::npos) {
      endSamples = std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
    } else if (line.find("TC EditRrate") != std::string::npos) {
      tc.rate = ParseRate(line.substr(line.find(':') + 1));
    } else if (line.find("TC FPS") != std::string::npos) {
      const std::string text = line.substr(line.find(':') + 1);
      tc.fps = std::atoi(text.c_str());
      // "NDF" contains "DF", so it has to be ruled out first.
      tc.drop = text.find("NDF") == std::string::npos && text.find("DF") != std::string::npos;
    } else if (line.find("Composition Start (samples)") != std::string::npos) {
      out.compositionStart = std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
    } else if (line.find("Composition Start  ") != std::string::npos) {
      out.compositionStartSeconds = TimecodeSeconds(line.substr(line.find(':') + 2), tc);
    } else if (line.find("Dominant Sample Rate") != std::string::npos) {
      dominant = std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
    } else if (line.find("Markers :") != std::string::npos) {
      inMarkers = true;
      track = nullptr;
    } else if (line.find("AudioTrack[") != std::string::npos) {
      out.tracks.emplace_back();
      track = &out.tracks.back();
      clip = nullptr;
      // A crossfade must not carry over to the first clip of the next track.
      pendingCrossfade.clear();
      if (Field(line, "EditRate", value)) track->editRate = ParseRate(value);
      Field(line, "Name", track->name);
      track->solo = line.find("Solo: SOLO") != std::string::npos;
      track->mute = line.find("Mute: MUTE") != std::string::npos;
      if (Field(line, "Pan", value)) {
        track->hasPan = true;
        track->pan = std::strtod(value.c_str(), nullptr);
      }
    } else if (line.find("VideoTrack[") != std::string::npos) {
      // With no current track, the clip and crossfade lines of a video track are passed over.
      track = nullptr;
    } else if (track && line.find("Clip (") != std::string::npos && line.find("Start:") != std::string::npos) {
      track->clips.emplace_back();
      clip = &track->clips.back();
      clip->start = Number(line, "Start", 0, &tc);
      clip->length = Number(line, "Len", 0, &tc);
      clip->sourceOffset = Number(line, "SourceOffset", 0, &tc);
      timecodeNumbers = timecodeNumbers || clip->start < 0;
      clip->channels = static_cast<int>(Number(line, "Channels"));
      if (Field(line, "Gain", value)) {
        clip->hasGain = true;
        clip->gainDb = std::strtod(value.c_str(), nullptr);
      }
      ParseFade(line, "FadeIn", clip->fadeInCurve, clip->fadeIn);
      ParseFade(line, "FadeOut", clip->fadeOutCurve, clip->fadeOut);
      Field(line, "ClipName", clip->clipName);
      // Runs after ParseFade so that the crossfade replaces the clip's own fade-in. Clearing it
      // afterwards limits it to this one clip.
      if (!pendingCrossfade.empty()) {
        clip->fadeInCurve = pendingCrossfade;
        clip->fadeIn = pendingCrossfadeLength;
        pendingCrossfade.clear();
      }
    } else if (track && line.find("X-FADE:") != std::string::npos) {
      Field(line, "X-FADE", value);
      pendingCrossfade = value.substr(0, value.find(' '));
      pendingCrossfadeLength = Number(line, "Length");
      // The crossfade line stands between two clips: the one before it gets the fade-out now, the
      // next one gets the fade-in when it is read.
      if (clip) {
        clip->fadeOutCurve = pendingCrossfade;
        clip->fadeOut = pendingCrossfadeLength;
      }
    } else if (clip && line.find("_time:") != std::string::npos) {
      clip->volume.push_back(AutomationPoint{Number(line, "_time"), Number(line, "_value")});
    } else if (inMarkers && line.find("Marker[") != std::string::npos) {
      Marker marker;
      marker.start = Number(line, "Start");
      marker.length = Number(line, "Length");
      Field(line, "Color", marker.color);
      Field(line, "Label", marker.label);
      Field(line, "Comment", marker.comment);
      out.markers.push_back(marker);
    }
  }
  const double unitsSeconds = endRate > 0 ? endUnits / endRate : 0;
  // Samples divided by seconds: 250 units at 25 per second are 10 s, and 480000 samples over 10 s
  // give 48000. Without usable end values the dominant rate is used.
  out.sampleRate = unitsSeconds > 0 && endSamples > 0 ? endSamples / unitsSeconds : dominant;
  out.hasSampleNumbers = dominant > 0;
  if (timecodeNumbers) {
    const double rate = std::round(out.sampleRate);
    for (Track& t : out.tracks) {
      for (Clip& c : t.clips) {
        for (double* v : {&c.start, &c.length, &c.sourceOffset}) {
          // Undoes the encoding from Number: -3 becomes 2 s, or 96000 samples at 48000. Plain
          // numbers are not negative and stay as they are.
          if (*v < 0) *v = (-*v - 1) * rate;
        }
      }
    }
  }
  return true;
}

}  // namespace listing
