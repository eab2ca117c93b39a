#include "export/project_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace velm {

namespace {

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void ReadSettings(const RppNode& project, ExportSession& s) {
  if (const RppNode* rate = project.Child("SAMPLERATE")) {
    int value = rate->Int(1, 0);
    if (value > 0) s.sampleRate = value;
  }
  if (const RppNode* mode = project.Child("TIMEMODE")) {
    double fps = mode->Num(4, 30.0);
    double rounded = std::isfinite(fps) ? std::round(Clamp(fps, -1e6, 1e6)) : 30.0;
    int n = static_cast<int>(rounded);
    if (n < 2) n = 1;
    // Only the NTSC rates (n * 1000/1001) are fractional; any other rate that
    // is not whole (0.5, 29.5) is taken as its nearest whole rate.
    bool fractional = std::fabs(fps - n) > 0.001 && std::fabs(fps - n * 1000.0 / 1001.0) <= 0.001;
    s.timecodeFps = n;
    s.timecodeRateNum = fractional ? n * 1000 : n;
    s.timecodeRateDen = fractional ? 1001 : 1;
    s.dropFrame = fractional && mode->Int(5, 0) != 0;
  }
  if (const RppNode* offset = project.Child("PROJOFFS")) s.projectOffset = offset->Num(1, 0);
}

namespace {

void ReadTrack(const RppNode& chunk, ReadContext& ctx) {
  TrackIn track;
  ExportWarnings& w = ctx.warnings;
  if (const RppNode* name = chunk.Child("NAME")) track.name = name->Token(1);
  if (const RppNode* volpan = chunk.Child("VOLPAN")) {
    track.volume = volpan->Num(1, 1.0);
    track.pan = Clamp(volpan->Num(2, 0), -1, 1);
  }
  if (const RppNode* mutesolo = chunk.Child("MUTESOLO")) {
    track.mute = mutesolo->Int(1, 0) != 0;
    track.solo = mutesolo->Int(2, 0) != 0;
  }
  // Under an active envelope the track plays what its automation mode makes
  // of envelope and control: in trim/read (mode 0) the control offsets the
  // envelope, in the other modes the envelope alone sets the value.
  std::set<std::string> writtenOver;
  const RppNode* automode = chunk.Child("AUTOMODE");
  const bool trim = !automode || automode->Int(1, 0) == 0;
  // In write mode REAPER writes the control's value over an armed envelope
  // from the start of playback, so the control is what plays.
  const bool write = automode && automode->Int(1, 0) == 3;
  for (const char* name : {"VOLENV2", "PANENV2"}) {
    const RppNode* envelope = chunk.Child(name);
    const RppNode* arm = envelope ? envelope->Child("ARM") : nullptr;
    std::vector<EnvPoint> scratch;
    if (write && arm && arm->Int(1, 0) != 0 && ReadEnvelope(envelope, scratch, w)) {
      w.Add(std::string("Armed ") + (name[0] == 'V' ? "volume" : "pan") +
            " envelopes of tracks in write mode were not exported (REAPER plays the control "
            "and writes it over the envelope)");
      writtenOver.insert(name);
    }
  }
  if (!writtenOver.count("VOLENV2") &&
      ReadEnvelope(chunk.Child("VOLENV2"), track.volumeEnvelope, w)) {
    if (trim) {
      for (EnvPoint& p : track.volumeEnvelope) p.value *= track.volume;
      if (std::fabs(track.volume - 1) > 1e-6)
        w.Add("Track volumes were folded into their volume envelopes");
    } else if (std::fabs(track.volume - 1) > 1e-6) {
      w.Add("Volume faders under volume envelopes in read, touch, latch or write mode were not "
            "exported (the envelope sets the volume)");
    }
    track.volume = 1.0;
  }
  if (!writtenOver.count("PANENV2") &&
      ReadEnvelope(chunk.Child("PANENV2"), track.panEnvelope, w)) {
    // The envelope's +1 is left, the knob's -1; AAF's pan runs from 0 (left)
    // to 1 (right).
    for (EnvPoint& p : track.panEnvelope) {
      const double pan = Clamp(-Clamp(p.value, -1, 1) + (trim ? track.pan : 0), -1, 1);
      p.value = (pan + 1) * 0.5;
    }
    if (std::fabs(track.pan) > 1e-6)
      w.Add(trim ? "Track pans were folded into their pan envelopes"
                 : "Pan knobs under pan envelopes in read, touch, latch or write mode were not "
                   "exported (the envelope sets the pan)");
    track.pan = 0;
  }
  static const char* const kLostEnvelopes[][2] = {
      {"MUTEENV", "Mute envelopes were not exported"},
      {"VOLENV", "Pre-FX volume envelopes were not exported"},
      {"PANENV", "Pre-FX pan envelopes were not exported"},
      {"WIDTHENV2", "Width envelopes were not exported"},
  };
  std::vector<EnvPoint> scratch;
  for (const auto& lost : kLostEnvelopes)
    if (ReadEnvelope(chunk.Child(lost[0]), scratch, w)) w.Add(lost[1]);
  if (const RppNode* fx = chunk.Child("FXCHAIN")) {
    for (const RppNode& c : fx->Children()) {
      if (c.IsChunk() && c.Name() != "FXCHAIN_REC") {
        w.Add("Track FX were not exported (AAF carries no plug-ins)");
        break;
      }
    }
  }
  if (chunk.Child("AUXRECV")) w.Add("Sends were not exported (AAF has no routing)");
  bool hasItems = false;
  for (const RppNode& c : chunk.Children()) {
    if (c.IsChunk() && c.Name() == "ITEM") {
      // Items outside the exported range are not read: they would only
      // raise warnings and register media the file does not use.
      if (ctx.range && !ctx.range->TouchesItem(c, ctx.session.sampleRate)) continue;
      hasItems = true;
      ReadItem(c, ctx, track);
    }
  }
  if (const RppNode* bus = chunk.Child("ISBUS")) {
    if (bus->Int(1, 0) == 1) {
      w.Add("Folder tracks were flattened");
      if (track.clips.empty()) return;
    }
  }
  if (hasItems && track.clips.empty()) {
    w.Add(track.name.empty() ? std::string("An unnamed track was not exported (none of its items "
                                           "could be)")
                             : "Track \"" + track.name +
                                   "\" was not exported (none of its items could be)");
    return;
  }
  if (track.name.empty()) {
    track.name = "Audio " + std::to_string(ctx.session.tracks.size() + 1);
    w.Add("An unnamed track was exported as \"" + track.name + "\"");
  }
  ctx.session.tracks.push_back(std::move(track));
}

void WarnAboutMaster(const RppNode& project, ReadContext& ctx) {
  ExportWarnings& w = ctx.warnings;
  if (const RppNode* master = project.Child("MASTER_VOLUME")) {
    if (std::fabs(master->Num(1, 1.0) - 1) > 1e-6 || std::fabs(master->Num(2, 0)) > 1e-6)
      w.Add("Master volume/pan was not exported");
  }
  std::vector<EnvPoint> scratch;
  if (ReadEnvelope(project.Child("MASTERVOLENV2"), scratch, w) ||
      ReadEnvelope(project.Child("MASTERPANENV2"), scratch, w))
    w.Add("Master envelopes were not exported");
  if (const RppNode* fx = project.Child("MASTERFXLIST")) {
    for (const RppNode& c : fx->Children()) {
      if (c.IsChunk()) {
        w.Add("Master FX were not exported");
        break;
      }
    }
  }
}

void ReadMarkers(const RppNode& project, std::vector<ExportMarker>& markers, ExportWarnings& w) {
  std::map<int, size_t> openRegions;  // region index -> its record in markers
  for (const RppNode& line : project.Children()) {
    if (line.IsChunk() || line.Name() != "MARKER") continue;
    if (line.Int(5, 0) != 0)
      w.Add("Marker and region colours were not exported (AAF has no standard marker colour)");
    int index = line.Int(1, 0);
    int flags = line.Int(4, 0);
    double position = line.Num(2, 0);
    const std::string name(line.Token(3));
    if ((flags & 1) == 0) {
      markers.push_back({position, 0, name, false});
      continue;
    }
    auto open = openRegions.find(index);
    if (open != openRegions.end() && name.empty()) {
      ExportMarker& region = markers[open->second];
      region.length = std::max(position - region.position, 0.0);
      openRegions.erase(open);
      continue;
    }
    // An end line without its start is a marker.
    markers.push_back({position, 0, name, !name.empty()});
    openRegions[index] = markers.size() - 1;
  }
  std::stable_sort(markers.begin(), markers.end(),
                   [](const ExportMarker& a, const ExportMarker& b) {
                     return a.position < b.position;
                   });
}

}  // namespace

int64_t RoundToSamples(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return static_cast<int64_t>(9.2e18);
  if (x <= -9.2e18) return -static_cast<int64_t>(9.2e18);
  return static_cast<int64_t>(std::llround(x));
}

bool ReadEnvelope(const RppNode* chunk, std::vector<EnvPoint>& points, ExportWarnings& warnings) {
  points.clear();
  if (!chunk) return false;
  if (const RppNode* act = chunk->Child("ACT"))
    if (act->Int(1, 1) == 0) return false;
  if (chunk->Child("POOLEDENVINST")) warnings.Add("Automation items were not exported");
  for (const RppNode& line : chunk->Children()) {
    if (line.IsChunk() || line.Name() != "PT") continue;
    if (line.Int(3, 0) != 0) warnings.Add("Envelope segment shapes were exported as linear");
    points.push_back({line.Num(1, 0), line.Num(2, 0)});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const EnvPoint& a, const EnvPoint& b) { return a.time < b.time; });
  return !points.empty();
}

void ReadProject(const RppNode& project, ReadContext& ctx) {
  ReadSettings(project, ctx.session);
  for (const RppNode& c : project.Children())
    if (c.IsChunk() && c.Name() == "TRACK" && (!ctx.range || ctx.range->ExportsTrack(c)))
      ReadTrack(c, ctx);
  WarnAboutMaster(project, ctx);
  ReadMarkers(project, ctx.session.markers, ctx.warnings);
}

}  // namespace velm
