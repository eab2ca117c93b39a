// Import driver: identification, mob index, choice of the composition,
// timecode start, sound tracks, markers and the report.
#include "import/aaf_import.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "aaf/model_ids.h"
#include "convert/convert.h"
#include "import/clip_trim.h"
#include "import/composition_facts.h"
#include "import/importer.h"
#include "import/product_version.h"
#include "import/protools_cleanup.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

}  // namespace

double UnitsToSeconds(int64_t count, AafRational rate) {
  if (rate.numerator == 0) return 0;
  return static_cast<double>(count) * rate.denominator / rate.numerator;
}

int64_t AddUnits(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

Importer::Importer(const std::string& aafPath, const ConvertOptions& convert,
                   const AafImportOptions& importOptions, ConvertReport& out)
    : path(aafPath), convertOptions(convert), options(importOptions), report(out) {}

void Importer::Warn(const std::string& text) { warnings.Add(text); }

void Importer::Note(const std::string& text) { report.notes.push_back(text); }

bool Importer::TakeWalkStep() {
  if (walkStepsLeft > 0) {
    --walkStepsLeft;
    return true;
  }
  if (walkStepsLeft == 0) {
    Warn("The compositions repeat the same clips too often to import them all; the rest was left out");
    walkStepsLeft = -1;
  }
  return false;
}

std::vector<Object> Importer::TaggedValues(Object obj, const char* listName) const {
  const uint16_t pid = reader.PidByName(listName);
  if (pid == 0) return {};
  return reader.Refs(obj, pid);
}

AafRational Importer::SlotRate(Object slot) const {
  AafRational rate = reader.Find(slot, aaf::TimelineMobSlot::EditRate)
                         ? reader.Rational(slot, aaf::TimelineMobSlot::EditRate)
                         : reader.Rational(slot, aaf::EventMobSlot::EditRate);
  if (rate.numerator <= 0 || rate.denominator <= 0) rate = AafRational{25, 1};
  return rate;
}

void Importer::ReadIdentification() {
  for (Object ident : reader.Refs(reader.header, aaf::Header::IdentificationList)) {
    company = reader.String(ident, aaf::Identification::CompanyName);
    product = reader.String(ident, aaf::Identification::ProductName);
    productVersion = ProductVersionText(reader, ident, product);
  }
  isProTools = company == "Digidesign, Inc." && product == "ProTools";
  isResolve = product.find("Resolve") != std::string::npos;
}

void Importer::IndexContent() {
  Object content = reader.Ref(reader.header, aaf::Header::Content);
  for (int32_t entry : reader.RefEntries(content, aaf::ContentStorage::Mobs)) {
    const Object mob = reader.Load(entry);
    if (!mob) continue;
    mobsById[reader.MobIdValue(mob, aaf::Mob::MobID)] = entry;
    if (reader.IsA(mob, aaf::CompositionMob::kClass)) compositions.push_back(mob);
    if (reader.IsA(mob, aaf::MasterMob::kClass)) masterMobs.push_back(entry);
  }
  for (Object data : reader.Refs(content, aaf::ContentStorage::EssenceData)) {
    essenceDataById[reader.MobIdValue(data, aaf::EssenceData::MobID)] = data;
  }
}

void Importer::ReadTimecode(Object comp) {
  bool taken = false;
  for (Object slot : reader.Refs(comp, aaf::Mob::Slots)) {
    if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass) || KindOf(slot) != SlotKind::kTimecode) continue;
    Object timecode = reader.Ref(slot, aaf::MobSlot::Segment);
    if (reader.IsA(timecode, aaf::Sequence::kClass)) {
      const std::vector<Object> components = reader.Refs(timecode, aaf::Sequence::Components);
      timecode = components.empty() ? nullptr : components.front();
    }
    if (!reader.IsA(timecode, aaf::Timecode::kClass)) continue;
    if (taken && reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0) != 1) continue;
    timecodeOffset = UnitsToSeconds(reader.Int(timecode, aaf::Timecode::Start, 0), SlotRate(slot));
    TakeTimecodeRate(slot, timecode);
    if (taken) break;
    taken = true;
  }
}

void Importer::ReadTracks(Object comp) {
  int soundSlots = 0;
  const uint16_t attributesPid = reader.PidByName("TimelineMobAttributeList");
  for (Object slot : reader.Refs(comp, aaf::Mob::Slots)) {
    if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass)) continue;
    const SlotKind kind = KindOf(slot);
    Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
    if (kind == SlotKind::kSound) {
      tracks.emplace_back();
      ++soundSlots;
      Track& track = tracks.back();
      track.name = reader.String(slot, aaf::MobSlot::SlotName);
      if (track.name.empty()) {
        const int64_t number = reader.Int(slot, aaf::MobSlot::PhysicalTrackNumber, 0);
        track.name = "A" + std::to_string(number >= 1 ? number : soundSlots);
      }
      if (attributesPid != 0) {
        for (Object tagged : reader.Refs(slot, attributesPid)) {
          double value = 0;
          if (!reader.IndirectNumber(tagged, aaf::TaggedValue::Value, value)) continue;
          const std::string name = reader.String(tagged, aaf::TaggedValue::Name);
          if (name == "AudioMixerCompSolo") track.solo = value != 0;
          if (name == "AudioMixerCompMute") track.mute = value != 0;
        }
      }
      Walk(segment, 0.0, SlotRate(slot), &track.mix, track.clips, 0);
      // A sequence that opens with a transition or a negative filler puts
      // clips before the composition starts: the project holds no time there.
      TrimClips(track.clips, 0, std::numeric_limits<double>::infinity());
      std::stable_sort(track.clips.begin(), track.clips.end(),
                       [](const Clip& a, const Clip& b) { return a.position < b.position; });
      if (isProTools) {
        ProToolsCleanup(track.clips, options, [this](const std::string& text) { Warn(text); });
      }
      track.clips.erase(std::remove_if(track.clips.begin(), track.clips.end(),
                                       [](const Clip& c) { return c.sources.empty(); }),
                        track.clips.end());
    } else if (kind == SlotKind::kSoundMaster) {
      std::vector<Clip> scratch;
      Walk(segment, 0.0, SlotRate(slot), &master.mix, scratch, 0);
    } else if (kind == SlotKind::kPicture) {
      ReadPictureTrack(slot);
    }
  }
}

void Importer::ReadMarkers(Object comp, double shift) {
  uint16_t userPid = reader.PidByName("CommentMarkerUser");
  if (userPid == 0) userPid = reader.PidByName("CommentMarkerUSer");
  const uint16_t colorPid = reader.PidByName("CommentMarkerColor");
  for (Object slot : reader.Refs(comp, aaf::Mob::Slots)) {
    const AafRational rate = SlotRate(slot);
    Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
    std::vector<Object> items;
    if (reader.IsA(segment, aaf::Sequence::kClass)) {
      items = reader.Refs(segment, aaf::Sequence::Components);
    } else if (segment) {
      items.push_back(segment);
    }
    for (Object item : items) {
      if (!reader.IsA(item, aaf::Event::kClass)) continue;
      MarkerInfo marker;
      marker.position = shift + UnitsToSeconds(reader.Int(item, aaf::Event::Position, 0), rate);
      marker.length = UnitsToSeconds(reader.Int(item, aaf::Component::Length, 0), rate);
      const std::string comment = reader.String(item, aaf::Event::Comment);
      const std::string user = userPid != 0 ? reader.String(item, userPid) : std::string();
      if (isResolve) {
        marker.name = !user.empty() ? user : comment;
      } else {
        marker.name = !comment.empty() ? comment : user;
      }
      const AafReader::Prop* color = colorPid != 0 ? reader.Find(item, colorPid) : nullptr;
      if (color && color->data.size() >= 6) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", color->data[1], color->data[3],
                      color->data[5]);
        marker.color = text;
      }
      marker.region = marker.length > 0;
      for (Object tagged : TaggedValues(item, "ComponentAttributeList")) {
        double value = 0;
        const std::string tag = reader.String(tagged, aaf::TaggedValue::Name);
        ReaperMarkerTime time;
        std::string text;
        if (tag == kTagReaperRegion &&
            reader.IndirectNumber(tagged, aaf::TaggedValue::Value, value) && value != 0) {
          marker.region = true;
        } else if (tag == kTagReaperMarkerTime &&
                   reader.IndirectString(tagged, aaf::TaggedValue::Value, text) &&
                   ParseReaperMarkerTime(text, time)) {
          // A REAPER marker before the start, written at the start.
          marker.position = shift + UnitsToSeconds(time.position, rate);
          marker.length = UnitsToSeconds(time.length, rate);
          if (marker.length > 0) marker.region = true;
        }
      }
      markers.push_back(std::move(marker));
    }
  }
}

void Importer::NoteSearchedFolders() {
  std::vector<std::string>& folders = report.searchedFolders;
  folders.push_back(DirName(path) + " (and 4 levels of sub-folders)");
  const std::string avid = JoinPath(JoinPath(DirName(path), "Avid MediaFiles"), "MXF");
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (ListDirectory(avid, names, isFolder)) folders.push_back(avid);
  for (const std::string& folder : options.searchFolders)
    folders.push_back(folder + " (and 4 levels of sub-folders)");
}

Object Importer::ChooseComposition(const std::vector<Object>& candidates, std::string& error) {
  if (candidates.size() < 2 && options.composition.empty()) return candidates.front();
  MobIndex index;
  index.mobs = mobsById;
  for (const auto& data : essenceDataById) index.embedded.insert(data.first);
  std::vector<CompositionFacts> facts;
  for (Object comp : candidates) facts.push_back(DescribeComposition(reader, index, comp));
  int chosen = PreferredComposition(facts);
  Object comp = candidates[size_t(chosen)];
  if (!options.composition.empty()) {
    chosen = CompositionByNameOrNumber(facts, options.composition);
    comp = chosen >= 0 ? candidates[size_t(chosen)] : nullptr;
    // A composition that others play (a sub-sequence) can be named too.
    for (size_t i = 0; !comp && i < compositions.size(); ++i) {
      if (reader.String(compositions[i], aaf::Mob::Name) == options.composition)
        comp = compositions[i];
    }
    if (!comp) {
      error = "The AAF file holds no composition named or numbered \"" + options.composition +
              "\"; it holds:";
      for (size_t i = 0; i < facts.size(); ++i)
        error += "\n  " + std::to_string(i + 1) + ". " + FactsText(facts[i]);
      return nullptr;
    }
  }
  if (candidates.size() >= 2) {
    std::string text = "The AAF file holds " + std::to_string(candidates.size()) +
                       " top-level compositions; imported \"" +
                       reader.String(comp, aaf::Mob::Name) + "\"; left out:";
    bool first = true;
    for (size_t i = 0; i < facts.size(); ++i) {
      if (candidates[i] == comp) continue;
      text += std::string(first ? " " : "; ") + FactsText(facts[i]);
      first = false;
    }
    Note(text);
  }
  return comp;
}

bool Importer::Build(std::string& xml, std::string& error) {
  if (!reader.Open(path, error)) return false;
  // Files from editing applications take well under one step per directory
  // entry; allow a generous multiple of that, and a floor for small files
  // that reuse a composition many times.
  constexpr int64_t kWalkStepsFloor = 100000;
  constexpr int64_t kWalkStepsPerEntry = 16;
  walkStepsLeft =
      kWalkStepsFloor + kWalkStepsPerEntry * static_cast<int64_t>(reader.Cfb().EntryCount());
  ReadIdentification();
  IndexContent();
  NoteSearchedFolders();
  const std::vector<Object> candidates = CandidateCompositions(reader, compositions);
  if (options.masterClips || (candidates.empty() && !masterMobs.empty())) {
    if (masterMobs.empty()) {
      error = "The AAF file contains no master clips";
      return false;
    }
    ReadMasterClips();
    ChooseSlotChannels();
    MaterializeMedia();
    xml = BuildXml(nullptr);
    for (std::string& line : warnings.Lines()) report.warnings.push_back(std::move(line));
    return true;
  }
  if (candidates.empty()) {
    error = "The AAF file contains no composition";
    return false;
  }
  Object comp = ChooseComposition(candidates, error);
  if (!comp) return false;
  ReadTimecode(comp);
  activeCompositions.insert(comp);
  ReadTracks(comp);
  activeCompositions.erase(comp);
  if (videoTrackCount > 0) Warn("Video tracks were not imported");
  ReadMarkers(comp);
  ChooseSlotChannels();
  MaterializeMedia();
  ChooseSampleRate(comp);
  xml = BuildXml(comp);
  for (std::string& line : warnings.Lines()) report.warnings.push_back(std::move(line));
  return true;
}

}  // namespace aafimport

bool AafToProjectXml(const std::string& path, const ConvertOptions& convertOptions,
                     const AafImportOptions& importOptions, std::string& xml,
                     ConvertReport& report, std::string& error) {
  aafimport::Importer importer(path, convertOptions, importOptions, report);
  return importer.Build(xml, error);
}

bool ConvertAaf(const std::string& path, RppSink& sink, const ConvertOptions& convertOptions,
                ConvertReport& report, std::string& error,
                const AafImportOptions& importOptions, std::string* projectXml) {
  ConvertReport importReport;
  std::string xml;
  if (!AafToProjectXml(path, convertOptions, importOptions, xml, importReport, error)) {
    return false;
  }
  if (!ConvertProjectXml(xml, path, sink, convertOptions, report, error)) return false;
  report.warnings.insert(report.warnings.begin(), importReport.warnings.begin(),
                         importReport.warnings.end());
  if (!importReport.extractedMediaFolder.empty()) {
    report.extractedMediaFolder = importReport.extractedMediaFolder;
  }
  report.mxfUnwrapped += importReport.mxfUnwrapped;
  report.searchedFolders = importReport.searchedFolders;
  report.notes = importReport.notes;
  if (projectXml) *projectXml = std::move(xml);
  return true;
}

}  // namespace velm
