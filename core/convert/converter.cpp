// The project XML converter: reads the document, builds the tempo map, the
// tracks and their routing, flattens the arrangement into items, envelopes and
// markers, and writes the REAPER project lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "convert/convert.h"
#include "convert/midi.h"
#include "convert/mixer_values.h"
#include "convert/records.h"
#include "convert/rpp_writer.h"
#include "convert/xml_values.h"
#include "tempo/tempo_map.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/paths.h"

namespace velm {

namespace {

using convert::EnvPoint;
using convert::Item;
using convert::kInf;
using convert::kMasterTrack;
using convert::kNoTrack;
using convert::Marker;
using convert::MidiCollector;
using convert::ParamKind;
using convert::ParamTarget;
using convert::Receive;
using convert::SigPoint;
using convert::Track;
using convert::View;
using convert::WarpMarker;

using convert::AttrBool;
using convert::FirstTimelineChild;
using convert::IntegerOr;
using convert::IsSecondsUnit;
using convert::IsTimelineElement;
using convert::NumberOr;
using convert::ReadNumber;
using convert::ReaperColor;

constexpr int kMaxNesting = 65;
constexpr int kMaxLoopPasses = 100000;
// Loop passes of the whole document: looped clips nested in looped clips
// would otherwise multiply their passes into a conversion that never ends.
constexpr int64_t kMaxLoopPassesInDocument = kMaxLoopPasses;
constexpr double kEps = 1e-9;

bool Named(const pugi::xml_node& node, const char* name) {
  return std::strcmp(node.name(), name) == 0;
}

// True when a and b are the same edge (both infinite alike, or within 1e-9).
bool SameEdge(double a, double b) { return a == b || std::fabs(a - b) <= kEps; }

class Converter : public convert::MidiContext {
 public:
  Converter(const ConvertOptions& options, ConvertReport& report, std::string sourcePath)
      : options_(options), report_(report), sourcePath_(std::move(sourcePath)) {}

  bool Convert(const std::string& projectBytes, const std::string& metadataBytes,
               RppSink& sink, std::string& error);

  const TempoMap& Tempo() const override { return tempoMap_; }
  void Warn(const std::string& text) override { ++warningCounts_[text]; }

 private:
  // Driver and tempo.
  void IndexIds(const pugi::xml_node& root);
  bool InheritedUnitIsBeats(pugi::xml_node element) const;
  void BuildTempoMap(const pugi::xml_node& arrangement);
  void AppendWarnings();

  // Structure, channels and routing.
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

  // Timeline.
  double Seconds(double x, bool beats) const { return beats ? tempoMap_.ToSeconds(x) : x; }
  void ToUnit(View& view, bool beats) const;
  void Walk(const pugi::xml_node& element, int32_t track, View view, MidiCollector* collector,
            int depth);
  void ProcessClip(const pugi::xml_node& clip, int32_t track, const View& parent, int depth,
                   double durationOverride);
  void ParameterAutomation(const pugi::xml_node& points, const View& view);
  void MarkersLeaf(const pugi::xml_node& element, const View& view);
  void ConvertScenes(const pugi::xml_node& scenes);
  std::vector<std::pair<pugi::xml_node, int32_t>> SceneClips(const pugi::xml_node& content) const;

  // MIDI hooks: the MIDI readers fill the collectors, these place the results.
  void MidiLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                MidiCollector* collector);
  void EmitMidi(int32_t track, const View& view, const MidiCollector& events);
  void WarpedMidi(const pugi::xml_node& content, bool contentBeats,
                  std::vector<WarpMarker> markers, int32_t track, const View& view,
                  MidiCollector* collector, int depth);

  // Audio items and warps.
  void AudioLeaf(const pugi::xml_node& element, int32_t track, const View& view, double rate,
                 bool preservePitch);
  void WarpsLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                 MidiCollector* collector, int depth);
  void AddItem(int32_t track, Item item);

  void Emit(RppSink& sink, const pugi::xml_node& metadata) const;

  // Shared with the import, which reads mediaFolder; the converter does not.
  [[maybe_unused]] const ConvertOptions& options_;
  ConvertReport& report_;
  std::map<std::string, int32_t> warningCounts_;
  std::string sourcePath_;
  double timeOffset_ = 0;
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
    std::string missingWarning;  // empty when the file exists
  };
  std::unordered_map<size_t, MediaFile> mediaFiles_;
  const MediaFile& ResolveMedia(const pugi::xml_node& file);
};

// Keeps a referenced content on the reference path while it is walked.
class ReferenceScope {
 public:
  ReferenceScope(std::vector<pugi::xml_node>& path, const pugi::xml_node& content, bool active)
      : path_(path), active_(active) {
    if (active_) path_.push_back(content);
  }
  ~ReferenceScope() {
    if (active_) path_.pop_back();
  }
  ReferenceScope(const ReferenceScope&) = delete;
  ReferenceScope& operator=(const ReferenceScope&) = delete;

 private:
  std::vector<pugi::xml_node>& path_;
  bool active_;
};

// ---------------------------------------------------------------------------
// Driver and tempo

bool Converter::Convert(const std::string& projectBytes, const std::string& metadataBytes,
                        RppSink& sink, std::string& error) {
  pugi::xml_parse_result parsed =
      document_.load_buffer(projectBytes.data(), projectBytes.size());
  if (!parsed) {
    error = std::string("project.xml could not be parsed: ") + parsed.description();
    return false;
  }
  const pugi::xml_node project = document_.child("Project");
  if (!project) {
    error = "project.xml has no <Project> element";
    return false;
  }

  pugi::xml_document metaDocument;
  if (metadataBytes.empty()) {
    if (pugi::xml_node meta = project.child("xMetaData"))
      metaDocument.append_copy(meta).set_name("MetaData");
  } else {
    metaDocument.load_buffer(metadataBytes.data(), metadataBytes.size());
  }

  timeOffset_ = NumberOr(project, "xTimeOffset", 0);
  const pugi::xml_node application = project.child("Application");
  applicationName_ = application.attribute("name").value();
  isBitwig_ = applicationName_.find("Bitwig") != std::string::npos;
  report_.application = applicationName_;
  if (pugi::xml_attribute version = application.attribute("version"))
    report_.application += std::string(" ") + version.value();

  IndexIds(project);

  const pugi::xml_node arrangement = project.child("Arrangement");
  const pugi::xml_node lanes = arrangement.child("Lanes");
  arrangementBeats_ = !IsSecondsUnit(lanes.attribute("timeUnit").value());

  const pugi::xml_node transport = project.child("Transport");
  const pugi::xml_node tempo = transport.child("Tempo");
  baseBpm_ = NumberOr(tempo, "value", 120);
  if (!(baseBpm_ > 0)) baseBpm_ = 120;
  tempoParamId_ = tempo.attribute("id").value();
  const pugi::xml_node signature = transport.child("TimeSignature");
  numerator_ = IntegerOr(signature, "numerator", 4);
  denominator_ = IntegerOr(signature, "denominator", 4);
  if (numerator_ < 1 || numerator_ > 255) numerator_ = 4;
  if (denominator_ < 1 || denominator_ > 255) denominator_ = 4;
  timeSigParamId_ = signature.attribute("id").value();

  BuildTempoMap(arrangement);

  if (!tempoParamId_.empty())
    paramTargets_[tempoParamId_] = ParamTarget{ParamKind::Tempo, kNoTrack, -1, {}, 1};
  if (!timeSigParamId_.empty())
    paramTargets_[timeSigParamId_] = ParamTarget{ParamKind::TimeSignature, kNoTrack, -1, {}, 1};

  AddStructure(project.child("Structure"));

  View top;
  top.beats = arrangementBeats_;
  if (lanes) Walk(lanes, kNoTrack, top, nullptr, 0);
  if (pugi::xml_node markers = arrangement.child("Markers")) {
    View view = top;
    if (pugi::xml_attribute unit = markers.attribute("timeUnit"))
      ToUnit(view, !IsSecondsUnit(unit.value()));
    MarkersLeaf(markers, view);
  }
  const pugi::xml_node scenes = project.child("Scenes");
  if (itemCount_ == 0 && scenes.child("Scene")) ConvertScenes(scenes);

  Emit(sink, metaDocument.child("MetaData"));

  report_.trackCount = static_cast<int32_t>(tracks_.size());
  report_.itemCount = itemCount_;
  AppendWarnings();
  return true;
}

void Converter::AppendWarnings() {
  for (const auto& [text, count] : warningCounts_)
    report_.warnings.push_back(count >= 2 ? text + " (" + std::to_string(count) + "x)" : text);
}

void Converter::IndexIds(const pugi::xml_node& root) {
  // Depth-first in document order without recursion, so deep documents are safe.
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element) {
      if (pugi::xml_attribute id = node.attribute("id")) idIndex_[id.value()] = node;
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node != root) node = node.next_sibling();
  }
}

bool Converter::InheritedUnitIsBeats(pugi::xml_node element) const {
  for (; element && element.type() == pugi::node_element; element = element.parent()) {
    if (Named(element, "Arrangement") || Named(element, "Project")) break;
    if (pugi::xml_attribute unit = element.attribute("timeUnit"))
      return !IsSecondsUnit(unit.value());
  }
  return arrangementBeats_;
}

void Converter::BuildTempoMap(const pugi::xml_node& arrangement) {
  tempoMap_ = TempoMap(baseBpm_);
  std::vector<pugi::xml_node> tempoLanes, signatureLanes;
  if (pugi::xml_node n = arrangement.child("TempoAutomation")) tempoLanes.push_back(n);
  if (pugi::xml_node n = arrangement.child("TimeSignatureAutomation")) signatureLanes.push_back(n);

  // Automation lanes of the transport anywhere in the arrangement, but never
  // inside clips.
  const pugi::xml_node lanes = arrangement.child("Lanes");
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node c = lanes.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  while (!stack.empty()) {
    const pugi::xml_node node = stack.back();
    stack.pop_back();
    if (node.type() != pugi::node_element || Named(node, "Clip")) continue;
    if (Named(node, "Points")) {
      const std::string parameter = node.child("Target").attribute("parameter").value();
      if (!parameter.empty() && parameter == tempoParamId_)
        tempoLanes.push_back(node);
      else if (!parameter.empty() && parameter == timeSigParamId_)
        signatureLanes.push_back(node);
    }
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }

  if (!tempoLanes.empty()) {
    const pugi::xml_node tempo = document_.child("Project").child("Transport").child("Tempo");
    const double lo = NumberOr(tempo, "min", 20), hi = NumberOr(tempo, "max", 666);
    // Lanes that disagree on the time unit are brought to the unit of the
    // last one through the base tempo.
    const bool beats = InheritedUnitIsBeats(tempoLanes.back());
    const TempoMap base(baseBpm_);
    std::vector<TempoMap::Point> points;
    for (const pugi::xml_node& lane : tempoLanes) {
      const bool laneBeats = InheritedUnitIsBeats(lane);
      const bool normalized = std::strcmp(lane.attribute("unit").value(), "normalized") == 0;
      for (pugi::xml_node p = lane.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element) continue;
        double time = 0, value = 0;
        if (!ReadNumber(p, "time", time) || !ReadNumber(p, "value", value)) continue;
        if (normalized) value = lo + (hi - lo) * value;
        if (laneBeats != beats) time = beats ? base.ToBeats(time) : base.ToSeconds(time);
        const bool linear = std::strcmp(p.attribute("interpolation").value(), "hold") != 0;
        points.push_back(TempoMap::Point{time, value, linear});
      }
    }
    if (!points.empty()) tempoMap_.Build(std::move(points), !beats);
  }

  for (const pugi::xml_node& lane : signatureLanes) {
    const bool beats = InheritedUnitIsBeats(lane);
    for (pugi::xml_node p = lane.child("TimeSignaturePoint"); p;
         p = p.next_sibling("TimeSignaturePoint")) {
      double time = 0;
      if (!ReadNumber(p, "time", time)) continue;
      const int32_t num = IntegerOr(p, "numerator", 4), den = IntegerOr(p, "denominator", 4);
      // REAPER packs the signature into one number; values beyond 255 would
      // corrupt it, just as for the base signature.
      if (num < 1 || num > 255 || den < 1 || den > 255) continue;
      timeSignatures_.push_back(SigPoint{beats ? time : tempoMap_.ToBeats(time), num, den});
    }
  }
  std::stable_sort(timeSignatures_.begin(), timeSignatures_.end(),
                   [](const SigPoint& a, const SigPoint& b) { return a.beat < b.beat; });
  if (!timeSignatures_.empty() && timeSignatures_.front().beat < kEps) {
    numerator_ = timeSignatures_.front().numerator;
    denominator_ = timeSignatures_.front().denominator;
  }
}

// ---------------------------------------------------------------------------
// Structure, channels and routing

void Converter::RegisterTrackId(const pugi::xml_node& element, int32_t t) {
  const std::string id = element.attribute("id").value();
  if (!id.empty()) trackIds_[id] = t;
}

void Converter::RegisterChannelId(const pugi::xml_node& element, int32_t t) {
  const std::string id = element.attribute("id").value();
  if (!id.empty()) channelIds_[id] = t;
}

void Converter::RegisterParam(const pugi::xml_node& element, const ParamTarget& target) {
  const std::string id = element.attribute("id").value();
  if (!id.empty()) paramTargets_[id] = target;
}

int32_t Converter::TrackFromId(const std::string& id) const {
  auto t = trackIds_.find(id);
  if (t != trackIds_.end()) return t->second;
  auto c = channelIds_.find(id);
  if (c != channelIds_.end()) return c->second;
  return kNoTrack;
}

void Converter::AddStructure(const pugi::xml_node& structure) {
  // Folders are entered through an explicit stack, so nesting depth is only
  // bounded by memory. Each frame walks the children of one container.
  struct Frame {
    pugi::xml_node next;  // next child to look at
    int32_t depth;
    int32_t parent;
    pugi::xml_node skip;  // a child adopted as the folder's bus
    bool atRoot;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{structure.first_child(), 0, kNoTrack, {}, true});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.next) {
      stack.pop_back();
      continue;
    }
    const pugi::xml_node c = frame.next;
    frame.next = c.next_sibling();
    if (c == frame.skip || c.type() != pugi::node_element) continue;
    const int32_t depth = frame.depth, parent = frame.parent;
    const bool atRoot = frame.atRoot;

    if (Named(c, "Channel")) {
      if (!atRoot) continue;
      if (std::strcmp(c.attribute("role").value(), "master") == 0 && !hasMaster_) {
        SetupMaster(c, {});
      } else {
        const int32_t t = NewTrack(c, depth, parent);
        tracks_[t].channel = c;
        RegisterChannelId(c, t);
      }
      continue;
    }
    if (!Named(c, "Track")) continue;

    pugi::xml_node channel = c.child("Channel");
    const bool folder = convert::HasContentType(c, "tracks") || c.child("Track");
    if (!folder && channel && std::strcmp(channel.attribute("role").value(), "master") == 0 &&
        atRoot && !hasMaster_) {
      SetupMaster(channel, c);
      continue;
    }
    const int32_t t = NewTrack(c, depth, parent);
    RegisterTrackId(c, t);
    pugi::xml_node adopted;
    if (folder && !channel) {
      // A folder without a channel of its own takes its bus child's channel.
      for (pugi::xml_node tc = c.child("Track"); tc; tc = tc.next_sibling("Track")) {
        const pugi::xml_node tcChannel = tc.child("Channel");
        if (!tc.child("Track") && !convert::HasContentType(tc, "tracks") && tcChannel &&
            std::strcmp(tcChannel.attribute("role").value(), "master") == 0) {
          channel = tcChannel;
          RegisterTrackId(tc, t);
          adopted = tc;
          break;
        }
      }
    }
    if (channel) {
      tracks_[t].channel = channel;
      RegisterChannelId(channel, t);
    }
    if (folder) stack.push_back(Frame{c.first_child(), depth + 1, t, adopted, false});
  }

  if (hasMaster_) ApplyChannel(kMasterTrack, master_.channel);
  for (int32_t i = 0; i < static_cast<int32_t>(tracks_.size()); ++i)
    if (tracks_[i].channel) ApplyChannel(i, tracks_[i].channel);

  if (hasMaster_) RouteTrack(kMasterTrack);
  for (int32_t i = 0; i < static_cast<int32_t>(tracks_.size()); ++i)
    if (tracks_[i].channel) RouteTrack(i);
}

void Converter::SetupMaster(const pugi::xml_node& channel, const pugi::xml_node& track) {
  hasMaster_ = true;
  const pugi::xml_node named = track ? track : channel;
  master_.name = named.attribute("name").value();
  master_.color = ReaperColor(named.attribute("color").value());
  if (track) RegisterTrackId(track, kMasterTrack);
  RegisterChannelId(channel, kMasterTrack);
  master_.channel = channel;
}

int32_t Converter::NewTrack(const pugi::xml_node& element, int32_t depth, int32_t parent) {
  Track track;
  track.name = element.attribute("name").value();
  track.color = ReaperColor(element.attribute("color").value());
  track.depth = depth;
  track.parent = parent;
  tracks_.push_back(std::move(track));
  return static_cast<int32_t>(tracks_.size()) - 1;
}

void Converter::ApplyChannel(int32_t t, const pugi::xml_node& channel) {
  Track& track = TrackAt(t);
  int32_t count = IntegerOr(channel, "audioChannels", 2);
  if (count % 2 != 0 && count < 2147483647) ++count;
  track.channelCount = count < 3 ? 2 : count;
  if (pugi::xml_node volume = channel.child("Volume")) {
    track.volume = convert::VolumeValue(volume, NumberOr(volume, "value", 1), "");
    RegisterParam(volume, ParamTarget{ParamKind::TrackVolume, t, -1, volume, 1});
  }
  if (pugi::xml_node pan = channel.child("Pan")) {
    track.pan = convert::PanValue(pan, NumberOr(pan, "value", 0.5), "");
    RegisterParam(pan, ParamTarget{ParamKind::TrackPan, t, -1, pan, 1});
  }
  if (pugi::xml_node mute = channel.child("Mute")) {
    track.mute = AttrBool(mute, "value", false);
    RegisterParam(mute, ParamTarget{ParamKind::TrackMute, t, -1, mute, 1});
  }
  track.solo = AttrBool(channel, "solo", false);
  // A child that carries one channel of its folder's multichannel layout.
  const int32_t parentChannel = IntegerOr(channel, "xParentChannel", 0);
  track.parentChannel = parentChannel < 0 || parentChannel > 127 ? 0 : parentChannel;
  if (channel.child("Devices").first_child()) Warn("Devices are not converted");
}

void Converter::RouteTrack(int32_t i) {
  const pugi::xml_node ch = TrackAt(i).channel;
  if (i != kMasterTrack) {
    const std::string destination = ch.attribute("destination").value();
    if (!destination.empty()) {
      auto found = channelIds_.find(destination);
      if (found == channelIds_.end()) {
        Warn("Output routing to an unknown channel was replaced by the master");
      } else {
        const int32_t f = found->second;
        if (f != kMasterTrack && f != i && f != tracks_[i].parent) {
          tracks_[i].mainSend = false;
          tracks_[f].receives.push_back(Receive{i, 0, 1, 0, false, {}, {}});
        }
      }
    }
  }
  for (pugi::xml_node send = ch.child("Sends").child("Send"); send;
       send = send.next_sibling("Send")) {
    auto found = channelIds_.find(send.attribute("destination").value());
    if (found == channelIds_.end() || found->second == i) {
      Warn("A send to an unknown channel was skipped");
      continue;
    }
    const int32_t f = found->second;
    if (i == kMasterTrack || f == kMasterTrack) {
      Warn("Sends from or to the master channel are not possible in REAPER and were skipped");
      continue;
    }
    const pugi::xml_node vol = send.child("Volume"), pan = send.child("Pan");
    double scale = 1;
    double volMax = 0;
    // Bitwig writes send levels 12 dB below what its mixer shows.
    if (isBitwig_ && std::strcmp(vol.attribute("unit").value(), "linear") == 0 &&
        ReadNumber(vol, "max", volMax) && volMax <= 1.0001)
      scale = 3.9810717055349722;
    Receive receive;
    receive.source = i;
    receive.mode = std::strcmp(send.attribute("type").value(), "pre") == 0 ? 3 : 0;
    receive.volume = vol ? convert::VolumeValue(vol, NumberOr(vol, "value", 1), "") * scale : 1;
    receive.pan = pan ? convert::PanValue(pan, NumberOr(pan, "value", 0.5), "") : 0;
    receive.mute = !AttrBool(send.child("Enable"), "value", true);
    tracks_[f].receives.push_back(std::move(receive));
    const int32_t r = static_cast<int32_t>(tracks_[f].receives.size()) - 1;
    RegisterParam(vol, ParamTarget{ParamKind::SendVolume, f, r, vol, scale});
    RegisterParam(pan, ParamTarget{ParamKind::SendPan, f, r, pan, 1});
  }
}

// ---------------------------------------------------------------------------
// Timeline walk

void Converter::ToUnit(View& view, bool beats) const {
  if (view.beats == beats) return;
  view.offset = beats ? tempoMap_.ToBeats(view.offset) : tempoMap_.ToSeconds(view.offset);
  view.beats = beats;
}

void Converter::Walk(const pugi::xml_node& element, int32_t track, View view,
                     MidiCollector* collector, int depth) {
  if (depth >= kMaxNesting) {
    Warn("Timeline nesting too deep (circular clip references?)");
    for (const pugi::xml_node& n : referencePath_) circularContent_.insert(n.hash_value());
    return;
  }
  if (pugi::xml_attribute unit = element.attribute("timeUnit"))
    ToUnit(view, !IsSecondsUnit(unit.value()));
  if (pugi::xml_attribute ref = element.attribute("track")) {
    const int32_t t = TrackFromId(ref.value());
    if (t == kNoTrack)
      Warn("Lanes refer to an unknown track");
    else
      track = t;
  }

  if (Named(element, "Lanes")) {
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
      if (IsTimelineElement(c)) Walk(c, track, view, collector, depth + 1);
  } else if (Named(element, "Clips")) {
    for (pugi::xml_node c = element.child("Clip"); c; c = c.next_sibling("Clip"))
      ProcessClip(c, track, view, depth + 1, std::nan(""));
  } else if (Named(element, "Notes") || Named(element, "Points")) {
    MidiLeaf(element, track, view, collector);
  } else if (Named(element, "Audio") || Named(element, "Video")) {
    ToUnit(view, false);
    AudioLeaf(element, track, view, 1,
              std::strcmp(element.attribute("algorithm").value(), "repitch") != 0);
  } else if (Named(element, "Warps")) {
    WarpsLeaf(element, track, view, collector, depth);
  } else if (Named(element, "Markers") || Named(element, "markers")) {
    MarkersLeaf(element, view);
  } else if (Named(element, "ClipSlot")) {
    Warn("Clip launcher slots inside the arrangement were skipped");
  }
}

void Converter::MidiLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                         MidiCollector* collector) {
  MidiCollector local;
  MidiCollector& events = collector ? *collector : local;
  if (Named(element, "Notes")) {
    convert::CollectNotes(*this, element, view, events);
  } else {
    const pugi::xml_node target = element.child("Target");
    if (pugi::xml_attribute expression = target.attribute("expression"))
      convert::ExpressionLeaf(*this, element, expression.value(),
                              IntegerOr(target, "channel", 0), IntegerOr(target, "controller", 0),
                              IntegerOr(target, "key", 0), view, events, 1);
    else
      ParameterAutomation(element, view);
  }
  if (!collector && !local.events.empty()) EmitMidi(track, view, local);
}

void Converter::EmitMidi(int32_t track, const View& view, const MidiCollector& events) {
  Item item;
  if (convert::MakeMidiItem(tempoMap_, view, events, item)) AddItem(track, std::move(item));
}

void Converter::ParameterAutomation(const pugi::xml_node& points, const View& view) {
  const std::string parameter = points.child("Target").attribute("parameter").value();
  auto found = paramTargets_.find(parameter);
  if (found == paramTargets_.end()) {
    if (parameter.empty() || (parameter != tempoParamId_ && parameter != timeSigParamId_))
      Warn("Automation of an unknown parameter was skipped");
    return;
  }
  const ParamTarget& target = found->second;
  std::vector<EnvPoint>* envelope = nullptr;
  switch (target.kind) {
    case ParamKind::Tempo:
    case ParamKind::TimeSignature:
      return;
    case ParamKind::TrackVolume:
      envelope = &TrackAt(target.track).volumeEnvelope;
      break;
    case ParamKind::TrackPan:
      envelope = &TrackAt(target.track).panEnvelope;
      break;
    case ParamKind::TrackMute:
      if (target.track == kMasterTrack) {
        Warn("Master mute automation is not converted");
        return;
      }
      envelope = &TrackAt(target.track).muteEnvelope;
      break;
    case ParamKind::SendVolume:
      envelope = &tracks_[target.track].receives[target.index].volumeEnvelope;
      break;
    case ParamKind::SendPan:
      envelope = &tracks_[target.track].receives[target.index].panEnvelope;
      break;
  }
  const std::string unit = points.attribute("unit").value();
  for (pugi::xml_node p = points.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element) continue;
    double time = 0, v = 0;
    if (!ReadNumber(p, "time", time)) continue;
    if (Named(p, "BoolPoint"))
      v = AttrBool(p, "value", false) ? 1 : 0;
    else if (!ReadNumber(p, "value", v))
      continue;
    const double t = Seconds(view.offset + time, view.beats);
    if (t < view.windowStart - kEps || t > view.windowEnd + kEps) continue;
    int32_t shape =
        Named(p, "RealPoint") && std::strcmp(p.attribute("interpolation").value(), "hold") != 0
            ? 0
            : 1;
    double value = 0;
    switch (target.kind) {
      case ParamKind::TrackVolume:
        value = convert::VolumeValue(target.element, v, unit);
        break;
      case ParamKind::SendVolume:
        value = convert::VolumeValue(target.element, v, unit) * target.scale;
        break;
      case ParamKind::TrackPan:
      case ParamKind::SendPan:
        // REAPER pan envelopes run from right to left.
        value = -convert::PanValue(target.element, v, unit);
        break;
      default:  // mute: REAPER's envelope is 1 where the track plays
        value = v > 0.5 ? 0 : 1;
        shape = 1;
        break;
    }
    envelope->push_back(EnvPoint{std::max(t, 0.0), value, shape});
  }
}

void Converter::ProcessClip(const pugi::xml_node& clip, int32_t track, const View& parent,
                            int depth, double durationOverride) {
  const View& P = parent;
  const pugi::xml_attribute contentUnit = clip.attribute("contentTimeUnit");
  const pugi::xml_attribute fadeUnit = clip.attribute("fadeTimeUnit");
  const bool contentBeats = contentUnit ? !IsSecondsUnit(contentUnit.value()) : P.beats;
  const bool fadeBeats = fadeUnit ? !IsSecondsUnit(fadeUnit.value()) : P.beats;

  const double time = NumberOr(clip, "time", 0);
  const double playStart = NumberOr(clip, "playStart", 0);
  double playStop = 0, duration = 0, loopStart = 0, loopEnd = 0;
  const bool hasPlayStop = ReadNumber(clip, "playStop", playStop);
  bool hasDuration = ReadNumber(clip, "duration", duration);
  if (!std::isnan(durationOverride)) {
    hasDuration = true;
    duration = durationOverride;
  }
  const bool loops = ReadNumber(clip, "loopStart", loopStart) &&
                     ReadNumber(clip, "loopEnd", loopEnd) && loopEnd > loopStart + kEps &&
                     loopEnd > playStart;

  const double pos = P.offset + time;
  double contentPos = pos;
  if (contentBeats != P.beats)
    contentPos = contentBeats ? tempoMap_.ToBeats(pos) : tempoMap_.ToSeconds(pos);
  double startSec = Seconds(pos, P.beats);
  const double clipStartSec = startSec;
  double endSec = kInf;
  if (hasDuration)
    endSec = Seconds(pos + duration, P.beats);
  else if (hasPlayStop)
    endSec = Seconds(contentPos + playStop - playStart, contentBeats);

  // Fades. A fade of 0 stays exactly 0, and rounding never makes a converted
  // fade negative.
  double fadeIn = NumberOr(clip, "fadeInTime", 0);
  double fadeOut = NumberOr(clip, "fadeOutTime", 0);
  if (fadeIn < 0) {
    // A negative fade-in extends the clip to the left and fades over the extension.
    const double newStart =
        fadeBeats ? tempoMap_.ToSeconds(tempoMap_.ToBeats(startSec) + fadeIn) : startSec + fadeIn;
    fadeIn = std::max(startSec - newStart, 0.0);
    startSec = newStart;
  } else if (fadeIn > 0 && fadeBeats) {
    fadeIn = std::max(tempoMap_.ToSeconds(tempoMap_.ToBeats(startSec) + fadeIn) - startSec, 0.0);
  } else if (!(fadeIn > 0)) {
    fadeIn = 0;
  }
  if (std::isfinite(endSec) && fadeOut > 0) {
    if (fadeBeats)
      fadeOut = std::max(endSec - tempoMap_.ToSeconds(tempoMap_.ToBeats(endSec) - fadeOut), 0.0);
  } else {
    fadeOut = 0;
  }

  View C = P;
  C.beats = contentBeats;
  C.offset = contentPos;
  C.windowStart = std::max(startSec, P.windowStart);
  C.windowEnd = std::min(endSec, P.windowEnd);
  if (!(C.windowEnd - C.windowStart > kEps)) return;
  const bool startCut = startSec < P.windowStart - kEps;
  const bool endCut = endSec > P.windowEnd + kEps;
  C.fadeIn = startCut ? P.fadeIn : fadeIn;
  C.fadeOut = endCut ? P.fadeOut : fadeOut;
  C.fadeInShape = startCut ? 0 : clip.attribute("xFadeInShape").as_int(0);
  C.fadeOutShape = endCut ? 0 : clip.attribute("xFadeOutShape").as_int(0);
  C.muted = P.muted || !AttrBool(clip, "enable", true);
  if (pugi::xml_attribute name = clip.attribute("name")) C.name = name.value();
  C.gain = P.gain * NumberOr(clip, "xGain", 1);
  C.gainEnvelope = clip.child("xGainEnvelope");
  C.gainEnvelopeOrigin = C.gainEnvelope ? clipStartSec : 0;

  pugi::xml_node content = FirstTimelineChild(clip);
  const bool referenced = !content;
  if (referenced) {
    pugi::xml_attribute reference = clip.attribute("reference");
    if (!reference) return;
    auto found = idIndex_.find(reference.value());
    if (found == idIndex_.end()) {
      Warn("A linked clip refers to missing content");
      return;
    }
    content = found->second;
    if (circularContent_.count(content.hash_value()) &&
        std::find(referencePath_.begin(), referencePath_.end(), content) != referencePath_.end()) {
      Warn("Timeline nesting too deep (circular clip references?)");
      return;
    }
  }
  const ReferenceScope scope(referencePath_, content, referenced);

  MidiCollector local;
  if (loops) {
    double iterStart = contentPos, from = playStart;
    for (int pass = 0; pass < kMaxLoopPasses; ++pass) {
      if (--loopPassesLeft_ < 0) {
        Warn("Too many loop repetitions; the rest of the looped clips was left out");
        break;
      }
      const double h = Seconds(iterStart, contentBeats);
      const double g = Seconds(iterStart + loopEnd - from, contentBeats);
      const double ws = std::max(C.windowStart, h), we = std::min(C.windowEnd, g);
      if (we - ws > kEps) {
        View I = C;
        I.offset = iterStart - from;
        I.windowStart = ws;
        I.windowEnd = we;
        I.fadeIn = SameEdge(ws, C.windowStart) ? C.fadeIn : 0;
        I.fadeOut = SameEdge(we, C.windowEnd) ? C.fadeOut : 0;
        Walk(content, track, I, &local, depth + 1);
      }
      if (g >= C.windowEnd - kEps) break;
      if (!std::isfinite(C.windowEnd)) {
        Warn("A looped clip without length was played only once");
        break;
      }
      iterStart += loopEnd - from;
      from = loopStart;
    }
  } else {
    View I = C;
    I.offset = contentPos - playStart;
    if (hasPlayStop) {
      const double x = Seconds(contentPos + playStop - playStart, contentBeats);
      if (x < I.windowEnd) {
        I.windowEnd = x;
        I.fadeOut = 0;
      }
    }
    if (I.windowEnd - I.windowStart > kEps) Walk(content, track, I, &local, depth + 1);
  }
  if (!local.events.empty()) EmitMidi(track, C, local);
}

void Converter::MarkersLeaf(const pugi::xml_node& element, const View& view) {
  for (pugi::xml_node m = element.child("Marker"); m; m = m.next_sibling("Marker")) {
    double time = 0;
    if (!ReadNumber(m, "time", time)) continue;
    const double t = Seconds(view.offset + time, view.beats);
    if (t < view.windowStart - kEps || t > view.windowEnd + kEps) continue;
    double length = 0;
    Marker marker;
    marker.start = t > 0 ? t : 0;
    marker.end = ReadNumber(m, "xDuration", length) && length > 0 ? t + length : -1;
    marker.name = m.attribute("name").value();
    marker.color = ReaperColor(m.attribute("color").value());
    markers_.push_back(std::move(marker));
  }
}

std::vector<std::pair<pugi::xml_node, int32_t>> Converter::SceneClips(
    const pugi::xml_node& content) const {
  std::vector<std::pair<pugi::xml_node, int32_t>> clips;
  std::vector<std::pair<pugi::xml_node, int32_t>> stack{{content, kNoTrack}};
  while (!stack.empty()) {
    auto [element, track] = stack.back();
    stack.pop_back();
    if (pugi::xml_attribute ref = element.attribute("track")) {
      const int32_t t = TrackFromId(ref.value());
      if (t != kNoTrack) track = t;
    }
    if (Named(element, "ClipSlot")) {
      if (pugi::xml_node clip = element.child("Clip")) clips.emplace_back(clip, track);
      continue;
    }
    for (pugi::xml_node c = element.last_child(); c; c = c.previous_sibling())
      if (IsTimelineElement(c)) stack.emplace_back(c, track);
  }
  return clips;
}

void Converter::ConvertScenes(const pugi::xml_node& scenes) {
  const int32_t itemsBefore = itemCount_;
  double pos = 0;  // beats
  int n = 0;
  for (pugi::xml_node scene = scenes.child("Scene"); scene; scene = scene.next_sibling("Scene")) {
    ++n;
    const pugi::xml_node content = FirstTimelineChild(scene);
    if (!content) continue;
    const auto clips = SceneClips(content);
    if (clips.empty()) continue;
    const bool beats = InheritedUnitIsBeats(content);

    double length = 0;
    for (const auto& entry : clips) {
      const pugi::xml_node& clip = entry.first;
      double clipLength = 0;
      bool lengthBeats = beats;
      if (!(ReadNumber(clip, "duration", clipLength) && clipLength > 0)) {
        clipLength = NumberOr(clip, "playStop", 0) - NumberOr(clip, "playStart", 0);
        if (pugi::xml_attribute unit = clip.attribute("contentTimeUnit"))
          lengthBeats = !IsSecondsUnit(unit.value());
      }
      if (!lengthBeats) clipLength = clipLength * tempoMap_.BpmAtBeat(pos) / 60;
      length = std::max(length, clipLength);
    }
    if (!(length > kEps)) continue;

    // The clips play in the scene's own unit, so their durations keep it.
    View view;
    view.beats = beats;
    view.offset = beats ? pos : tempoMap_.ToSeconds(pos);
    const double loopLength =
        beats ? length : tempoMap_.ToSeconds(pos + length) - tempoMap_.ToSeconds(pos);
    for (const auto& [clip, track] : clips) {
      const bool looped = clip.attribute("loopStart") && clip.attribute("loopEnd");
      ProcessClip(clip, track, view, 0, looped ? loopLength : std::nan(""));
    }
    Marker region;
    region.start = tempoMap_.ToSeconds(pos);
    region.end = tempoMap_.ToSeconds(pos + length);
    region.name = scene.attribute("name").value();
    if (region.name.empty()) region.name = "Scene " + std::to_string(n);
    region.color = ReaperColor(scene.attribute("color").value());
    markers_.push_back(std::move(region));
    pos += length;
  }
  if (itemCount_ > itemsBefore)
    Warn("The arrangement was empty, so clip launcher scenes were laid out one after another");
}

// ---------------------------------------------------------------------------
// Audio items and warps

void Converter::AudioLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                          double rate, bool preservePitch) {
  const pugi::xml_node file = element.child("File");
  const char* given = file.attribute("path").value();
  if (!*given) return;
  if (!AttrBool(file, "external", false)) {
    Warn(std::string("Media embedded in the project is not supported: ") + given);
    return;
  }
  const MediaFile& media = ResolveMedia(file);
  if (!media.missingWarning.empty()) Warn(media.missingWarning);
  if (track == kMasterTrack || track == kNoTrack) {
    AddItem(track, Item());  // warns and keeps nothing, whatever the item
    return;
  }
  const std::string& path = media.path;

  const double d = NumberOr(element, "duration", 0);
  const double naturalEnd = view.offset + d / rate;
  double end = std::isfinite(view.windowEnd) ? view.windowEnd : naturalEnd;
  if (d > 0 && naturalEnd < end) end = naturalEnd;
  const double h = std::isfinite(view.windowStart) ? view.windowStart : view.offset;
  const double src = (h - view.offset) * rate;

  Item item;
  item.position = src < 0 ? view.offset : h;
  item.length = end - item.position;
  item.sourceOffset = std::max(src, 0.0);
  item.fadeIn = src < 0 ? 0 : std::min(item.length, view.fadeIn);
  item.fadeOut = !std::isfinite(view.windowEnd) || end >= view.windowEnd - kEps
                     ? std::min(item.length, view.fadeOut)
                     : 0;
  item.playRate = rate;
  item.preservePitch = preservePitch;
  item.muted = view.muted;
  item.fadeInShape = view.fadeInShape;
  item.fadeOutShape = view.fadeOutShape;
  item.gain = view.gain;
  if (pugi::xml_attribute channel = element.attribute("xChannel"))
    item.channelMode = channel.as_int(0) + 3;
  item.name = view.name.empty() ? FileName(path) : view.name;
  item.file = path;
  if (Named(element, "Video")) {
    item.sourceType = "VIDEO";
  } else {
    const std::string ext = LowerExtension(path);
    item.sourceType = ext == "flac"  ? "FLAC"
                      : ext == "mp3" ? "MP3"
                      : ext == "ogg" ? "VORBIS"
                      : ext == "opus" ? "OPUS"
                                      : "WAVE";
  }
  for (pugi::xml_node p = view.gainEnvelope.child("Point"); p; p = p.next_sibling("Point")) {
    const double t = NumberOr(p, "time", 0) + view.gainEnvelopeOrigin;
    item.gainEnvelope.push_back(
        EnvPoint{(t - item.position) * rate, NumberOr(p, "value", 1), p.attribute("shape").as_int(0)});
  }
  AddItem(track, std::move(item));
}

const Converter::MediaFile& Converter::ResolveMedia(const pugi::xml_node& file) {
  auto found = mediaFiles_.find(file.hash_value());
  if (found != mediaFiles_.end()) return found->second;
  MediaFile media;
  media.path = file.attribute("path").value();
  if (!IsAbsolutePath(media.path)) media.path = JoinPath(DirName(sourcePath_), media.path);
  media.path = NativeSeparators(media.path);
  if (!FileExists(media.path)) media.missingWarning = "External media file not found: " + media.path;
  return mediaFiles_.emplace(file.hash_value(), std::move(media)).first->second;
}

void Converter::WarpsLeaf(const pugi::xml_node& element, int32_t track, const View& view,
                          MidiCollector* collector, int depth) {
  const pugi::xml_attribute unit = element.attribute("contentTimeUnit");
  const bool contentBeats = unit && !IsSecondsUnit(unit.value());
  pugi::xml_node audio, other;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (Named(c, "Audio") || Named(c, "Video"))
      audio = c;
    else if (!other && IsTimelineElement(c))
      other = c;
  }
  std::vector<WarpMarker> markers;
  for (pugi::xml_node w = element.child("Warp"); w; w = w.next_sibling("Warp")) {
    double time = 0, contentTime = 0;
    if (ReadNumber(w, "time", time) && ReadNumber(w, "contentTime", contentTime))
      markers.push_back(WarpMarker{Seconds(view.offset + time, view.beats), contentTime});
  }
  std::stable_sort(markers.begin(), markers.end(),
                   [](const WarpMarker& a, const WarpMarker& b) { return a.time < b.time; });

  if (!audio || contentBeats) {
    if (!other) {
      Warn("Audio warped in beats is not converted");
    } else if (markers.empty()) {
      Warn("Warped content without warp markers was skipped");
    } else {
      WarpedMidi(other, contentBeats, std::move(markers), track, view, collector, depth);
    }
    return;
  }

  const bool preservePitch = std::strcmp(audio.attribute("algorithm").value(), "repitch") != 0;
  struct Seg {
    double windowStart, windowEnd, time, contentTime, rate;
  };
  std::vector<Seg> segments;
  for (size_t k = 1; k < markers.size(); ++k) {
    const WarpMarker& a = markers[k - 1];
    const WarpMarker& b = markers[k];
    const double dt = b.time - a.time, dc = b.contentTime - a.contentTime;
    if (!(dt > kEps) || !(dc > kEps)) continue;
    const double rate = dc / dt;
    if (!segments.empty() && std::fabs(segments.back().rate - rate) < rate * 1e-6)
      segments.back().windowEnd = b.time;
    else
      segments.push_back(Seg{a.time, b.time, a.time, a.contentTime, rate});
  }
  if (segments.empty()) {
    View copy = view;
    ToUnit(copy, false);
    if (!markers.empty()) copy.offset = markers.front().time - markers.front().contentTime;
    AudioLeaf(audio, track, copy, 1, preservePitch);
    return;
  }
  segments.front().windowStart = -kInf;
  segments.back().windowEnd = kInf;
  for (const Seg& s : segments) {
    View v;
    v.beats = false;
    v.offset = s.time - s.contentTime / s.rate;
    v.windowStart = std::max(s.windowStart, view.windowStart);
    v.windowEnd = std::min(s.windowEnd, view.windowEnd);
    if (!(v.windowEnd - v.windowStart > kEps)) continue;
    const bool atStart = SameEdge(v.windowStart, view.windowStart);
    const bool atEnd = SameEdge(v.windowEnd, view.windowEnd);
    v.fadeIn = atStart ? view.fadeIn : 0;
    v.fadeOut = atEnd ? view.fadeOut : 0;
    v.fadeInShape = atStart ? view.fadeInShape : 0;
    v.fadeOutShape = atEnd ? view.fadeOutShape : 0;
    v.muted = view.muted;
    v.name = view.name;
    // The clip's gain and gain envelope belong to every stretch of it; speed-
    // changed clips from AAF files arrive here and would otherwise lose them.
    v.gain = view.gain;
    v.gainEnvelope = view.gainEnvelope;
    v.gainEnvelopeOrigin = view.gainEnvelopeOrigin;
    AudioLeaf(audio, track, v, s.rate, preservePitch);
  }
}

void Converter::WarpedMidi(const pugi::xml_node& content, bool contentBeats,
                           std::vector<WarpMarker> markers, int32_t track, const View& view,
                           MidiCollector* collector, int depth) {
  std::stable_sort(markers.begin(), markers.end(), [](const WarpMarker& a, const WarpMarker& b) {
    return a.contentTime < b.contentTime || (a.contentTime == b.contentTime && a.time < b.time);
  });
  View inner;
  inner.beats = contentBeats;
  inner.muted = view.muted;
  inner.name = view.name;
  MidiCollector unwarped;
  Walk(content, track, inner, &unwarped, depth + 1);
  MidiCollector local;
  MidiCollector& out = collector ? *collector : local;
  convert::PlaceWarpedMidi(tempoMap_, std::move(markers), contentBeats, unwarped, view, out);
  if (!collector && !local.events.empty()) EmitMidi(track, view, local);
}

void Converter::AddItem(int32_t track, Item item) {
  if (track == kMasterTrack) {
    Warn("Clips on the master track were skipped (REAPER's master track cannot hold items)");
    return;
  }
  if (track == kNoTrack) {
    Warn("Some clips are not assigned to a track and were skipped");
    return;
  }
  if (!(item.length > kEps)) return;
  tracks_[track].items.push_back(std::move(item));
  ++itemCount_;
}

// ---------------------------------------------------------------------------
// Emission

void Converter::Emit(RppSink& sink, const pugi::xml_node& metadata) const {
  sink.Line("<REAPER_PROJECT 0.1 \"7.0/win64\" 0");
  convert::EmitNotes(sink, metadata);
  if (timeOffset_ != 0) sink.Line("PROJOFFS " + FormatDouble(timeOffset_) + " 0 0");
  const char* lock = arrangementBeats_ ? "1" : "0";
  sink.Line(std::string("TIMELOCKMODE ") + lock);
  sink.Line(std::string("TEMPOENVLOCKMODE ") + lock);
  sink.Line("TEMPO " + FormatDouble(tempoMap_.segments.front().bpm) + " " +
            std::to_string(numerator_) + " " + std::to_string(denominator_));
  convert::EmitAuthorAndTags(sink, metadata);
  convert::EmitMaster(sink, master_);
  convert::EmitTempo(sink, tempoMap_, timeSignatures_, numerator_, denominator_);
  convert::EmitMarkers(sink, markers_);
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const int next = i + 1 < tracks_.size() ? tracks_[i + 1].depth : 0;
    convert::EmitTrack(sink, tracks_[i], next - tracks_[i].depth);
  }
  sink.Line(">");
}

}  // namespace

bool ConvertProjectXml(const std::string& projectXml, const std::string& sourcePath,
                       RppSink& sink, const ConvertOptions& options, ConvertReport& report,
                       std::string& error) {
  Converter converter(options, report, sourcePath);
  return converter.Convert(projectXml, std::string(), sink, error);
}

}  // namespace velm
