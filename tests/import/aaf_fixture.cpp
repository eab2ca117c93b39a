#include "aaf_fixture.h"

#include "import/riff_chunks.h"

namespace testsupport {

using velm::AuidFromString;

AafFixture::AafFixture(const std::string& company, const std::string& product) {
  header = w.Create("Header");
  w.SetInt(header, "ByteOrder", 0x4949);
  w.SetVersion(header, "Version", 1, 1);
  w.SetInt(header, "ObjectModelVersion", 1);
  const int ident = w.Create("Identification");
  w.SetString(ident, "CompanyName", company);
  w.SetString(ident, "ProductName", product);
  w.SetString(ident, "ProductVersionString", "1.0");
  w.Append(header, "IdentificationList", ident);
  dictionary = w.Create("Dictionary");
  w.SetRef(header, "Dictionary", dictionary);
  content = w.Create("ContentStorage");
  w.SetRef(header, "Content", content);
  w.Insert(content, "EssenceData", -1);
}

velm::MobId AafFixture::NewMobId() {
  velm::MobId id{};
  id[0] = 0x06;
  id[31] = nextId_++;
  return id;
}

int AafFixture::Mob(const char* cls, const velm::MobId& id, const std::string& name) {
  const int mob = w.Create(cls);
  w.SetMobId(mob, "MobID", id);
  if (!name.empty()) w.SetString(mob, "Name", name);
  w.Insert(content, "Mobs", mob);
  return mob;
}

int AafFixture::Composition(const velm::MobId& id, const std::string& name, const char* usage) {
  const int comp = Mob("CompositionMob", id, name);
  if (usage) w.SetAuid(comp, "UsageCode", AuidFromString(usage));
  return comp;
}

int AafFixture::Slot(int mob, int slotId, velm::AafRational rate, int segment, const char* name,
                     int physicalTrack) {
  const int slot = w.Create("TimelineMobSlot");
  w.SetInt(slot, "SlotID", slotId);
  if (name) w.SetString(slot, "SlotName", name);
  if (physicalTrack) w.SetInt(slot, "PhysicalTrackNumber", physicalTrack);
  w.SetRational(slot, "EditRate", rate);
  w.SetInt(slot, "Origin", 0);
  w.SetRef(slot, "Segment", segment);
  w.Append(mob, "Slots", slot);
  return slot;
}

int AafFixture::SourceClip(int64_t length, const velm::MobId& source, int slotId, int64_t start,
                           const char* def) {
  const int clip = w.Create("SourceClip");
  w.SetWeakRef(clip, "DataDefinition", AuidFromString(def));
  w.SetInt(clip, "Length", length);
  w.SetMobId(clip, "SourceID", source);
  w.SetInt(clip, "SourceMobSlotID", slotId);
  w.SetInt(clip, "StartTime", start);
  return clip;
}

int AafFixture::Sequence(const std::vector<int>& components, int64_t length, const char* def) {
  const int sequence = w.Create("Sequence");
  w.SetWeakRef(sequence, "DataDefinition", AuidFromString(def));
  w.SetInt(sequence, "Length", length);
  for (int c : components) w.Append(sequence, "Components", c);
  return sequence;
}

int AafFixture::Filler(int64_t length, const char* def) {
  const int filler = w.Create("Filler");
  w.SetWeakRef(filler, "DataDefinition", AuidFromString(def));
  w.SetInt(filler, "Length", length);
  return filler;
}

int AafFixture::Transition(int64_t length) {
  const int group = w.Create("OperationGroup");
  w.SetWeakRef(group, "DataDefinition", AuidFromString(kSound));
  w.SetInt(group, "Length", length);
  w.SetWeakRef(group, "Operation", AuidFromString("0c3bea41-fc05-11d2-8a29-0050040ef7d2"));
  const int transition = w.Create("Transition");
  w.SetWeakRef(transition, "DataDefinition", AuidFromString(kSound));
  w.SetInt(transition, "Length", length);
  w.SetRef(transition, "OperationGroup", group);
  w.SetInt(transition, "CutPoint", length / 2);
  return transition;
}

int AafFixture::Timecode(int64_t start, int64_t length) {
  const int timecode = w.Create("Timecode");
  w.SetWeakRef(timecode, "DataDefinition", AuidFromString(kTimecodeDef));
  w.SetInt(timecode, "Length", length);
  w.SetInt(timecode, "Start", start);
  w.SetInt(timecode, "FPS", 25);
  w.SetBool(timecode, "Drop", false);
  return timecode;
}

int AafFixture::OperationGroup(const char* operation, const std::vector<int>& inputs,
                               int64_t length, double amplitude) {
  const int group = w.Create("OperationGroup");
  w.SetWeakRef(group, "DataDefinition", AuidFromString(kSound));
  w.SetInt(group, "Length", length);
  w.SetWeakRef(group, "Operation", AuidFromString(operation));
  for (int input : inputs) w.Append(group, "InputSegments", input);
  if (amplitude >= 0) {
    const int param = w.Create("ConstantValue");
    w.SetAuid(param, "Definition", AuidFromString(kAmplitude));
    w.SetIndirectRational(param, "Value",
                          velm::AafRational{static_cast<int32_t>(amplitude * 1000), 1000});
    w.Insert(group, "Parameters", param);
  }
  return group;
}

velm::MobId AafFixture::MasterWithFile(const std::string& url, int channels, int64_t frames,
                                       const std::string& name, velm::MobId* sourceIdOut) {
  const velm::MobId sourceId = NewMobId();
  if (sourceIdOut) *sourceIdOut = sourceId;
  const int source = Mob("SourceMob", sourceId, name);
  const int descriptor = w.Create("WAVEDescriptor");
  w.SetRational(descriptor, "SampleRate", {48000, 1});
  w.SetInt(descriptor, "Length", frames);
  std::vector<uint8_t> summary = velm::aafimport::WavHeader(channels, 48000, 16, false, 0);
  w.SetBytes(descriptor, "Summary", summary);
  const int locator = w.Create("NetworkLocator");
  w.SetString(locator, "URLString", url);
  w.Append(descriptor, "Locator", locator);
  w.SetRef(source, "EssenceDescription", descriptor);
  const velm::MobId masterId = NewMobId();
  const int master = Mob("MasterMob", masterId, name);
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
