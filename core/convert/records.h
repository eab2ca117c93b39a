// The records the project XML converter collects before it writes a REAPER
// project: tracks, routing, envelopes, items, markers, the walk's view and the
// MIDI events gathered while a clip's content is walked.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace velm {
namespace convert {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Track indices: positions in the track list, or one of these.
constexpr int32_t kMasterTrack = -1;
constexpr int32_t kNoTrack = -2;

// One envelope point; shape is REAPER's point shape (0 linear, 1 hold).
struct EnvPoint {
  double time = 0;  // seconds
  double value = 0;
  int32_t shape = 0;
};

// One item, audio or MIDI.
struct Item {
  double position = 0;  // seconds
  double length = 0;
  double sourceOffset = 0;
  double playRate = 1;
  bool preservePitch = true;
  bool muted = false;
  double fadeIn = 0, fadeOut = 0;
  int32_t fadeInShape = 0, fadeOutShape = 0;
  double fadeInCurvature = 0, fadeOutCurvature = 0;  // REAPER's curve of the shape
  double gain = 1;
  int32_t channelMode = 0;  // 0 all channels, 3 + n only channel n
  std::vector<EnvPoint> gainEnvelope;  // source seconds from the item start
  std::string name;
  std::string sourceType;  // "WAVE", "FLAC", "MP3", "VORBIS", "OPUS", "VIDEO", "MIDI"
  std::string file;
  std::vector<std::string> midiLines;
};

// A send, stored at the receiving track as REAPER does.
struct Receive {
  int32_t source = 0;
  int32_t mode = 0;  // 0 post-fader, 3 pre-fader
  double volume = 1;
  double pan = 0;
  bool mute = false;
  std::vector<EnvPoint> volumeEnvelope, panEnvelope;
};

struct Track {
  std::string name;
  uint32_t color = 0;  // 0 none, else a ReaperColor value
  double volume = 1;
  double pan = 0;
  bool mute = false, solo = false;
  int32_t channelCount = 2;
  int32_t depth = 0;
  int32_t parent = kNoTrack;
  bool mainSend = true;
  int32_t parentChannel = 0;  // first channel of the parent the main send feeds
  pugi::xml_node channel;
  std::vector<Receive> receives;
  std::vector<EnvPoint> volumeEnvelope, panEnvelope, muteEnvelope;
  std::vector<Item> items;
};

enum class ParamKind { TrackVolume, TrackPan, TrackMute, SendVolume, SendPan, Tempo, TimeSignature };

// What an automatable parameter id stands for.
struct ParamTarget {
  ParamKind kind = ParamKind::TrackVolume;
  int32_t track = kNoTrack;
  int32_t index = -1;  // receive index for the send kinds
  pugi::xml_node element;
  double scale = 1;
};

struct SigPoint {
  double beat = 0;
  int32_t numerator = 4, denominator = 4;
};

// A marker (end < 0) or a region.
struct Marker {
  double start = 0;  // seconds, negative before the project start
  double end = 0;    // of a region
  bool region = false;
  std::string name;
  uint32_t color = 0;
};

// What enclosing clips impose on the element being walked.
struct View {
  bool beats = true;    // unit of offset and of the current element's positions
  double offset = 0;    // project time of the current element's time 0
  double windowStart = -kInf, windowEnd = kInf;  // seconds
  double fadeIn = 0, fadeOut = 0;                // seconds
  bool muted = false;
  std::string name;
  double gain = 1;
  int32_t fadeInShape = 0, fadeOutShape = 0;
  double fadeInCurvature = 0, fadeOutCurvature = 0;  // REAPER's curve of the shape
  pugi::xml_node gainEnvelope;
  double gainEnvelopeOrigin = 0;  // seconds
};

// One MIDI event placed on the project timeline. order breaks ties on one
// tick: 0 note-off, 1 channel expression, 2 note-on, 3 per-note pressure.
struct MidiEvent {
  double beat = 0;
  int32_t order = 0;
  uint8_t status = 0, data1 = 0, data2 = 0;
};

// The MIDI events a clip's content yields, gathered into one item later.
struct MidiCollector {
  std::vector<MidiEvent> events;
  double firstSeconds = kInf;
  double lastSeconds = -kInf;

  void Add(double beat, double seconds, int32_t order, uint8_t status, uint8_t data1,
           uint8_t data2) {
    events.push_back(MidiEvent{beat, order, status, data1, data2});
    if (seconds < firstSeconds) firstSeconds = seconds;
    if (seconds > lastSeconds) lastSeconds = seconds;
  }
};

// A warp marker: content time contentTime plays at timeline time (seconds).
struct WarpMarker {
  double time = 0;
  double contentTime = 0;
};

}  // namespace convert
}  // namespace velm
