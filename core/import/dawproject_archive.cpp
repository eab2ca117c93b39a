#include "import/dawproject_archive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <pugixml.hpp>

#include "archive/zip_writer.h"
#include "media/probe.h"
#include "util/numbers.h"
#include "util/paths.h"
#include "util/xml_text.h"

namespace velm {

namespace {

// What the import's extension names held, as the summary says it.
const std::map<std::string, std::string> kLeftOut = {
    {"xTimeOffset", "Project start timecode (the archive starts at zero)"},
    {"xGain", "Clip gain"},
    {"xGainEnvelope", "Clip gain envelopes"},
    {"xFadeInShape", "Fade shapes (the archive's fades are linear)"},
    {"xFadeOutShape", "Fade shapes (the archive's fades are linear)"},
    {"xChannel",
     "Clips playing one channel of a multichannel file (they play every channel in the archive)"},
    {"xDuration", "Marker lengths (regions became markers)"},
    {"xSampleRate", "Project sample rate (the format has no field for it)"},
    {"xFrameRate", "Timecode frame rate (the format has no field for it)"},
    {"xDropFrame", "Timecode frame rate (the format has no field for it)"},
    {"xParentChannel",
     "Routing of the one-channel tracks of a multichannel clip to their folder's channels"},
};

bool IsExtensionName(const char* name) { return name[0] == 'x'; }

double Number(const pugi::xml_attribute& a) {
  double x = 0;
  return ParseDouble(a.value(), x) && std::isfinite(x) ? x : 0;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string prefix = folder;
  if (prefix.back() != '/') prefix += '/';
  return path.compare(0, prefix.size(), prefix) == 0;
}

// kick.wav, kick-2.wav, ... among the names taken so far.
std::string EntryName(const std::string& file, std::set<std::string>& taken) {
  const std::string base = FileName(file);
  const size_t dot = base.rfind('.');
  for (int n = 1;; ++n) {
    std::string name = base;
    if (n > 1)
      name = dot == std::string::npos || dot == 0
                 ? base + "-" + std::to_string(n)
                 : base.substr(0, dot) + "-" + std::to_string(n) + base.substr(dot);
    name = "audio/" + name;
    if (taken.insert(name).second) return name;
  }
}

class DocumentRewriter {
 public:
  DocumentRewriter(const std::string& embeddedFolder, DawProjectDocuments& out)
      : embeddedFolder_(embeddedFolder), out_(out) {}

  void Rewrite(pugi::xml_document& document);

 private:
  void StripExtensions(pugi::xml_node node);
  void CompleteAudio(pugi::xml_node audio);
  void Leave(const std::string& name) {
    const auto known = kLeftOut.find(name);
    leftOut_.insert(known != kLeftOut.end() ? known->second
                                            : name + " (no counterpart in the format)");
  }

  const std::string& embeddedFolder_;
  DawProjectDocuments& out_;
  std::set<std::string> leftOut_;
  std::set<std::string> takenEntries_;
  std::map<std::string, std::string> entryOfFile_;
  std::map<std::string, MediaInfo> probed_;
  bool unknownFormat_ = false;
};

// The seconds of file a clip's Audio must cover: its play start plus its
// duration, or the furthest warp's content time.
double NeededSeconds(const pugi::xml_node& audio) {
  const pugi::xml_node parent = audio.parent();
  if (std::strcmp(parent.name(), "Warps") == 0) {
    double furthest = 0;
    for (pugi::xml_node warp : parent.children("Warp"))
      furthest = std::max(furthest, Number(warp.attribute("contentTime")));
    return furthest;
  }
  return Number(parent.attribute("playStart")) + Number(parent.attribute("duration"));
}

void DocumentRewriter::CompleteAudio(pugi::xml_node audio) {
  pugi::xml_node file = audio.child("File");
  const std::string path = file.attribute("path").value();
  auto found = probed_.find(path);
  if (found == probed_.end()) {
    MediaInfo info;
    if (!ProbeAudioFile(path, info)) info = MediaInfo();
    found = probed_.emplace(path, info).first;
  }
  const MediaInfo& info = found->second;
  int channels = info.channels;
  int rate = info.sampleRate;
  if (channels <= 0 || rate <= 0) {
    // A file the import could not find: the clip keeps what it plays.
    unknownFormat_ = true;
    channels = std::max(1, audio.attribute("xChannel").as_int(-1) + 1);
    rate = 48000;
  }
  // A microsecond over what the clip plays, so that a reader's clip end is
  // the clip's own and not the file end recomputed with rounding.
  const double needed = NeededSeconds(audio) + 1e-6;
  const double duration = std::max(info.lengthSeconds, needed);
  audio.remove_attribute("channels");
  audio.remove_attribute("sampleRate");
  audio.remove_attribute("duration");
  audio.append_attribute("channels") = channels;
  audio.append_attribute("sampleRate") = rate;
  audio.append_attribute("duration") = FormatDouble(duration).c_str();

  if (!Inside(path, embeddedFolder_)) return;
  auto entry = entryOfFile_.find(path);
  if (entry == entryOfFile_.end()) {
    entry = entryOfFile_.emplace(path, EntryName(path, takenEntries_)).first;
    out_.embedded.emplace_back(entry->second, path);
  }
  file.attribute("path").set_value(entry->second.c_str());
  file.attribute("external").set_value("false");
}

void DocumentRewriter::StripExtensions(pugi::xml_node node) {
  for (pugi::xml_attribute a = node.first_attribute(); a;) {
    pugi::xml_attribute next = a.next_attribute();
    if (IsExtensionName(a.name())) {
      Leave(a.name());
      node.remove_attribute(a);
    }
    a = next;
  }
  for (pugi::xml_node child = node.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element) {
      if (IsExtensionName(child.name())) {
        Leave(child.name());
        node.remove_child(child);
      } else {
        StripExtensions(child);
      }
    }
    child = next;
  }
}

void DocumentRewriter::Rewrite(pugi::xml_document& document) {
  pugi::xml_node project = document.child("Project");
  // Metadata first: it is an extension element of the import's document.
  pugi::xml_document metadata;
  pugi::xml_node meta = metadata.append_child("MetaData");
  if (pugi::xml_node embedded = project.child("xMetaData")) {
    for (pugi::xml_node child : embedded.children()) meta.append_copy(child);
    project.remove_child(embedded);
  }
  out_.metadata = XmlText(metadata, "  ", pugi::format_default, pugi::encoding_utf8);

  // Audio first, while xChannel still says which channel a clip plays.
  for (const pugi::xpath_node& x : document.select_nodes("//Audio[File]"))
    CompleteAudio(x.node());
  StripExtensions(project);
  if (unknownFormat_)
    leftOut_.insert("Format of media files that were not found (channels and rate are guesses)");
  out_.leftOut.assign(leftOut_.begin(), leftOut_.end());

  out_.project = XmlText(document, "  ", pugi::format_default, pugi::encoding_utf8);
}

}  // namespace

bool MakeDawProjectDocuments(const std::string& projectXml, const std::string& embeddedFolder,
                             DawProjectDocuments& out, std::string& error) {
  out = DawProjectDocuments();
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(projectXml.data(), projectXml.size());
  if (!parsed || !document.child("Project")) {
    error = std::string("the project XML could not be read: ") + parsed.description();
    return false;
  }
  DocumentRewriter(embeddedFolder, out).Rewrite(document);
  return true;
}

bool WriteDawProjectArchive(const DawProjectDocuments& documents, const std::string& path,
                            std::string& error) {
  ZipWriter zip;
  if (!zip.Create(path, error) || !zip.AddBytes("project.xml", documents.project, error) ||
      !zip.AddBytes("metadata.xml", documents.metadata, error))
    return false;
  for (const auto& [entry, file] : documents.embedded)
    if (!zip.AddFile(entry, file, error)) return false;
  return zip.Commit(error);
}

}  // namespace velm
