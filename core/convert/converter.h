// The project XML converter's state and its steps, private to the convert
// module. Each group of steps lives in its own source file:
//   converter.cpp      the driver: reading the document, the tempo map, warnings
//   routing.cpp        tracks, folders, channels, sends and their automation
//   arrangement_walk.cpp  the timeline walk: clips, windows, loops, markers, scenes
//   audio_items.cpp    audio items, warps, media paths and item placement
//   project_emit.cpp   the REAPER project lines
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "convert/convert.h"
#include "convert/midi.h"
#include "convert/records.h"
#include "rpp/rpp.h"
#include "tempo/tempo_map.h"
#include "util/counted_warnings.h"

namespace velm {
namespace convert {

constexpr int kMaxNesting = 65;
constexpr int kMaxLoopPasses = 100000;
// Loop passes of the whole document: looped clips nested in looped clips
// would otherwise multiply their passes into a conversion that never ends.
constexpr int64_t kMaxLoopPassesInDocument = kMaxLoopPasses;
constexpr double kEps = 1e-9;

inline bool Named(const pugi::xml_node& node, const char* name) {
  return std::strcmp(node.name(), name) == 0;
}

// True when a and b are the same edge (both infinite alike, or within 1e-9).
inline bool SameEdge(double a, double b) { return a == b || std::fabs(a - b) <= kEps; }

class Converter : public MidiContext {
 public:
  Converter(const ConvertOptions& options, ConvertReport& report, std::string sourcePath)
      : options_(options), report_(report), sourcePath_(std::move(sourcePath)) {}

  bool Convert(const std::string& projectBytes, const std::string& metadataBytes,
               RppSink& sink, std::string& error);

  const TempoMap& Tempo() const override { return tempoMap_; }
  void Warn(const std::string& text) override { warnings_.Add(text); }

 private:
  // Driver and tempo (converter.cpp).
  void IndexIds(const pugi::xml_node& root);
  bool InheritedUnitIsBeats(pugi::xml_node element) const;
  void BuildTempoMap(const pugi::xml_node& arrangement);
  void AppendWarnings();

  // Structure, channels, routing and their automation (routing.cpp).
  void AddStructure(const pugi::xml_node& structure);
  void SetupMaster(const pugi::xml_node& channel, const pugi::xml_node& track);
  int32_t NewTrack(const pugi::xml_node& element, int32_t depth, int32_t parent);
  void ApplyChannel(int32_t t, const pugi::xml_node& channel);
  void RouteTrack(int32_t i);
  Track& TrackAt(int32_t t) { return t == kMasterTrack ? master_ : tracks_[t]; }
  int32_t TrackFromId(const std::string& id) const;
  void RegisterTrackId(const pugi::xml_node& element, int32_t t);
  void RegisterChannelId(const pugi::xml_node& element, int32_t t);
  void RegisterParam(const pugi::xml_node& element, const ParamTarget& target);
  void ParameterAutomation(const pugi::xml_node& points, const View& view);

  // The arrangement walk (arrangement_walk.cpp).
  double Seconds(double x, bool beats) const { return beats ? tempoMap_.ToSeconds(x) : x; }
  void ToUnit(View& view, bool beats) const;
  void Walk(const pugi::xml_node& element, int32_t track, View view, MidiCollector* collector,
            int depth);
  void ProcessClip(const pugi::xml_node& clip, int32_t track, const View& parent, int depth,
                   double durationOverride);
  void MarkersLeaf(const pugi::xml_node& element, const View& view);
  void ConvertScenes(const pugi::xml_node& scenes);
  std::vector<std::pair<pugi::xml_node, int32_t>> SceneClips(const pugi::xml_node& content) const;

  // MIDI hooks: the MIDI readers fill the collectors, these place the results
  // (warped MIDI in audio_items.cpp, next to warped audio).
  void MidiLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                MidiCollector* collector);
  void EmitMidi(int32_t track, const View& view, const MidiCollector& events);
  void WarpedMidi(const pugi::xml_node& content, bool contentBeats,
                  std::vector<WarpMarker> markers, int32_t track, const View& view,
                  MidiCollector* collector, int depth);

  // Audio items and warps (audio_items.cpp).
  void AudioLeaf(const pugi::xml_node& element, int32_t track, const View& view, double rate,
                 bool preservePitch);
  void WarpsLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                 MidiCollector* collector, int depth);
  void AddItem(int32_t track, Item item);

  // The project lines (project_emit.cpp).
  void Emit(RppSink& sink, const pugi::xml_node& metadata) const;

  // Shared with the import, which reads mediaFolder; the converter does not.
  [[maybe_unused]] const ConvertOptions& options_;
  ConvertReport& report_;
  CountedWarnings warnings_;
  std::string sourcePath_;
  double timeOffset_ = 0;
  int32_t sampleRate_ = 0;  // the project's sample rate when the document gives one
  double frameRate_ = 0;    // timecode frames per second when given
  bool dropFrame_ = false;
  pugi::xml_document document_;
  std::unordered_map<std::string, pugi::xml_node> idIndex_;
  std::string applicationName_;
  bool isBitwig_ = false;
  TempoMap tempoMap_{120};
  double baseBpm_ = 120;
  int32_t numerator_ = 4, denominator_ = 4;
  std::vector<SigPoint> timeSignatures_;
  std::string tempoParamId_, timeSigParamId_;
  bool arrangementBeats_ = true;
  Track master_;
  bool hasMaster_ = false;
  std::vector<Track> tracks_;
  std::unordered_map<std::string, int32_t> trackIds_, channelIds_;
  std::unordered_map<std::string, ParamTarget> paramTargets_;
  std::vector<Marker> markers_;
  int32_t itemCount_ = 0;
  // Referenced contents being walked, outermost first, and those found to
  // reference themselves (they reached the nesting limit). A circular content
  // met again inside its own expansion stops at once, so clips that reference
  // an ancestor several times do not multiply the walk up to the limit.
  std::vector<pugi::xml_node> referencePath_;
  std::unordered_set<size_t> circularContent_;
  int64_t loopPassesLeft_ = kMaxLoopPassesInDocument;
  // Media paths resolved once per File element: a looped clip plays the same
  // file on every pass, so the path work and the file-system check repeat.
  struct MediaFile {
    std::string path;
    bool missing = false;  // the file is not on disk
  };
  std::unordered_map<size_t, MediaFile> mediaFiles_;
  std::unordered_set<std::string> missingListed_;  // paths in report_.missingMedia
  const MediaFile& ResolveMedia(const pugi::xml_node& file);
};

}  // namespace convert
}  // namespace velm
