// The summary of an AAF file without importing it. The composition and the
// slot kinds come from the import's own decisions.
#include "import/aaf_summary.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "aaf/aaf_reader.h"
#include "import/composition_choice.h"
#include "import/import_constants.h"
#include "util/paths.h"

namespace velm {

namespace {

using Obj = const AafReader::Object*;
using aafimport::kUsageAdjustedClip;
using aafimport::kUsageSubClip;
using aafimport::kUsageTopLevel;
using aafimport::SlotKind;

// Property ids read here.
constexpr uint16_t kPidIdentificationList = 0x3B06, kPidContent = 0x3B03;
constexpr uint16_t kPidCompany = 0x3C01, kPidProduct = 0x3C02, kPidVersionString = 0x3C04;
constexpr uint16_t kPidProductVersion = 0x3C03, kPidDate = 0x3C06;
constexpr uint16_t kPidMobs = 0x1901, kPidEssenceData = 0x1902;
constexpr uint16_t kPidMobId = 0x4401, kPidMobName = 0x4402, kPidSlots = 0x4403, kPidUsage = 0x4408;
constexpr uint16_t kPidSlotId = 0x4801, kPidSlotName = 0x4802, kPidSegment = 0x4803;
constexpr uint16_t kPidTimelineRate = 0x4B01, kPidEventRate = 0x4901;
constexpr uint16_t kPidDataDefinition = 0x0201;
constexpr uint16_t kPidEssenceMobId = 0x2701, kPidEssenceStream = 0x2702;
constexpr uint16_t kPidDescription = 0x4701, kPidSubDescriptors = 0x3F01, kPidLocators = 0x2F01;
constexpr uint16_t kPidSampleRate = 0x3001, kPidLength = 0x3002, kPidChannels = 0x3D07;
constexpr uint16_t kPidWaveSummary = 0x3801, kPidAifcSummary = 0x3101;
constexpr uint16_t kPidUrl = 0x4001, kPidTextLocator = 0x4101;

// Every object below obj (obj included) reached through strong references.
std::vector<Obj> ObjectsBelow(const AafReader& reader, Obj obj) {
  std::vector<Obj> out, todo{obj};
  std::set<Obj> seen;
  while (!todo.empty()) {
    Obj o = todo.back();
    todo.pop_back();
    if (!o || !seen.insert(o).second) continue;
    out.push_back(o);
    for (const auto& p : o->props) {
      if (p.second.storedForm == AafReader::kFormStrongRef) todo.push_back(reader.Ref(o, p.first));
      if (p.second.storedForm == AafReader::kFormStrongRefVector ||
          p.second.storedForm == AafReader::kFormStrongRefSet)
        for (Obj e : reader.Refs(o, p.first)) todo.push_back(e);
    }
  }
  return out;
}

std::string RateText(const AafRational& r) {
  if (r.denominator == 1) return std::to_string(r.numerator);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string UsageText(const Auid& usage) {
  if (IsNull(usage)) return "";
  if (usage == kUsageTopLevel) return "top level";
  if (usage == kUsageSubClip) return "sub-clip";
  if (usage == kUsageAdjustedClip) return "adjusted clip";
  return AuidToString(usage);
}

// The import's kind of the slot in words; a slot the import has no kind for
// is named by its class or its data definition.
std::string SlotKindText(const AafReader& reader, Obj slot) {
  switch (aafimport::ClassifySlot(reader, slot)) {
    case SlotKind::kSound: return "sound";
    case SlotKind::kPicture: return "picture";
    case SlotKind::kTimecode: return "timecode";
    case SlotKind::kSoundMaster: return "sound master";
    case SlotKind::kOther: break;
  }
  if (reader.IsA(slot, "EventMobSlot")) return "event";
  Auid def{};
  reader.WeakRefKey(reader.Ref(slot, kPidSegment), kPidDataDefinition, def);
  const std::string name = ToLower(reader.DefinitionName(def));
  return name.empty() ? "other" : name;
}

// The year, month, day, hour, minute and second of a stored time stamp.
std::string DateText(const AafReader& reader, Obj obj, uint16_t pid) {
  const AafReader::Prop* p = reader.Find(obj, pid);
  if (!p || p->data.size() < 7) return "";
  const auto& d = p->data;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", int(int16_t(d[0] | (d[1] << 8))),
                d[2], d[3], d[4], d[5], d[6]);
  return buf;
}

std::string VersionText(const AafReader& reader, Obj ident) {
  std::string text = reader.String(ident, kPidVersionString);
  const AafReader::Prop* p = reader.Find(ident, kPidProductVersion);
  if (!text.empty() || !p || p->data.size() < 8) return text;
  const auto& d = p->data;
  for (int i = 0; i < 4; ++i)
    text += (i ? "." : "") + std::to_string(d[size_t(2 * i)] | (d[size_t(2 * i + 1)] << 8));
  return text;
}

// Channels from a WAVE ("fmt ") or AIFF ("COMM") header kept as a summary.
uint64_t SummaryChannels(const std::vector<uint8_t>& s) {
  if (s.size() < 20) return 0;
  const bool riff = s[0] == 'R' && s[1] == 'I' && s[2] == 'F' && s[3] == 'F';
  for (size_t at = 12; at + 8 <= s.size();) {
    const uint64_t size = riff ? (uint64_t(s[at + 4]) | uint64_t(s[at + 5]) << 8 |
                                  uint64_t(s[at + 6]) << 16 | uint64_t(s[at + 7]) << 24)
                               : (uint64_t(s[at + 4]) << 24 | uint64_t(s[at + 5]) << 16 |
                                  uint64_t(s[at + 6]) << 8 | uint64_t(s[at + 7]));
    const std::string id(s.begin() + long(at), s.begin() + long(at + 4));
    const size_t data = at + 8;
    if (riff && id == "fmt " && data + 8 <= s.size()) return s[data + 2] | (s[data + 3] << 8);
    if (!riff && id == "COMM" && data + 2 <= s.size()) return (s[data] << 8) | s[data + 1];
    if (size > s.size()) break;
    at = data + size_t(size) + size_t(size % 2);
  }
  return 0;
}

AafMediaSummary DescribeSource(const AafReader& reader, Obj mob, Obj desc,
                         const std::map<MobId, Obj>& essenceData) {
  AafMediaSummary m;
  m.mob = reader.String(mob, kPidMobName);
  Obj d = desc;
  if (reader.IsA(desc, "MultipleDescriptor")) {
    for (Obj sub : reader.Refs(desc, kPidSubDescriptors))
      if (reader.IsA(sub, "SoundDescriptor") || reader.IsA(sub, "WAVEDescriptor") ||
          reader.IsA(sub, "AIFCDescriptor")) {
        d = sub;
        break;
      }
  }
  m.descriptor = reader.ClassName(d);
  const AafRational rate = reader.Rational(d, kPidSampleRate);
  if (reader.Find(d, kPidSampleRate)) m.rate = RateText(rate);
  m.length = reader.Int(d, kPidLength, 0);
  m.channels = reader.UInt(d, kPidChannels, 0);
  const AafReader::Prop* summary =
      reader.Find(d, reader.IsA(d, "WAVEDescriptor") ? kPidWaveSummary : kPidAifcSummary);
  if (summary && SummaryChannels(summary->data)) m.channels = SummaryChannels(summary->data);

  auto data = essenceData.find(reader.MobIdValue(mob, kPidMobId));
  if (data != essenceData.end()) {
    m.embedded = true;
    reader.StreamSize(data->second, kPidEssenceStream, m.embeddedBytes);
    return m;
  }
  std::vector<Obj> locators = reader.Refs(d, kPidLocators);
  if (locators.empty() && d != desc) locators = reader.Refs(desc, kPidLocators);
  for (Obj loc : locators) {
    m.location = reader.String(loc, reader.Find(loc, kPidUrl) ? kPidUrl : kPidTextLocator);
    if (!m.location.empty()) break;
  }
  return m;
}

AafSummary Gather(const AafReader& reader, const std::string& file) {
  AafSummary info;
  info.file = file;
  const auto idents = reader.Refs(reader.header, kPidIdentificationList);
  if (!idents.empty()) {  // the last identification names the last writer
    Obj id = idents.back();
    info.company = reader.String(id, kPidCompany);
    info.product = reader.String(id, kPidProduct);
    info.version = VersionText(reader, id);
    info.date = DateText(reader, id, kPidDate);
  }

  Obj content = reader.Ref(reader.header, kPidContent);
  std::map<MobId, Obj> essenceData;
  for (Obj e : reader.Refs(content, kPidEssenceData)) essenceData[reader.MobIdValue(e, kPidEssenceMobId)] = e;

  std::vector<Obj> comps;
  for (Obj mob : reader.Refs(content, kPidMobs)) {
    ++info.mobCount;
    ++info.mobsByClass[reader.ClassName(mob)];
    if (reader.IsA(mob, "CompositionMob")) {
      comps.push_back(mob);
      info.compositions.push_back(
          {reader.String(mob, kPidMobName), UsageText(reader.AuidValue(mob, kPidUsage)),
           reader.Refs(mob, kPidSlots).size()});
    }
    Obj desc = reader.Ref(mob, kPidDescription);
    if (reader.IsA(mob, "SourceMob") && reader.IsA(desc, "FileDescriptor"))
      info.media.push_back(DescribeSource(reader, mob, desc, essenceData));
  }

  // The import's own choice, so that the summary shows what an import takes.
  const std::vector<Obj> candidates = aafimport::CandidateCompositions(reader, comps);
  if (candidates.empty()) return info;
  info.chosen = int(std::find(comps.begin(), comps.end(), candidates.front()) - comps.begin());
  for (Obj slot : reader.Refs(comps[size_t(info.chosen)], kPidSlots)) {
    AafSlotSummary s;
    s.id = reader.Int(slot, kPidSlotId, 0);
    s.kind = SlotKindText(reader, slot);
    s.name = reader.String(slot, kPidSlotName);
    const uint16_t ratePid = reader.Find(slot, kPidTimelineRate) ? kPidTimelineRate : kPidEventRate;
    if (reader.Find(slot, ratePid)) s.rate = RateText(reader.Rational(slot, ratePid));
    for (Obj o : ObjectsBelow(reader, reader.Ref(slot, kPidSegment)))
      if (reader.IsA(o, "SourceClip")) ++s.sourceClips;
    info.slots.push_back(s);
  }
  return info;
}

}  // namespace

bool SummarizeAaf(const std::string& path, AafSummary& summary, std::string& error) {
  AafReader reader;
  if (!reader.Open(path, error)) return false;
  summary = Gather(reader, path);
  return true;
}

}  // namespace velm
