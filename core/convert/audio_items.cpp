// Audio items: an audio or video element seen through the walk's view becomes
// an item with its media path resolved; warped audio becomes one item per
// stretch of constant speed, warped MIDI is placed through its markers.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/xml_values.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace convert {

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
  if (media.missing && missingListed_.insert(media.path).second)
    report_.missingMedia.push_back(media.path);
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
  item.fadeInCurvature = view.fadeInCurvature;
  item.fadeOutCurvature = view.fadeOutCurvature;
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
  media.missing = !FileExists(media.path);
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
    v.fadeInCurvature = atStart ? view.fadeInCurvature : 0;
    v.fadeOutCurvature = atEnd ? view.fadeOutCurvature : 0;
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
  PlaceWarpedMidi(tempoMap_, std::move(markers), contentBeats, unwarped, view, out);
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
  if (item.sourceType == "VIDEO") ++report_.videoItemCount;
  tracks_[track].items.push_back(std::move(item));
  ++itemCount_;
}

}  // namespace convert
}  // namespace velm
