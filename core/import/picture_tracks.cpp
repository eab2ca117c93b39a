// Picture tracks: each picture slot of the composition becomes a video track
// above the audio. Its clips are walked and resolved like sound clips (offsets,
// speed changes, dissolves as fades); the media is referenced where it was
// found, or where the AAF file says when it was not, which REAPER shows as an
// offline item under the clip's name.
#include <algorithm>
#include <cmath>
#include <limits>
#include <pugixml.hpp>

#include "aaf/model_ids.h"
#include "import/clip_trim.h"
#include "import/importer.h"
#include "util/numbers.h"

namespace velm {
namespace aafimport {
namespace {

void SetNumber(pugi::xml_node node, const char* name, double value) {
  node.append_attribute(name).set_value(FormatDouble(value).c_str());
}

void SetText(pugi::xml_node node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

void AddVideoClip(pugi::xml_node clips, const Clip& clip, const std::string& path) {
  pugi::xml_node node = clips.append_child("Clip");
  SetNumber(node, "time", clip.position);
  SetNumber(node, "duration", clip.length);
  SetText(node, "name", clip.name);
  if (clip.muted) SetText(node, "enable", "false");
  // REAPER blends a video item's fade with the track below: a dissolve.
  if (clip.fadeIn > 0) SetNumber(node, "fadeInTime", clip.fadeIn);
  if (clip.fadeOut > 0) SetNumber(node, "fadeOutTime", clip.fadeOut);
  const bool plain = std::fabs(clip.rate - 1.0) <= 1e-9;
  SetNumber(node, "playStart", plain ? clip.sourceOffset : 0.0);
  pugi::xml_node video;
  if (plain) {
    video = node.append_child("Video");
  } else {
    pugi::xml_node warps = node.append_child("Warps");
    SetText(warps, "contentTimeUnit", "seconds");
    video = warps.append_child("Video");
    SetText(video, "algorithm", "repitch");
    pugi::xml_node first = warps.append_child("Warp");
    SetText(first, "time", "0");
    SetNumber(first, "contentTime", clip.sourceOffset);
    pugi::xml_node last = warps.append_child("Warp");
    SetNumber(last, "time", clip.length);
    SetNumber(last, "contentTime", clip.length * clip.rate + clip.sourceOffset);
  }
  // The media's length bounds what the item may play; the sound of a video
  // file is not described, so channels and rate say none.
  const double needed = clip.sourceOffset + clip.length * std::max(clip.rate, 0.0);
  SetNumber(video, "duration", std::max(clip.mediaLength, needed));
  SetText(video, "channels", "0");
  SetText(video, "sampleRate", "0");
  pugi::xml_node file = video.append_child("File");
  SetText(file, "path", path);
  SetText(file, "external", "true");
}

}  // namespace

void Importer::ReadPictureTrack(Object slot) {
  Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
  if (!options.importVideo) {
    if (reader.IsA(segment, aaf::Sequence::kClass) &&
        reader.Refs(segment, aaf::Sequence::Components).empty()) {
      return;
    }
    ++videoTrackCount;
    return;
  }
  Track track;
  track.name = reader.String(slot, aaf::MobSlot::SlotName);
  if (track.name.empty()) {
    const int64_t number = reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0);
    track.name = "V" + std::to_string(number >= 1 ? number : static_cast<int64_t>(videoTracks.size()) + 1);
  }
  locatingPicture = true;
  Walk(segment, 0.0, SlotRate(slot), nullptr, track.clips, 0);
  locatingPicture = false;
  TrimClips(track.clips, 0, std::numeric_limits<double>::infinity());  // as for sound tracks
  std::stable_sort(track.clips.begin(), track.clips.end(),
                   [](const Clip& a, const Clip& b) { return a.position < b.position; });
  track.clips.erase(std::remove_if(track.clips.begin(), track.clips.end(),
                                   [this](const Clip& c) {
                                     if (c.sources.empty()) return true;
                                     if (!MediaPath(c.sources.front().essence).empty()) return false;
                                     Warn("Video embedded in the AAF file was not imported");
                                     return true;
                                   }),
                    track.clips.end());
  // A picture track with nothing on it (editing applications write one into
  // every sequence) would only be an empty track.
  if (!track.clips.empty()) videoTracks.push_back(std::move(track));
}

void Importer::WritePictureTracks(pugi::xml_node structure, pugi::xml_node rootLanes) const {
  for (size_t t = 0; t < videoTracks.size(); ++t) {
    const Track& track = videoTracks[t];
    const std::string id = "vt" + std::to_string(t + 1);
    pugi::xml_node trackNode = structure.append_child("Track");
    SetText(trackNode, "contentType", "video");
    SetText(trackNode, "loaded", "true");
    SetText(trackNode, "id", id);
    SetText(trackNode, "name", track.name);
    pugi::xml_node lanes = rootLanes.append_child("Lanes");
    SetText(lanes, "track", id);
    pugi::xml_node clips = lanes.append_child("Clips");
    for (const Clip& clip : track.clips) {
      AddVideoClip(clips, clip, MediaPath(clip.sources.front().essence));
    }
  }
}

}  // namespace aafimport
}  // namespace velm
