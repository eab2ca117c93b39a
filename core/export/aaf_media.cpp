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
  g.writer.SetTimestamp(mob, "LastModified", t.year, t.month, t.day, t.hour, t.minute, t.second);
  g.writer.SetTimestamp(mob, "CreationTime", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// A file's length in its own samples as edit units of the project's rate,
// rounded up so that the slot covers the whole file.
int64_t LengthAtProjectRate(int64_t length, int32_t fileRate, int32_t projectRate) {
  if (fileRate <= 0 || projectRate <= 0 || fileRate == projectRate) return length;
  const __int128 scaled = (static_cast<__int128>(length) * projectRate + fileRate - 1) / fileRate;
  return scaled > INT64_MAX ? INT64_MAX : static_cast<int64_t>(scaled);
}

// One timeline slot per channel, each holding a source clip of the whole
// file. Every sound slot of the file runs at the project's rate (readers
// expect one audio edit rate per file); the descriptor keeps the file's own.
void AddChannelSlots(GraphContext& g, int mob, const ExportMedia& m, int64_t length,
                     const MobId& sourceId, bool slotPerChannel) {
  AafWriter& w = g.writer;
  const int32_t rate = g.session.sampleRate;
  length = LengthAtProjectRate(length, m.sampleRate, rate);
  for (int32_t c = 1; c <= m.channels; ++c) {
    int clip = w.Create("SourceClip");
    w.SetWeakRef(clip, "DataDefinition", AuidFromString(kDefSound));
    w.SetInt(clip, "Length", length);
    w.SetMobId(clip, "SourceID", sourceId);
    w.SetInt(clip, "SourceMobSlotID", slotPerChannel ? c : 0);
    w.SetInt(clip, "StartTime", 0);
    int slot = w.Create("TimelineMobSlot");
    w.SetInt(slot, "SlotID", c);
    w.SetString(slot, "SlotName", ChannelSlotName(c));
    w.SetInt(slot, "PhysicalTrackNumber", c);
    w.SetRational(slot, "EditRate", {rate, 1});
    w.SetInt(slot, "Origin", 0);
    w.SetRef(slot, "Segment", clip);
    w.Append(mob, "Slots", slot);
  }
}

int Descriptor(GraphContext& g, const ExportMedia& m, int64_t length) {
  AafWriter& w = g.writer;
  int d;
  if (m.format == kMediaWav || m.format == kMediaAiff) {
    d = w.Create(m.format == kMediaWav ? "WAVEDescriptor" : "AIFCDescriptor");
    w.SetBytes(d, "Summary", m.summary);
  } else {
    d = w.Create("PCMDescriptor");
    const int64_t bytesPerSample = (m.bits + 7) / 8;
    w.SetRational(d, "AudioSamplingRate", {m.sampleRate, 1});
    w.SetInt(d, "Channels", m.channels);
    w.SetInt(d, "QuantizationBits", m.bits);
    w.SetInt(d, "BlockAlign", bytesPerSample * m.channels);
    w.SetInt(d, "AverageBPS", bytesPerSample * m.channels * m.sampleRate);
  }
  w.SetRational(d, "SampleRate", {m.sampleRate, 1});
  w.SetInt(d, "Length", length);
  w.SetWeakRef(d, "ContainerFormat", AuidFromString(kContainerAaf));
  if (!m.embed) {
    int locator = w.Create("NetworkLocator");
    w.SetString(locator, "URLString", FileUrl(m.path));
    w.Append(d, "Locator", locator);
  }
  return d;
}

}  // namespace

void BuildMediaMobs(GraphContext& g, int contentStorage) {
  AafWriter& w = g.writer;
  static const MobId kNoSource{};
  for (const ExportMedia& m : g.session.media) {
    const int64_t length = m.length >= 1 ? m.length : std::max<int64_t>(m.maxExtent, 1);
    const std::string name = FileStem(m.path);

    int master = w.Create("MasterMob");
    w.SetMobId(master, "MobID", m.masterMobId);
    w.SetString(master, "Name", name);
    SetMobTimes(g, master);
    w.Insert(contentStorage, "Mobs", master);
    AddChannelSlots(g, master, m, length, m.sourceMobId, true);

    int source = w.Create("SourceMob");
    w.SetMobId(source, "MobID", m.sourceMobId);
    w.SetString(source, "Name", name);
    SetMobTimes(g, source);
    w.Insert(contentStorage, "Mobs", source);
    w.SetRef(source, "EssenceDescription", Descriptor(g, m, length));
    AddChannelSlots(g, source, m, length, kNoSource, false);
    g.report.mediaFiles++;

    if (m.embed) {
      int essence = w.Create("EssenceData");
      w.SetMobId(essence, "MobID", m.sourceMobId);
      // The size measured when the file was registered: a file removed or
      // cut short since then makes the write fail instead of embedding less.
      w.SetStream(essence, "Data", m.path, 0, static_cast<uint64_t>(m.fileSize));
      w.Insert(contentStorage, "EssenceData", essence);
      g.report.embeddedFiles++;
    }
  }
}

}  // namespace velm
