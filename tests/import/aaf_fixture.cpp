#include "aaf_fixture.h"

#include "import/riff_chunks.h"

namespace testsupport {

using velm::AuidFromString;

AafFixture::AafFixture(const std::string& company, const std::string& product) {
  header = w.Create(velm::aaf::Header::kClass);
  w.SetInt(header, velm::aaf::Header::ByteOrder, 0x4949);
  w.SetVersion(header, velm::aaf::Header::Version, 1, 1);
  w.SetInt(header, velm::aaf::Header::ObjectModelVersion, 1);
  const int ident = w.Create(velm::aaf::Identification::kClass);
  w.SetString(ident, velm::aaf::Identification::CompanyName, company);
  w.SetString(ident, velm::aaf::Identification::ProductName, product);
  w.SetString(ident, velm::aaf::Identification::ProductVersionString, "1.0");
  w.Append(header, velm::aaf::Header::IdentificationList, ident);
  dictionary = w.Create(velm::aaf::Dictionary::kClass);
  w.SetRef(header, velm::aaf::Header::Dictionary, dictionary);
  content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  w.Insert(content, velm::aaf::ContentStorage::EssenceData, -1);
}

velm::MobId AafFixture::NewMobId() {
  velm::MobId id{};
  id[0] = 0x06;
  id[31] = nextId_++;
  return id;
}

int AafFixture::Mob(velm::AafClassId cls, const velm::MobId& id, const std::string& name) {
  const int mob = w.Create(cls);
  w.SetMobId(mob, velm::aaf::Mob::MobID, id);
  if (!name.empty()) w.SetString(mob, velm::aaf::Mob::Name, name);
  w.Insert(content, velm::aaf::ContentStorage::Mobs, mob);
  return mob;
}

int AafFixture::Composition(const velm::MobId& id, const std::string& name,
                            const velm::Auid& usage) {
  const int comp = Mob(velm::aaf::CompositionMob::kClass, id, name);
  if (!velm::IsNull(usage)) w.SetAuid(comp, velm::aaf::Mob::UsageCode, usage);
  return comp;
}

int AafFixture::Slot(int mob, int slotId, velm::AafRational rate, int segment, const char* name,
                     int physicalTrack) {
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, velm::aaf::MobSlot::SlotID, slotId);
  if (name) w.SetString(slot, velm::aaf::MobSlot::SlotName, name);
  if (physicalTrack) w.SetInt(slot, velm::aaf::MobSlot::PhysicalTrackNumber, physicalTrack);
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, rate);
  w.SetInt(slot, velm::aaf::TimelineMobSlot::Origin, 0);
  w.SetRef(slot, velm::aaf::MobSlot::Segment, segment);
  w.Append(mob, velm::aaf::Mob::Slots, slot);
  return slot;
}

int AafFixture::SourceClip(int64_t length, const velm::MobId& source, int slotId, int64_t start,
                           const velm::Auid& def) {
  const int clip = w.Create(velm::aaf::SourceClip::kClass);
  w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, def);
  w.SetInt(clip, velm::aaf::Component::Length, length);
  w.SetMobId(clip, velm::aaf::SourceReference::SourceID, source);
  w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, slotId);
  w.SetInt(clip, velm::aaf::SourceClip::StartTime, start);
  return clip;
}

int AafFixture::Sequence(const std::vector<int>& components, int64_t length,
                         const velm::Auid& def) {
  const int sequence = w.Create(velm::aaf::Sequence::kClass);
  w.SetWeakRef(sequence, velm::aaf::Component::DataDefinition, def);
  w.SetInt(sequence, velm::aaf::Component::Length, length);
  for (int c : components) w.Append(sequence, velm::aaf::Sequence::Components, c);
  return sequence;
}

int AafFixture::Filler(int64_t length, const velm::Auid& def) {
  const int filler = w.Create(velm::aaf::Filler::kClass);
  w.SetWeakRef(filler, velm::aaf::Component::DataDefinition, def);
  w.SetInt(filler, velm::aaf::Component::Length, length);
  return filler;
}

int AafFixture::Transition(int64_t length) {
  const int group = w.Create(velm::aaf::OperationGroup::kClass);
  w.SetWeakRef(group, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetInt(group, velm::aaf::Component::Length, length);
  w.SetWeakRef(group, velm::aaf::OperationGroup::Operation, velm::aaf::kOpMonoAudioDissolve);
  const int transition = w.Create(velm::aaf::Transition::kClass);
  w.SetWeakRef(transition, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetInt(transition, velm::aaf::Component::Length, length);
  w.SetRef(transition, velm::aaf::Transition::OperationGroup, group);
  w.SetInt(transition, velm::aaf::Transition::CutPoint, length / 2);
  return transition;
}

int AafFixture::Timecode(int64_t start, int64_t length) {
  const int timecode = w.Create(velm::aaf::Timecode::kClass);
  w.SetWeakRef(timecode, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefTimecode);
  w.SetInt(timecode, velm::aaf::Component::Length, length);
  w.SetInt(timecode, velm::aaf::Timecode::Start, start);
  w.SetInt(timecode, velm::aaf::Timecode::FPS, 25);
  w.SetBool(timecode, velm::aaf::Timecode::Drop, false);
  return timecode;
}

int AafFixture::OperationGroup(const velm::Auid& operation, const std::vector<int>& inputs,
                               int64_t length, double amplitude) {
  const int group = w.Create(velm::aaf::OperationGroup::kClass);
  w.SetWeakRef(group, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetInt(group, velm::aaf::Component::Length, length);
  w.SetWeakRef(group, velm::aaf::OperationGroup::Operation, operation);
  for (int input : inputs) w.Append(group, velm::aaf::OperationGroup::InputSegments, input);
  if (amplitude >= 0) {
    const int param = w.Create(velm::aaf::ConstantValue::kClass);
    w.SetAuid(param, velm::aaf::Parameter::Definition, velm::aaf::kParamAmplitude);
    w.SetIndirectRational(param, velm::aaf::ConstantValue::Value,
                          velm::AafRational{static_cast<int32_t>(amplitude * 1000), 1000});
    w.Insert(group, velm::aaf::OperationGroup::Parameters, param);
  }
  return group;
}

velm::MobId AafFixture::MasterWithFile(const std::string& url, int channels, int64_t frames,
                                       const std::string& name, velm::MobId* sourceIdOut) {
  const velm::MobId sourceId = NewMobId();
  if (sourceIdOut) *sourceIdOut = sourceId;
  const int source = Mob(velm::aaf::SourceMob::kClass, sourceId, name);
  const int descriptor = w.Create(velm::aaf::WAVEDescriptor::kClass);
  w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, {48000, 1});
  w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, frames);
  std::vector<uint8_t> summary = velm::aafimport::WavHeader(channels, 48000, 16, false, 0);
  w.SetBytes(descriptor, velm::aaf::WAVEDescriptor::Summary, summary);
  const int locator = w.Create(velm::aaf::NetworkLocator::kClass);
  w.SetString(locator, velm::aaf::NetworkLocator::URLString, url);
  w.Append(descriptor, velm::aaf::EssenceDescriptor::Locator, locator);
  w.SetRef(source, velm::aaf::SourceMob::EssenceDescription, descriptor);
  const velm::MobId masterId = NewMobId();
  const int master = Mob(velm::aaf::MasterMob::kClass, masterId, name);
  for (int c = 1; c <= channels; ++c) {
    Slot(source, c, {48000, 1}, SourceClip(frames, velm::MobId{}, 0), nullptr, c);
    Slot(master, c, {48000, 1}, SourceClip(frames, sourceId, c), nullptr, c);
  }
  return masterId;
}

bool AafFixture::Write(const std::string& path, std::string& error) {
  return w.Write(path, header, error);
}

}  // namespace testsupport
