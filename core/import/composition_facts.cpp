// The facts of a composition, read without importing it.
#include "import/composition_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "aaf/model_ids.h"
#include "import/composition_choice.h"

namespace velm {
namespace aafimport {
namespace {

using Object = AafReader::Object;

// As deep as source resolution follows mob chains.
constexpr int kMaxChainDepth = 60;

// Source clips at or below object, through strong references (the walk and
// source resolution find theirs the same way).
void SourceClipsBelow(const AafReader& reader, Object object, std::vector<Object>& out,
                      int depth = 0) {
  if (!object || depth > 200) return;
  if (reader.IsA(object, aaf::SourceClip::kClass)) out.push_back(object);
  for (const auto& entry : object->props) {
    if (!MayLeadToClips(entry.first)) continue;
    const uint16_t form = entry.second.storedForm;
    if (form == kFormStrongRef) {
      SourceClipsBelow(reader, reader.Ref(object, entry.first), out, depth + 1);
    } else if (form == kFormStrongRefVector || form == kFormStrongRefSet) {
      for (Object child : reader.Refs(object, entry.first))
        SourceClipsBelow(reader, child, out, depth + 1);
    }
  }
}

class MediaReach {
 public:
  MediaReach(const AafReader& reader, const MobIndex& index) : reader_(reader), index_(index) {}

  // Whether slot slotId of the mob leads, through master mobs and nested
  // compositions, to a file source or to embedded essence.
  bool Reaches(const MobId& id, uint32_t slotId, int depth) {
    if (depth > kMaxChainDepth) return false;
    const auto key = std::make_tuple(id, slotId);
    const auto known = memo_.find(key);
    if (known != memo_.end()) return known->second;
    memo_[key] = false;  // a cycle reaches nothing
    const bool result = Follow(id, slotId, depth);
    memo_[key] = result;
    return result;
  }

 private:
  bool Follow(const MobId& id, uint32_t slotId, int depth) {
    const auto found = index_.mobs.find(id);
    if (found == index_.mobs.end()) return false;
    const Object mob = reader_.Load(found->second);
    if (!mob) return false;
    if (reader_.IsA(mob, aaf::SourceMob::kClass)) {
      if (index_.embedded.count(id)) return true;
      const Object descriptor = reader_.Ref(mob, aaf::SourceMob::EssenceDescription);
      if (reader_.IsA(descriptor, aaf::FileDescriptor::kClass) ||
          reader_.IsA(descriptor, aaf::MultipleDescriptor::kClass))
        return true;
    }
    for (Object slot : reader_.Refs(mob, aaf::Mob::Slots)) {
      if (reader_.UInt(slot, aaf::MobSlot::SlotID, 0) != slotId) continue;
      std::vector<Object> clips;
      SourceClipsBelow(reader_, reader_.Ref(slot, aaf::MobSlot::Segment), clips);
      for (Object clip : clips) {
        if (Reaches(reader_.MobIdValue(clip, aaf::SourceReference::SourceID),
                    static_cast<uint32_t>(reader_.UInt(clip, aaf::SourceReference::SourceMobSlotID, 0)),
                    depth + 1))
          return true;
      }
      return false;
    }
    return false;
  }

  const AafReader& reader_;
  const MobIndex& index_;
  std::map<std::tuple<MobId, uint32_t>, bool> memo_;
};

bool IsZero(const MobId& id) {
  for (uint8_t b : id)
    if (b != 0) return false;
  return true;
}

AafRational RateOf(const AafReader& reader, Object slot) {
  AafRational rate = reader.Find(slot, aaf::TimelineMobSlot::EditRate)
                         ? reader.Rational(slot, aaf::TimelineMobSlot::EditRate)
                         : reader.Rational(slot, aaf::EventMobSlot::EditRate);
  if (rate.numerator <= 0 || rate.denominator <= 0) rate = AafRational{25, 1};
  return rate;
}

// Edit units of a segment: its length, or for a sequence that leaves it out
// (or gives 0), its components' (transitions overlap their neighbours).
int64_t SegmentLength(const AafReader& reader, Object segment) {
  const int64_t stored = reader.Int(segment, aaf::Component::Length, 0);
  if (stored != 0 || !reader.IsA(segment, aaf::Sequence::kClass)) return stored;
  int64_t total = 0;
  for (Object component : reader.Refs(segment, aaf::Sequence::Components)) {
    const int64_t length = std::max<int64_t>(0, reader.Int(component, aaf::Component::Length, 0));
    const bool transition = reader.IsA(component, aaf::Transition::kClass);
    total = transition ? total - std::min(total, length)
                       : total + std::min(length, INT64_MAX - total);
  }
  return total;
}

std::string LengthText(double seconds) {
  const long long total = std::llround(std::max(0.0, seconds));
  char text[40];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

bool MayLeadToClips(uint16_t pid) {
  return pid != aaf::Component::KLVData && pid != aaf::Component::UserComments &&
         pid != aaf::Component::Attributes && pid != aaf::OperationGroup::Parameters;
}

MobIndex IndexMobs(const AafReader& reader) {
  MobIndex index;
  const Object content = reader.Ref(reader.header, aaf::Header::Content);
  for (int32_t entry : reader.RefEntries(content, aaf::ContentStorage::Mobs)) {
    const Object mob = reader.Load(entry);
    if (mob) index.mobs[reader.MobIdValue(mob, aaf::Mob::MobID)] = entry;
  }
  for (Object data : reader.Refs(content, aaf::ContentStorage::EssenceData))
    index.embedded.insert(reader.MobIdValue(data, aaf::EssenceData::MobID));
  return index;
}

CompositionFacts DescribeComposition(const AafReader& reader, const MobIndex& index,
                                     Object composition) {
  CompositionFacts facts;
  facts.name = reader.String(composition, aaf::Mob::Name);
  MediaReach reach(reader, index);
  for (Object slot : reader.Refs(composition, aaf::Mob::Slots)) {
    if (!reader.IsA(slot, aaf::TimelineMobSlot::kClass)) continue;
    const Object segment = reader.Ref(slot, aaf::MobSlot::Segment);
    const AafRational rate = RateOf(reader, slot);
    const double length = static_cast<double>(SegmentLength(reader, segment)) * rate.denominator /
                          rate.numerator;
    const SlotKind kind = ClassifySlot(reader, slot);
    if (kind == SlotKind::kSound || kind == SlotKind::kPicture)
      facts.length = std::max(facts.length, length);
    if (kind == SlotKind::kPicture) {
      // An empty picture sequence is no track (the import skips it too).
      if (!(reader.IsA(segment, aaf::Sequence::kClass) &&
            reader.Refs(segment, aaf::Sequence::Components).empty()))
        ++facts.videoTracks;
      continue;
    }
    if (kind != SlotKind::kSound) continue;
    ++facts.audioTracks;
    std::vector<Object> clips;
    SourceClipsBelow(reader, segment, clips);
    for (Object clip : clips) {
      const MobId id = reader.MobIdValue(clip, aaf::SourceReference::SourceID);
      if (IsZero(id)) continue;  // silence
      ++facts.audioClips;
      if (!reach.Reaches(id, static_cast<uint32_t>(reader.UInt(clip, aaf::SourceReference::SourceMobSlotID, 0)), 0))
        ++facts.missingClips;
    }
  }
  return facts;
}

int PreferredComposition(const std::vector<CompositionFacts>& facts) {
  int best = -1;
  for (size_t i = 0; i < facts.size(); ++i) {
    if (best < 0 || facts[i].FoundClips() > facts[size_t(best)].FoundClips()) best = int(i);
  }
  return best;
}

int CompositionByNameOrNumber(const std::vector<CompositionFacts>& facts,
                              const std::string& text) {
  for (size_t i = 0; i < facts.size(); ++i)
    if (facts[i].name == text) return int(i);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 9)
    return -1;
  const int number = std::atoi(text.c_str());
  return number >= 1 && number <= int(facts.size()) ? number - 1 : -1;
}

std::string FactsText(const CompositionFacts& f) {
  std::string text = "\"" + f.name + "\" " + LengthText(f.length) + ", " +
                     Plural(f.audioTracks, "audio track") + ", " +
                     Plural(f.videoTracks, "video track") + ", " +
                     Plural(f.audioClips, "audio clip");
  if (f.missingClips > 0) text += " (" + std::to_string(f.missingClips) + " missing)";
  return text;
}

}  // namespace aafimport
}  // namespace velm
