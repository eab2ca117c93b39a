// Tracks and their routing: the structure's tracks, folders and channels, their
// mixer settings, output routing and sends, and the automation of those
// parameters.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/mixer_values.h"
#include "convert/xml_values.h"

namespace velm {
namespace convert {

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
    const bool folder = HasContentType(c, "tracks") || c.child("Track");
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
        if (!tc.child("Track") && !HasContentType(tc, "tracks") && tcChannel &&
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
    track.volume = VolumeValue(volume, NumberOr(volume, "value", 1), "");
    RegisterParam(volume, ParamTarget{ParamKind::TrackVolume, t, -1, volume, 1});
  }
  if (pugi::xml_node pan = channel.child("Pan")) {
    track.pan = PanValue(pan, NumberOr(pan, "value", 0.5), "");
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
    receive.volume = vol ? VolumeValue(vol, NumberOr(vol, "value", 1), "") * scale : 1;
    receive.pan = pan ? PanValue(pan, NumberOr(pan, "value", 0.5), "") : 0;
    receive.mute = !AttrBool(send.child("Enable"), "value", true);
    tracks_[f].receives.push_back(std::move(receive));
    const int32_t r = static_cast<int32_t>(tracks_[f].receives.size()) - 1;
    RegisterParam(vol, ParamTarget{ParamKind::SendVolume, f, r, vol, scale});
    RegisterParam(pan, ParamTarget{ParamKind::SendPan, f, r, pan, 1});
  }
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
        value = VolumeValue(target.element, v, unit);
        break;
      case ParamKind::SendVolume:
        value = VolumeValue(target.element, v, unit) * target.scale;
        break;
      case ParamKind::TrackPan:
      case ParamKind::SendPan:
        // REAPER pan envelopes run from right to left.
        value = -PanValue(target.element, v, unit);
        break;
      default:  // mute: REAPER's envelope is 1 where the track plays
        value = v > 0.5 ? 0 : 1;
        shape = 1;
        break;
    }
    envelope->push_back(EnvPoint{std::max(t, 0.0), value, shape});
  }
}

}  // namespace convert
}  // namespace velm
