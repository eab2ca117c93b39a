// velmora info FILE.aaf [--json]: what an AAF file holds, before importing it.
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "commands.h"
#include "util/numbers.h"

namespace cli {

namespace {

const char* const kUsage = "usage: velmora info FILE.aaf [--json]\n";

using velm::AafReader;
using Obj = const AafReader::Object*;

// Property ids read here.
constexpr uint16_t kPidIdentificationList = 0x3B06, kPidContent = 0x3B03;
constexpr uint16_t kPidCompany = 0x3C01, kPidProduct = 0x3C02, kPidVersionString = 0x3C04;
constexpr uint16_t kPidProductVersion = 0x3C03, kPidDate = 0x3C06;
constexpr uint16_t kPidMobs = 0x1901, kPidEssenceData = 0x1902;
constexpr uint16_t kPidMobId = 0x4401, kPidMobName = 0x4402, kPidSlots = 0x4403, kPidUsage = 0x4408;
constexpr uint16_t kPidSlotId = 0x4801, kPidSlotName = 0x4802, kPidSegment = 0x4803;
constexpr uint16_t kPidTimelineRate = 0x4B01, kPidEventRate = 0x4901;
constexpr uint16_t kPidDataDefinition = 0x0201, kPidSourceId = 0x1101;
constexpr uint16_t kPidEssenceMobId = 0x2701, kPidEssenceStream = 0x2702;
constexpr uint16_t kPidDescription = 0x4701, kPidSubDescriptors = 0x3F01, kPidLocators = 0x2F01;
constexpr uint16_t kPidSampleRate = 0x3001, kPidLength = 0x3002, kPidChannels = 0x3D07;
constexpr uint16_t kPidWaveSummary = 0x3801, kPidAifcSummary = 0x3101;
constexpr uint16_t kPidUrl = 0x4001, kPidTextLocator = 0x4101;

const velm::Auid kUsageTopLevel = velm::AuidFromString("0d010102-0101-0700-060e-2b3404010101");
const velm::Auid kUsageSubClip = velm::AuidFromString("0d010102-0101-0500-060e-2b3404010101");
const velm::Auid kUsageAdjustedClip = velm::AuidFromString("0d010102-0101-0600-060e-2b3404010101");

struct SlotKindDef {
  const char* auid;
  const char* kind;
};
const SlotKindDef kSlotKinds[] = {
    {"01030202-0200-0000-060e-2b3404010101", "sound"},
    {"78e1ebe1-6cef-11d2-807d-006008143e6f", "sound"},
    {"01030202-0100-0000-060e-2b3404010101", "picture"},
    {"6f3c8ce1-6cef-11d2-807d-006008143e6f", "picture"},
    {"01030201-0100-0000-060e-2b3404010101", "timecode"},
    {"7f275e81-77e5-11d2-807f-006008143e6f", "timecode"},
};

struct SlotInfo {
  int64_t id = 0;
  std::string kind, name, rate;
  int sourceClips = 0;
};

struct CompositionInfo {
  std::string name, usage;
  size_t slots = 0;
};

struct MediaInfo {
  std::string mob, descriptor, rate, location;
  uint64_t channels = 0;
  int64_t length = 0;
  bool embedded = false;
  uint64_t embeddedBytes = 0;
};

struct FileInfo {
  std::string file, company, product, version, date;
  std::vector<CompositionInfo> compositions;
  int chosen = -1;  // index into compositions
  std::vector<SlotInfo> slots;
  size_t mobCount = 0;
  std::map<std::string, int> mobsByClass;
  std::vector<MediaInfo> media;
};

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

std::string RateText(const velm::AafRational& r) {
  if (r.denominator == 1) return std::to_string(r.numerator);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string UsageText(const velm::Auid& usage) {
  if (velm::IsNull(usage)) return "";
  if (usage == kUsageTopLevel) return "top level";
  if (usage == kUsageSubClip) return "sub-clip";
  if (usage == kUsageAdjustedClip) return "adjusted clip";
  return velm::AuidToString(usage);
}

std::string SlotKind(const AafReader& reader, Obj slot) {
  Obj segment = reader.Ref(slot, kPidSegment);
  velm::Auid def{};
  if (reader.WeakRefKey(segment, kPidDataDefinition, def)) {
    for (const SlotKindDef& k : kSlotKinds)
      if (def == velm::AuidFromString(k.auid)) return k.kind;
  }
  if (reader.IsA(slot, "EventMobSlot")) return "event";
  std::string name = reader.DefinitionName(def);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (name.find("soundmaster") != std::string::npos) return "sound master";
  if (name.find("sound") != std::string::npos) return "sound";
  if (name.find("picture") != std::string::npos) return "picture";
  if (name.find("timecode") != std::string::npos) return "timecode";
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

MediaInfo DescribeSource(const AafReader& reader, Obj mob, Obj desc,
                         const std::map<velm::MobId, Obj>& essenceData) {
  MediaInfo m;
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
  const velm::AafRational rate = reader.Rational(d, kPidSampleRate);
  if (reader.Find(d, kPidSampleRate)) m.rate = RateText(rate);
  m.length = reader.Int(d, kPidLength, 0);
  m.channels = reader.UInt(d, kPidChannels, 0);
  const AafReader::Prop* summary =
      reader.Find(d, reader.IsA(d, "WAVEDescriptor") ? kPidWaveSummary : kPidAifcSummary);
  if (summary && SummaryChannels(summary->data)) m.channels = SummaryChannels(summary->data);

  auto data = essenceData.find(reader.MobIdValue(mob, kPidMobId));
  if (data != essenceData.end()) {
    m.embedded = true;
    const int stream = reader.StreamEntry(data->second, kPidEssenceStream);
    if (stream >= 0) m.embeddedBytes = reader.Cfb().entries[size_t(stream)].size;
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

// The composition an import would take: the first top-level one, else the
// first that no other composition uses, else the first.
int ChooseComposition(const AafReader& reader, const std::vector<Obj>& comps) {
  for (size_t i = 0; i < comps.size(); ++i)
    if (reader.AuidValue(comps[i], kPidUsage) == kUsageTopLevel) return int(i);
  std::set<velm::MobId> referenced;
  for (Obj comp : comps)
    for (Obj o : ObjectsBelow(reader, comp))
      if (o != comp && reader.IsA(o, "SourceReference")) referenced.insert(reader.MobIdValue(o, kPidSourceId));
  for (size_t i = 0; i < comps.size(); ++i)
    if (!referenced.count(reader.MobIdValue(comps[i], kPidMobId))) return int(i);
  return comps.empty() ? -1 : 0;
}

FileInfo Gather(const AafReader& reader, const std::string& file) {
  FileInfo info;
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
  std::map<velm::MobId, Obj> essenceData;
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

  info.chosen = ChooseComposition(reader, comps);
  if (info.chosen < 0) return info;
  for (Obj slot : reader.Refs(comps[size_t(info.chosen)], kPidSlots)) {
    SlotInfo s;
    s.id = reader.Int(slot, kPidSlotId, 0);
    s.kind = SlotKind(reader, slot);
    s.name = reader.String(slot, kPidSlotName);
    const uint16_t ratePid = reader.Find(slot, kPidTimelineRate) ? kPidTimelineRate : kPidEventRate;
    if (reader.Find(slot, ratePid)) s.rate = RateText(reader.Rational(slot, ratePid));
    for (Obj o : ObjectsBelow(reader, reader.Ref(slot, kPidSegment)))
      if (reader.IsA(o, "SourceClip")) ++s.sourceClips;
    info.slots.push_back(s);
  }
  return info;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void PrintText(const FileInfo& info) {
  std::printf("File:        %s\n", info.file.c_str());
  std::printf("Written by:  %s, %s %s\n", info.company.c_str(), info.product.c_str(), info.version.c_str());
  std::printf("Date:        %s\n", info.date.c_str());
  std::printf("\nCompositions: %zu\n", info.compositions.size());
  for (size_t i = 0; i < info.compositions.size(); ++i) {
    const CompositionInfo& c = info.compositions[i];
    std::printf("  %s %s  usage: %s  slots: %zu\n", int(i) == info.chosen ? "*" : " ", Quoted(c.name).c_str(),
                c.usage.empty() ? "none" : c.usage.c_str(), c.slots);
  }
  if (info.chosen >= 0) {
    std::printf("\nImported composition: %s\n", Quoted(info.compositions[size_t(info.chosen)].name).c_str());
    for (const SlotInfo& s : info.slots)
      std::printf("  slot %-4lld %-12s %-24s rate %-10s %d source clip%s\n", (long long)s.id, s.kind.c_str(),
                  Quoted(s.name).c_str(), s.rate.empty() ? "-" : s.rate.c_str(), s.sourceClips,
                  s.sourceClips == 1 ? "" : "s");
  }
  std::printf("\nMobs: %zu\n", info.mobCount);
  for (const auto& m : info.mobsByClass) std::printf("  %-20s %d\n", m.first.c_str(), m.second);
  std::printf("\nMedia sources: %zu\n", info.media.size());
  for (const MediaInfo& m : info.media) {
    std::string where = m.embedded ? "embedded, " + std::to_string(m.embeddedBytes) + " bytes"
                                   : (m.location.empty() ? "no location" : m.location);
    std::printf("  %s  %s  %llu ch  rate %s  length %lld  %s\n", Quoted(m.mob).c_str(), m.descriptor.c_str(),
                (unsigned long long)m.channels, m.rate.empty() ? "-" : m.rate.c_str(), (long long)m.length,
                where.c_str());
  }
}

// JSON string with the escapes JSON requires; other bytes (UTF-8) pass.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

void PrintJson(const FileInfo& info) {
  std::string j = "{\n";
  j += "  \"file\": " + Json(info.file) + ",\n";
  j += "  \"identification\": {\"company\": " + Json(info.company) + ", \"product\": " + Json(info.product) +
       ", \"version\": " + Json(info.version) + ", \"date\": " + Json(info.date) + "},\n";
  j += "  \"compositions\": [";
  for (size_t i = 0; i < info.compositions.size(); ++i) {
    const CompositionInfo& c = info.compositions[i];
    j += std::string(i ? "," : "") + "\n    {\"name\": " + Json(c.name) + ", \"usage\": " + Json(c.usage) +
         ", \"slots\": " + std::to_string(c.slots) + "}";
  }
  j += info.compositions.empty() ? "],\n" : "\n  ],\n";
  if (info.chosen < 0) {
    j += "  \"composition\": null,\n";
  } else {
    j += "  \"composition\": {\"name\": " + Json(info.compositions[size_t(info.chosen)].name) +
         ", \"index\": " + std::to_string(info.chosen) + ", \"slots\": [";
    for (size_t i = 0; i < info.slots.size(); ++i) {
      const SlotInfo& s = info.slots[i];
      j += std::string(i ? "," : "") + "\n    {\"id\": " + std::to_string(s.id) + ", \"kind\": " + Json(s.kind) +
           ", \"name\": " + Json(s.name) + ", \"editRate\": " + Json(s.rate) +
           ", \"sourceClips\": " + std::to_string(s.sourceClips) + "}";
    }
    j += info.slots.empty() ? "]},\n" : "\n  ]},\n";
  }
  j += "  \"mobCount\": " + std::to_string(info.mobCount) + ",\n  \"mobs\": {";
  bool first = true;
  for (const auto& m : info.mobsByClass) {
    j += std::string(first ? "" : ", ") + Json(m.first) + ": " + std::to_string(m.second);
    first = false;
  }
  j += "},\n  \"media\": [";
  for (size_t i = 0; i < info.media.size(); ++i) {
    const MediaInfo& m = info.media[i];
    j += std::string(i ? "," : "") + "\n    {\"name\": " + Json(m.mob) + ", \"descriptor\": " + Json(m.descriptor) +
         ", \"channels\": " + std::to_string(m.channels) + ", \"sampleRate\": " + Json(m.rate) +
         ", \"length\": " + std::to_string(m.length) + ", ";
    j += m.embedded ? "\"embedded\": " + std::to_string(m.embeddedBytes) : "\"url\": " + Json(m.location);
    j += "}";
  }
  j += info.media.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fputs(j.c_str(), stdout);
}

}  // namespace

int RunInfo(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string file;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (!a.empty() && a[0] == '-') {
      PrintError("info: unknown option " + a);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      PrintError("info: one file at a time");
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  AafReader reader;
  std::string error;
  if (!reader.Open(file, error)) {
    PrintError(file + ": " + error);
    return 1;
  }
  const FileInfo info = Gather(reader, file);
  if (json)
    PrintJson(info);
  else
    PrintText(info);
  return 0;
}

}  // namespace cli
