// The summary of an AAF file without importing it. The composition and the
// slot kinds come from the import's own decisions.
#include "import/aaf_summary.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "aaf/aaf_reader.h"
#include "aaf/model_ids.h"
#include "import/composition_choice.h"
#include "import/composition_facts.h"
#include "import/product_version.h"
#include "util/paths.h"

namespace velm {

namespace {

using Obj = AafReader::Object;
using aafimport::SlotKind;

// The objects of class cls below obj (obj included) reached through
// strong references. Only the objects still to visit are held, not all.
int CountBelow(const AafReader& reader, Obj obj, AafClassId cls) {
  int count = 0;
  std::vector<Obj> todo{obj};
  std::set<int32_t> seen;
  while (!todo.empty()) {
    Obj o = std::move(todo.back());
    todo.pop_back();
    if (!o || !seen.insert(o.Index()).second) continue;
    if (reader.IsA(o, cls)) ++count;
    for (const auto& p : o->props) {
      if (!aafimport::MayLeadToClips(p.first)) continue;
      if (p.second.storedForm == kFormStrongRef) todo.push_back(reader.Ref(o, p.first));
      if (p.second.storedForm == kFormStrongRefVector || p.second.storedForm == kFormStrongRefSet)
        for (Obj& e : reader.Refs(o, p.first)) todo.push_back(std::move(e));
    }
  }
  return count;
}

std::string RateText(const AafRational& r) {
  if (r.denominator == 1) return std::to_string(r.numerator);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string UsageText(const Auid& usage) {
  if (IsNull(usage)) return "";
  if (usage == aaf::UsageType::Usage_TopLevel) return "top level";
  if (usage == aaf::UsageType::Usage_SubClip) return "sub-clip";
  if (usage == aaf::UsageType::Usage_AdjustedClip) return "adjusted clip";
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
  if (reader.IsA(slot, aaf::EventMobSlot::kClass)) return "event";
  Auid def{};
  reader.WeakRefKey(reader.Ref(slot, aaf::MobSlot::Segment), aaf::Component::DataDefinition, def);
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

// Channels from a WAVE ("fmt ") or AIFF ("COMM") header kept as a summary.
uint64_t SummaryChannels(const ByteView& s) {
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
  m.mob = reader.String(mob, aaf::Mob::Name);
  Obj d = desc;
  if (reader.IsA(desc, aaf::MultipleDescriptor::kClass)) {
    for (Obj sub : reader.Refs(desc, aaf::MultipleDescriptor::FileDescriptors))
      if (reader.IsA(sub, aaf::SoundDescriptor::kClass) || reader.IsA(sub, aaf::WAVEDescriptor::kClass) ||
          reader.IsA(sub, aaf::AIFCDescriptor::kClass)) {
        d = sub;
        break;
      }
  }
  m.descriptor = reader.ClassName(d);
  const AafRational rate = reader.Rational(d, aaf::FileDescriptor::SampleRate);
  if (reader.Find(d, aaf::FileDescriptor::SampleRate)) m.rate = RateText(rate);
  m.length = reader.Int(d, aaf::FileDescriptor::Length, 0);
  m.channels = reader.UInt(d, aaf::SoundDescriptor::Channels, 0);
  const AafReader::Prop* summary =
      reader.Find(d, reader.IsA(d, aaf::WAVEDescriptor::kClass) ? aaf::WAVEDescriptor::Summary
                                                     : aaf::AIFCDescriptor::Summary);
  if (summary && SummaryChannels(summary->data)) m.channels = SummaryChannels(summary->data);

  auto data = essenceData.find(reader.MobIdValue(mob, aaf::Mob::MobID));
  if (data != essenceData.end()) {
    m.embedded = true;
    reader.StreamSize(data->second, aaf::EssenceData::Data, m.embeddedBytes);
    return m;
  }
  std::vector<Obj> locators = reader.Refs(d, aaf::EssenceDescriptor::Locator);
  if (locators.empty() && d != desc) locators = reader.Refs(desc, aaf::EssenceDescriptor::Locator);
  for (Obj loc : locators) {
    m.location = reader.String(loc, reader.Find(loc, aaf::NetworkLocator::URLString)
                                        ? aaf::NetworkLocator::URLString
                                        : aaf::TextLocator::Name);
    if (!m.location.empty()) break;
  }
  return m;
}

AafSummary Gather(const AafReader& reader, const std::string& file) {
  AafSummary info;
  info.file = file;
  const auto idents = reader.Refs(reader.header, aaf::Header::IdentificationList);
  if (!idents.empty()) {  // the last identification names the last writer
    Obj id = idents.back();
    info.company = reader.String(id, aaf::Identification::CompanyName);
    info.product = reader.String(id, aaf::Identification::ProductName);
    info.version = aafimport::ProductVersionText(reader, id, info.product);
    info.date = DateText(reader, id, aaf::Identification::Date);
  }

  Obj content = reader.Ref(reader.header, aaf::Header::Content);
  std::map<MobId, Obj> essenceData;
  for (Obj e : reader.Refs(content, aaf::ContentStorage::EssenceData))
    essenceData[reader.MobIdValue(e, aaf::EssenceData::MobID)] = e;

  std::vector<Obj> comps;
  // One mob loaded at a time: files can hold hundreds of thousands.
  for (int32_t entry : reader.RefEntries(content, aaf::ContentStorage::Mobs)) {
    const Obj mob = reader.Load(entry);
    if (!mob) continue;
    ++info.mobCount;
    ++info.mobsByClass[reader.ClassName(mob)];
    if (reader.IsA(mob, aaf::CompositionMob::kClass)) {
      comps.push_back(mob);
      AafCompositionSummary c;
      c.name = reader.String(mob, aaf::Mob::Name);
      c.usage = UsageText(reader.AuidValue(mob, aaf::Mob::UsageCode));
      c.slots = reader.Refs(mob, aaf::Mob::Slots).size();
      info.compositions.push_back(std::move(c));
    }
    Obj desc = reader.Ref(mob, aaf::SourceMob::EssenceDescription);
    if (reader.IsA(mob, aaf::SourceMob::kClass) && reader.IsA(desc, aaf::FileDescriptor::kClass))
      info.media.push_back(DescribeSource(reader, mob, desc, essenceData));
  }

  // The import's own choice, so that the summary shows what an import takes.
  const std::vector<Obj> candidates = aafimport::CandidateCompositions(reader, comps);
  if (candidates.empty()) return info;
  const aafimport::MobIndex index = aafimport::IndexMobs(reader);
  std::vector<aafimport::CompositionFacts> facts;
  for (size_t i = 0; i < candidates.size(); ++i) {
    facts.push_back(aafimport::DescribeComposition(reader, index, candidates[i]));
    const auto at = std::find(comps.begin(), comps.end(), candidates[i]) - comps.begin();
    AafCompositionSummary& c = info.compositions[size_t(at)];
    const aafimport::CompositionFacts& f = facts.back();
    c.number = int(i) + 1;
    c.facts = aafimport::FactsText(f);
    c.length = f.length;
    c.audioTracks = f.audioTracks;
    c.videoTracks = f.videoTracks;
    c.audioClips = f.audioClips;
    c.missingClips = f.missingClips;
  }
  const Obj chosen = candidates[size_t(aafimport::PreferredComposition(facts))];
  info.chosen = int(std::find(comps.begin(), comps.end(), chosen) - comps.begin());
  for (Obj slot : reader.Refs(comps[size_t(info.chosen)], aaf::Mob::Slots)) {
    AafSlotSummary s;
    s.id = reader.Int(slot, aaf::MobSlot::SlotID, 0);
    s.kind = SlotKindText(reader, slot);
    s.name = reader.String(slot, aaf::MobSlot::SlotName);
    const uint16_t ratePid = reader.Find(slot, aaf::TimelineMobSlot::EditRate)
                                 ? aaf::TimelineMobSlot::EditRate
                                 : aaf::EventMobSlot::EditRate;
    if (reader.Find(slot, ratePid)) s.rate = RateText(reader.Rational(slot, ratePid));
    s.sourceClips = CountBelow(reader, reader.Ref(slot, aaf::MobSlot::Segment), aaf::SourceClip::kClass);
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
