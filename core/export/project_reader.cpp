#include "export/project_reader.h"

#include <algorithm>
#include <cmath>
#include <map>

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
  ReadEnvelope(chunk.Child("VOLENV2"), track.volumeEnvelope, w);
  if (ReadEnvelope(chunk.Child("PANENV2"), track.panEnvelope, w)) {
    // REAPER's pan runs from -1 (left) to +1 (right); AAF's from 0 (left) to 1.
    for (EnvPoint& p : track.panEnvelope) p.value = (1 - Clamp(p.value, -1, 1)) * 0.5;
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
  if (hasItems && track.clips.empty()) return;
  if (track.name.empty())
    track.name = "Audio " + std::to_string(ctx.session.tracks.size() + 1);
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

void ReadMarkers(const RppNode& project, std::vector<ExportMarker>& markers) {
  std::map<int, size_t> openRegions;  // region index -> its record in markers
  for (const RppNode& line : project.Children()) {
    if (line.IsChunk() || line.Name() != "MARKER") continue;
    int index = line.Int(1, 0);
    int flags = line.Int(4, 0);
    double position = line.Num(2, 0);
    const std::string name(line.Token(3));
    if ((flags & 1) == 0) {
      markers.push_back({position, 0, name});
      continue;
    }
    auto open = openRegions.find(index);
    if (open != openRegions.end() && name.empty()) {
      ExportMarker& region = markers[open->second];
      region.length = std::max(position - region.position, 0.0);
      openRegions.erase(open);
      continue;
    }
    markers.push_back({position, 0, name});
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
  ReadMarkers(project, ctx.session.markers);
}

}  // namespace velm
