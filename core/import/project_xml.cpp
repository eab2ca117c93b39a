// Writes the collected tracks, clips, automation and markers as a project
// XML document, deciding per clip which media files it refers to. It reads
// the files the media step made and writes none itself.
#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

#include "aaf/model_ids.h"
#include "import/importer.h"
#include "util/numbers.h"

namespace velm {
namespace aafimport {
namespace {

// One media reference of a clip: a file and the channel it plays (-1: all).
struct Part {
  std::string path;
  int channel = -1;
};

struct Writer : pugi::xml_writer {
  std::string& out;
  explicit Writer(std::string& target) : out(target) {}
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// Counts what a save would write, so that the text can be given its size at
// once: a string that doubles while it grows holds up to three times the
// text at the moment it moves, next to the whole document.
struct SizeCounter : pugi::xml_writer {
  size_t size = 0;
  void write(const void*, size_t n) override { size += n; }
};

void SetNumber(pugi::xml_node node, const char* name, double value) {
  node.append_attribute(name).set_value(FormatDouble(value).c_str());
}

void SetInt(pugi::xml_node node, const char* name, long long value) {
  node.append_attribute(name).set_value(std::to_string(value).c_str());
}

void SetBool(pugi::xml_node node, const char* name, bool value) {
  node.append_attribute(name).set_value(value ? "true" : "false");
}

// REAPER's fade shape for an AAF fade curve: 0 linear, 1 its first curved shape.
int ReaperFadeShape(FadeCurve curve) { return curve == FadeCurve::kCurved ? 1 : 0; }

void SetText(pugi::xml_node node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

void AddAutomation(pugi::xml_node lanes, const std::vector<EnvPt>& envelope,
                   const std::string& target, const char* unit) {
  if (envelope.empty()) return;
  pugi::xml_node points = lanes.append_child("Points");
  SetText(points, "unit", unit);
  SetText(points.append_child("Target"), "parameter", target);
  for (const EnvPt& point : envelope) {
    pugi::xml_node real = points.append_child("RealPoint");
    SetNumber(real, "time", std::max(0.0, point.time));
    SetNumber(real, "value", point.value);
    SetText(real, "interpolation", point.hold ? "hold" : "linear");
  }
}

void AddClip(pugi::xml_node clips, const Clip& clip, const Part& part) {
  pugi::xml_node node = clips.append_child("Clip");
  SetNumber(node, "time", clip.position);
  SetNumber(node, "duration", clip.length);
  SetText(node, "name", clip.name);
  if (clip.muted) SetBool(node, "enable", false);
  if (clip.fadeIn > 0) SetNumber(node, "fadeInTime", clip.fadeIn);
  if (clip.fadeOut > 0) SetNumber(node, "fadeOutTime", clip.fadeOut);
  const int inShape = clip.fadeInShape >= 0 ? clip.fadeInShape : ReaperFadeShape(clip.fadeInCurve);
  const int outShape =
      clip.fadeOutShape >= 0 ? clip.fadeOutShape : ReaperFadeShape(clip.fadeOutCurve);
  if (inShape != 0) SetInt(node, "xFadeInShape", inShape);
  if (outShape != 0) SetInt(node, "xFadeOutShape", outShape);
  if (clip.fadeInCurvature != 0) SetNumber(node, "xFadeInCurvature", clip.fadeInCurvature);
  if (clip.fadeOutCurvature != 0) SetNumber(node, "xFadeOutCurvature", clip.fadeOutCurvature);
  if (clip.gain != 1.0) SetNumber(node, "xGain", clip.gain);
  const bool plain = std::fabs(clip.rate - 1.0) <= 1e-9;
  if (plain) {
    SetNumber(node, "playStart", clip.sourceOffset);
  } else {
    SetText(node, "playStart", "0");
  }
  if (!clip.gainEnvelope.empty()) {
    pugi::xml_node envelope = node.append_child("xGainEnvelope");
    for (const EnvPt& point : clip.gainEnvelope) {
      pugi::xml_node p = envelope.append_child("Point");
      SetNumber(p, "time", point.time);
      SetNumber(p, "value", point.value);
      SetInt(p, "shape", point.hold ? 1 : 0);
    }
  }
  pugi::xml_node audio;
  if (plain) {
    audio = node.append_child("Audio");
  } else {
    pugi::xml_node warps = node.append_child("Warps");
    SetText(warps, "contentTimeUnit", "seconds");
    audio = warps.append_child("Audio");
    SetText(audio, "algorithm", "repitch");
    pugi::xml_node first = warps.append_child("Warp");
    SetText(first, "time", "0");
    SetNumber(first, "contentTime", clip.sourceOffset);
    pugi::xml_node last = warps.append_child("Warp");
    SetNumber(last, "time", clip.length);
    SetNumber(last, "contentTime", clip.length * clip.rate + clip.sourceOffset);
  }
  if (part.channel >= 0) SetInt(audio, "xChannel", part.channel);
  pugi::xml_node file = audio.append_child("File");
  SetText(file, "path", part.path);
  SetBool(file, "external", true);
}

}  // namespace

std::string Importer::BuildXml(Object comp) {
  pugi::xml_document doc;
  pugi::xml_node project = doc.append_child("Project");
  SetText(project, "version", "1.0");
  if (timecodeOffset != 0) SetNumber(project, "xTimeOffset", timecodeOffset);
  if (sampleRate > 0) SetNumber(project, "xSampleRate", sampleRate);
  if (frameRate > 0) {
    SetNumber(project, "xFrameRate", frameRate);
    if (dropFrame) SetBool(project, "xDropFrame", true);
  }
  pugi::xml_node application = project.append_child("Application");
  SetText(application, "name", product);
  SetText(application, "version", productVersion);

  pugi::xml_node meta = project.append_child("xMetaData");
  const std::string title = reader.String(comp, aaf::Mob::Name);
  if (!title.empty()) meta.append_child("Title").text().set(title.c_str());
  std::string comment;
  for (Object tagged : reader.Refs(comp, aaf::Mob::UserComments)) {
    std::string value;
    if (!reader.IndirectString(tagged, aaf::TaggedValue::Value, value) || value.empty()) continue;
    if (!comment.empty()) comment += '\n';
    comment += reader.String(tagged, aaf::TaggedValue::Name) + ": " + value;
  }
  if (!comment.empty()) meta.append_child("Comment").text().set(comment.c_str());

  pugi::xml_node structure = project.append_child("Structure");
  pugi::xml_node arrangement = project.append_child("Arrangement");
  pugi::xml_node rootLanes = arrangement.append_child("Lanes");
  SetText(rootLanes, "timeUnit", "seconds");

  if (master.mix.volume != 1.0 || master.mix.pan != 0.5 || !master.mix.volumeEnvelope.empty() ||
      !master.mix.panEnvelope.empty()) {
    pugi::xml_node track = structure.append_child("Track");
    SetText(track, "contentType", "audio");
    SetBool(track, "loaded", true);
    SetText(track, "id", "tm");
    SetText(track, "name", "Master");
    pugi::xml_node channel = track.append_child("Channel");
    SetText(channel, "role", "master");
    SetInt(channel, "audioChannels", 2);
    SetText(channel, "id", "cm");
    pugi::xml_node pan = channel.append_child("Pan");
    SetNumber(pan, "value", master.mix.pan);
    SetText(pan, "unit", "normalized");
    SetText(pan, "id", "pm");
    pugi::xml_node volume = channel.append_child("Volume");
    SetNumber(volume, "value", master.mix.volume);
    SetText(volume, "unit", "linear");
    SetText(volume, "id", "vm");
    pugi::xml_node lanes = rootLanes.append_child("Lanes");
    SetText(lanes, "track", "tm");
    AddAutomation(lanes, master.mix.volumeEnvelope, "vm", "linear");
    AddAutomation(lanes, master.mix.panEnvelope, "pm", "normalized");
  }

  WritePictureTracks(structure, rootLanes);
  for (size_t t = 0; t < tracks.size(); ++t) {
    const Track& track = tracks[t];
    const std::string n = std::to_string(t + 1);
    pugi::xml_node trackNode = structure.append_child("Track");
    SetText(trackNode, "contentType", "audio");
    SetBool(trackNode, "loaded", true);
    SetText(trackNode, "id", "t" + n);
    SetText(trackNode, "name", track.name);
    pugi::xml_node channel = trackNode.append_child("Channel");
    SetText(channel, "role", "regular");
    pugi::xml_attribute audioChannels = channel.append_attribute("audioChannels");
    audioChannels.set_value("1");
    SetText(channel, "id", "c" + n);
    SetBool(channel, "solo", track.solo);
    pugi::xml_node mute = channel.append_child("Mute");
    SetBool(mute, "value", track.mute);
    SetText(mute, "id", "m" + n);
    pugi::xml_node pan = channel.append_child("Pan");
    SetNumber(pan, "value", track.mix.pan);
    SetText(pan, "unit", "normalized");
    SetText(pan, "id", "p" + n);
    pugi::xml_node volume = channel.append_child("Volume");
    SetNumber(volume, "value", track.mix.volume);
    SetText(volume, "unit", "linear");
    SetText(volume, "id", "v" + n);

    pugi::xml_node lanes = rootLanes.append_child("Lanes");
    SetText(lanes, "track", "t" + n);
    pugi::xml_node clips = lanes.append_child("Clips");
    int trackChannels = 1;
    std::vector<std::vector<std::pair<const Clip*, Part>>> channelParts;
    for (const Clip& clip : track.clips) {
      std::vector<Part> parts;
      int clipChannels = 1;
      const std::vector<Source>& sources = clip.sources;
      const int first = sources.front().essence;
      const std::string& firstPath = MediaPath(first);
      const int c = essences[static_cast<size_t>(first)]->channels;
      const int k = static_cast<int>(sources.size());
      const ClipFiles files = ClipFilesOf(clip);
      if (files == ClipFiles::kWholeFile) {
        parts.push_back(Part{firstPath, -1});
        clipChannels = c;
      } else if (files == ClipFiles::kOneSource) {
        const int ch = sources.front().channel;
        if (ch < 0 || c < 2) {
          parts.push_back(Part{firstPath, -1});
          clipChannels = c < 2 ? 1 : c;
        } else {
          parts.push_back(Part{firstPath, ch});
          clipChannels = 1;
        }
      } else {
        const auto merged = mergedFiles.find(sources);
        if (merged != mergedFiles.end() && !merged->second.empty()) {
          parts.push_back(Part{merged->second, -1});
          clipChannels = k;
        } else {
          Warn("Some multichannel clips could not be merged into one file (media missing or "
               "in different formats); each channel became its own item");
          // Each channel goes to a child track that feeds its channel of the
          // folder, so relinking the files restores the whole layout.
          if (channelParts.size() < sources.size()) channelParts.resize(sources.size());
          for (size_t s = 0; s < sources.size(); ++s) {
            channelParts[s].emplace_back(
                &clip, Part{MediaPath(sources[s].essence), sources[s].channel});
          }
          clipChannels = k;
        }
      }
      for (const Part& part : parts) {
        if (!part.path.empty()) AddClip(clips, clip, part);
      }
      trackChannels = std::max(trackChannels, clipChannels);
    }
    audioChannels.set_value(std::to_string(trackChannels).c_str());
    AddAutomation(lanes, track.mix.volumeEnvelope, "v" + n, "linear");
    AddAutomation(lanes, track.mix.panEnvelope, "p" + n, "normalized");
    for (size_t c = 0; c < channelParts.size(); ++c) {
      const std::string id = n + "_" + std::to_string(c + 1);
      pugi::xml_node child = trackNode.append_child("Track");
      SetText(child, "contentType", "audio");
      SetBool(child, "loaded", true);
      SetText(child, "id", "t" + id);
      SetText(child, "name", track.name + " " + std::to_string(c + 1));
      pugi::xml_node childChannel = child.append_child("Channel");
      SetText(childChannel, "role", "regular");
      SetInt(childChannel, "audioChannels", 1);
      SetText(childChannel, "id", "c" + id);
      SetInt(childChannel, "xParentChannel", static_cast<long long>(c));
      // Hard left: a mono item then reaches only the parent channel c.
      pugi::xml_node childPan = childChannel.append_child("Pan");
      SetNumber(childPan, "value", 0);
      SetText(childPan, "unit", "normalized");
      SetText(childPan, "id", "p" + id);
      pugi::xml_node childLanes = rootLanes.append_child("Lanes");
      SetText(childLanes, "track", "t" + id);
      pugi::xml_node childClips = childLanes.append_child("Clips");
      for (const auto& [clip, part] : channelParts[c]) {
        if (!part.path.empty()) AddClip(childClips, *clip, part);
      }
    }
  }

  if (!markers.empty()) {
    pugi::xml_node markersNode = arrangement.append_child("Markers");
    SetText(markersNode, "timeUnit", "seconds");
    for (const MarkerInfo& marker : markers) {
      pugi::xml_node node = markersNode.append_child("Marker");
      SetNumber(node, "time", marker.position);
      SetText(node, "name", marker.name);
      if (!marker.color.empty()) SetText(node, "color", marker.color);
      if (marker.length > 0 || marker.region) SetNumber(node, "xDuration", marker.length);
    }
  }

  SizeCounter counter;
  doc.save(counter, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::string xml;
  xml.reserve(counter.size);
  Writer writer(xml);
  doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return xml;
}

}  // namespace aafimport
}  // namespace velm
