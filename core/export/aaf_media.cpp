// Master and source mobs of the media files: one slot per channel, a WAV,
// AIFC or PCM descriptor, and a file URL or the embedded file itself.
#include <algorithm>
#include <cstdint>

#include "export/aaf_graph.h"
#include "export/media_header.h"
#include "export/slot_names.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {

namespace {

void SetMobTimes(GraphContext& g, int mob) {
  const ExportTimestamp& t = g.timestamp;
  g.writer.SetTimestamp(mob, aaf::Mob::LastModified, t.year, t.month, t.day, t.hour, t.minute,
                        t.second);
  g.writer.SetTimestamp(mob, aaf::Mob::CreationTime, t.year, t.month, t.day, t.hour, t.minute,
                        t.second);
}

// A file's length in its own samples as edit units of the project's rate,
// rounded up so that the slot covers the whole file.
int64_t LengthAtProjectRate(int64_t length, int32_t fileRate, int32_t projectRate) {
  if (fileRate <= 0 || projectRate <= 0 || fileRate == projectRate) return length;
  const __int128 scaled = (static_cast<__int128>(length) * projectRate + fileRate - 1) / fileRate;
  return scaled > INT64_MAX ? INT64_MAX : static_cast<int64_t>(scaled);
}

// A timeline slot holding a source clip of the whole file. Every sound slot
// of the file runs at the project's rate (readers expect one audio edit rate
// per file); the descriptor keeps the file's own.
int ChannelSlot(GraphContext& g, const ExportMedia& m, int64_t length, int32_t slotId,
                int32_t channel, const MobId& sourceId, int32_t sourceSlotId) {
  AafWriter& w = g.writer;
  const int32_t rate = g.session.sampleRate;
  int clip = w.Create(aaf::SourceClip::kClass);
  w.SetWeakRef(clip, aaf::Component::DataDefinition, aaf::kDataDefSound);
  w.SetInt(clip, aaf::Component::Length, LengthAtProjectRate(length, m.sampleRate, rate));
  w.SetMobId(clip, aaf::SourceReference::SourceID, sourceId);
  w.SetInt(clip, aaf::SourceReference::SourceMobSlotID, sourceSlotId);
  w.SetInt(clip, aaf::SourceClip::StartTime, 0);
  int slot = w.Create(aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, aaf::MobSlot::SlotID, slotId);
  w.SetString(slot, aaf::MobSlot::SlotName, ChannelSlotName(channel));
  // The channel of the file this slot plays, for readers of per-channel sources.
  w.SetInt(slot, aaf::MobSlot::PhysicalTrackNumber, channel);
  w.SetRational(slot, aaf::TimelineMobSlot::EditRate, {rate, 1});
  w.SetInt(slot, aaf::TimelineMobSlot::Origin, 0);
  w.SetRef(slot, aaf::MobSlot::Segment, clip);
  return slot;
}

// channels: what the descriptor describes (1 for one channel of a file).
int Descriptor(GraphContext& g, const ExportMedia& m, int64_t length, int32_t channels) {
  AafWriter& w = g.writer;
  int d;
  if (m.format == kMediaWav || m.format == kMediaAiff) {
    const bool wave = m.format == kMediaWav;
    d = w.Create(wave ? aaf::WAVEDescriptor::kClass : aaf::AIFCDescriptor::kClass);
    w.SetBytes(d, wave ? aaf::WAVEDescriptor::Summary : aaf::AIFCDescriptor::Summary, m.summary);
  } else {
    d = w.Create(aaf::PCMDescriptor::kClass);
    const int64_t bytesPerSample = (m.bits + 7) / 8;
    w.SetRational(d, aaf::SoundDescriptor::AudioSamplingRate, {m.sampleRate, 1});
    w.SetInt(d, aaf::SoundDescriptor::Channels, channels);
    w.SetInt(d, aaf::SoundDescriptor::QuantizationBits, m.bits);
    w.SetInt(d, aaf::PCMDescriptor::BlockAlign, bytesPerSample * channels);
    w.SetInt(d, aaf::PCMDescriptor::AverageBPS, bytesPerSample * channels * m.sampleRate);
  }
  w.SetRational(d, aaf::FileDescriptor::SampleRate, {m.sampleRate, 1});
  w.SetInt(d, aaf::FileDescriptor::Length, length);
  w.SetWeakRef(d, aaf::FileDescriptor::ContainerFormat, aaf::kContainerAaf);
  if (!m.embed) {
    int locator = w.Create(aaf::NetworkLocator::kClass);
    w.SetString(locator, aaf::NetworkLocator::URLString, FileUrl(m.path));
    w.Append(d, aaf::EssenceDescriptor::Locator, locator);
  }
  return d;
}

int FileSourceMob(GraphContext& g, const ExportMedia& m, const std::string& name,
                  const MobId& id, int64_t length, int32_t descriptorChannels) {
  AafWriter& w = g.writer;
  int source = w.Create(aaf::SourceMob::kClass);
  w.SetMobId(source, aaf::Mob::MobID, id);
  w.SetString(source, aaf::Mob::Name, name);
  SetMobTimes(g, source);
  w.SetRef(source, aaf::SourceMob::EssenceDescription,
           Descriptor(g, m, length, descriptorChannels));
  return source;
}

}  // namespace

void BuildMediaMobs(GraphContext& g, int contentStorage) {
  AafWriter& w = g.writer;
  static const MobId kNoSource{};
  for (const ExportMedia& m : g.session.media) {
    const int64_t length = m.length >= 1 ? m.length : std::max<int64_t>(m.maxExtent, 1);
    const std::string name = DefaultMasterName(m);
    // A PCM file (or a placeholder for one) is described channel by channel:
    // one source mob with a one-channel descriptor each, as Media Composer
    // writes them; a multi-channel file source does not belong under a
    // master mob.
    const bool perChannel = m.format == kMediaPcm && m.channels > 1;
    std::vector<MobId> channelSources;
    if (perChannel)
      for (int32_t c = 1; c <= m.channels; ++c)
        channelSources.push_back(c == 1 ? m.sourceMobId : g.ids.NewMobId());

    std::vector<ExportMedia::Master> masters = m.masters;
    if (masters.empty()) masters.push_back({name, m.masterMobId});
    for (const ExportMedia::Master& named : masters) {
      int master = w.Create(aaf::MasterMob::kClass);
      w.SetMobId(master, aaf::Mob::MobID, named.mobId);
      w.SetString(master, aaf::Mob::Name, named.name);
      SetMobTimes(g, master);
      w.Insert(contentStorage, aaf::ContentStorage::Mobs, master);
      for (int32_t c = 1; c <= m.channels; ++c) {
        if (perChannel)
          w.Append(master, aaf::Mob::Slots, ChannelSlot(g, m, length, c, c, channelSources[c - 1], 1));
        else
          w.Append(master, aaf::Mob::Slots, ChannelSlot(g, m, length, c, c, m.sourceMobId, c));
      }
    }

    if (perChannel) {
      for (int32_t c = 1; c <= m.channels; ++c) {
        int source = FileSourceMob(g, m, name, channelSources[c - 1], length, 1);
        w.Insert(contentStorage, aaf::ContentStorage::Mobs, source);
        w.Append(source, aaf::Mob::Slots, ChannelSlot(g, m, length, 1, c, kNoSource, 0));
      }
    } else {
      int source = FileSourceMob(g, m, name, m.sourceMobId, length, m.channels);
      w.Insert(contentStorage, aaf::ContentStorage::Mobs, source);
      for (int32_t c = 1; c <= m.channels; ++c)
        w.Append(source, aaf::Mob::Slots, ChannelSlot(g, m, length, c, c, kNoSource, 0));
    }
    g.report.mediaFiles++;
    if (m.embed) {
      int essence = w.Create(aaf::EssenceData::kClass);
      w.SetMobId(essence, aaf::EssenceData::MobID, m.sourceMobId);
      // The size measured when the file was registered: a file removed or
      // cut short since then makes the write fail instead of embedding less.
      if (m.embedRange)
        w.SetStream(essence, aaf::EssenceData::Data, m.path, m.embedOffset,
                    static_cast<uint64_t>(m.fileSize), m.embedPrefix);
      else
        w.SetStream(essence, aaf::EssenceData::Data, m.path, 0, static_cast<uint64_t>(m.fileSize));
      w.Insert(contentStorage, aaf::ContentStorage::EssenceData, essence);
      g.report.embeddedFiles++;
    }
  }
}

}  // namespace velm
