// Cutting what was read from a project to the exported range: clips, their
// fades and gain envelopes, track automation, markers and regions, all moved
// so that the range starts at 0.
#include <algorithm>
#include <cmath>
#include <map>

#include "export/envelope_cut.h"
#include "export/project_range.h"

namespace velm {

namespace {

// A gain envelope that is constant after the cut becomes the clip's volume.
void FoldConstantEnvelope(ClipOut& c) {
  const std::vector<EnvPoint>& env = c.volumeEnvelope;
  const bool constant = std::all_of(env.begin(), env.end(), [&](const EnvPoint& p) {
    return std::fabs(p.value - env.front().value) <= 1e-6;
  });
  if (!constant) return;
  c.volume = env.front().value;  // the envelope's values already hold the volume
  c.volumeEnvelope.clear();
}

// Cuts one clip to [start, end) of the range; false when nothing is left.
bool CutClip(ClipOut& c, const ProjectRange& r, double rate, ExportWarnings& w) {
  if (c.end <= r.start || c.start >= r.end) return false;
  const int64_t head = std::max<int64_t>(r.start - c.start, 0);
  const int64_t tail = std::max<int64_t>(c.end - r.end, 0);
  const int64_t length = c.end - c.start - head - tail;
  if (head == 0 && tail == 0) {
    c.start -= r.start;
    c.end -= r.start;
    return true;
  }
  // The source moves on by the cut time at the clip's playback rate.
  c.sourceOffset += static_cast<double>(head) / rate * c.speed;
  if (!c.volumeEnvelope.empty()) {
    c.volumeEnvelope = CutEnvelope(c.volumeEnvelope, head / rate, (head + length) / rate);
    FoldConstantEnvelope(c);
  }
  // A fade wholly outside the range goes with the part cut away; one the
  // edge runs through keeps its part inside the range.
  int64_t fadeIn = std::max<int64_t>(c.fadeIn - head, 0);
  int64_t fadeOut = std::max<int64_t>(c.fadeOut - tail, 0);
  const bool fadeInCut = fadeIn > 0 && (head > 0 || fadeIn > length);
  const bool fadeOutCut = fadeOut > 0 && (tail > 0 || fadeOut > length);
  if (fadeInCut || fadeOutCut) w.Add("Fades cut by the range edges were shortened");
  c.fadeIn = std::min(fadeIn, length);
  c.fadeOut = std::min(fadeOut, length);
  c.start = std::max(c.start, r.start) - r.start;
  c.end = c.start + length;
  return true;
}

void CutAutomation(std::vector<EnvPoint>& points, double from, double to) {
  if (!points.empty()) points = CutEnvelope(points, from, to);
}

// Markers inside [from, to) and regions that overlap it, clipped to it.
void CutMarkers(std::vector<ExportMarker>& markers, double from, double to) {
  std::vector<ExportMarker> kept;
  for (ExportMarker& m : markers) {
    if (m.length > 0) {
      const double a = std::max(m.position, from);
      const double b = std::min(m.position + m.length, to);
      if (b > a) kept.push_back({a - from, b - a, std::move(m.name)});
    } else if (m.position >= from && m.position < to) {
      kept.push_back({m.position - from, 0, std::move(m.name)});
    }
  }
  markers = std::move(kept);
}

// Drops the media files no clip plays any more (their items lay partly in
// the range, but none of their audio did).
void DropUnusedMedia(ExportSession& s) {
  std::vector<int32_t> newIndex(s.media.size(), -1);
  for (const TrackIn& t : s.tracks)
    for (const ClipOut& c : t.clips) newIndex.at(static_cast<size_t>(c.mediaIndex)) = 0;
  if (std::find(newIndex.begin(), newIndex.end(), -1) == newIndex.end()) return;
  std::vector<ExportMedia> kept;
  for (size_t i = 0; i < s.media.size(); ++i) {
    if (newIndex[i] < 0) continue;
    newIndex[i] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(s.media[i]));
  }
  s.media = std::move(kept);
  for (TrackIn& t : s.tracks)
    for (ClipOut& c : t.clips) c.mediaIndex = newIndex[static_cast<size_t>(c.mediaIndex)];
  std::map<std::string, int32_t> index;
  for (const auto& entry : s.mediaIndex)
    if (newIndex[static_cast<size_t>(entry.second)] >= 0)
      index[entry.first] = newIndex[static_cast<size_t>(entry.second)];
  s.mediaIndex = std::move(index);
}

}  // namespace

int32_t CutSessionToRange(const ProjectRange& range, ExportSession& session,
                          ExportWarnings& warnings) {
  if (!range.cut) return 0;
  const double rate = session.sampleRate;
  const double from = range.start / rate;
  const double to = range.end / rate;
  int32_t dropped = 0;
  for (TrackIn& track : session.tracks) {
    std::vector<ClipOut> kept;
    for (ClipOut& c : track.clips) {
      if (CutClip(c, range, rate, warnings))
        kept.push_back(std::move(c));
      else
        ++dropped;
    }
    track.clips = std::move(kept);
    CutAutomation(track.volumeEnvelope, from, to);
    CutAutomation(track.panEnvelope, from, to);
  }
  CutMarkers(session.markers, from, to);
  session.projectOffset += from;
  DropUnusedMedia(session);
  return dropped;
}

}  // namespace velm
