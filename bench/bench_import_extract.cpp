// Extraction of 1 GiB of embedded essence by the AAF import, against `cp` of
// the AAF file. The AAF file (one raw PCM essence behind a PCM descriptor) is
// written once with AafWriter during set-up and kept in the temporary folder.
// Counters: cp_ratio = cp time / extraction time (target >= 0.85),
// peak_rss_MiB of the import (target < 100).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "convert/convert.h"
#include "import/aaf_import.h"
#include "session_generator.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// A whole number of both units used below: 1,073,741,824 bytes are 1,024 blocks of 1 MiB and
// 268,435,456 frames of 4 bytes. The write loop relies on the first, the frame count on the
// second.
constexpr uint64_t kEssenceBytes = 1ull << 30;

std::string Folder() { return velm::JoinPath(velm::TempDirectory(), "velm-bench-extract"); }

// The AAF file holding kEssenceBytes of 16-bit stereo PCM; empty on failure.
std::string EmbeddedAaf() {
  const std::string folder = Folder();
  const std::string aaf = velm::JoinPath(folder, "embedded.aaf");
  // A file larger than the bare essence counts as the result of an earlier run and is reused,
  // which saves writing 1 GiB twice. The comparison is strict because the AAF structures come on
  // top of the essence.
  if (velm::FileSize(aaf) > static_cast<int64_t>(kEssenceBytes)) return aaf;
  velm::CreateDirectories(folder);
  const std::string raw = velm::JoinPath(folder, "essence.raw");
  {
    // The inner scope ends the life of f, and with it the buffered stream, before the writer is
    // given the path.
    velm::FilePtr f(velm::OpenFile(raw, "wb"));
    if (!f) return std::string();
    std::vector<uint8_t> block(1 << 20);
    // The product is shifted first and then cut to a byte: i = 100 gives 3100 >> 3 = 387, stored
    // as 131.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 >> 3);
    for (uint64_t done = 0; done < kEssenceBytes; done += block.size()) {
      if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size()) return std::string();
    }
  }
  velm::AafWriter w;
  velm::MobId mobId{};
  mobId[0] = 0x06;
  mobId[31] = 1;
  // The two mobs differ only in the last byte. mobId is used three times, on the source mob, its
  // essence data and the clip's reference, and these must agree for the clip to lead to the audio.
  velm::MobId compId = mobId;
  compId[31] = 2;
  const int header = w.Create(velm::aaf::Header::kClass);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const int source = w.Create(velm::aaf::SourceMob::kClass);
  w.SetMobId(source, velm::aaf::Mob::MobID, mobId);
  w.SetString(source, velm::aaf::Mob::Name, "long take");
  const int descriptor = w.Create(velm::aaf::PCMDescriptor::kClass);
  // Two channels of 2 bytes make a 4-byte frame, so this is 268,435,456 frames, about 93 minutes
  // at 48 kHz. BlockAlign and AverageBPS (48000 * 4) below must follow if the format changes.
  const int64_t frames = static_cast<int64_t>(kEssenceBytes / 4);
  w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, {48000, 1});
  w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, frames);
  w.SetRational(descriptor, velm::aaf::SoundDescriptor::AudioSamplingRate, {48000, 1});
  w.SetInt(descriptor, velm::aaf::SoundDescriptor::Channels, 2);
  w.SetInt(descriptor, velm::aaf::SoundDescriptor::QuantizationBits, 16);
  w.SetInt(descriptor, velm::aaf::PCMDescriptor::BlockAlign, 4);
  w.SetInt(descriptor, velm::aaf::PCMDescriptor::AverageBPS, 192000);
  w.SetRef(source, velm::aaf::SourceMob::EssenceDescription, descriptor);
  w.Insert(content, velm::aaf::ContentStorage::Mobs, source);
  const int data = w.Create(velm::aaf::EssenceData::kClass);
  w.SetMobId(data, velm::aaf::EssenceData::MobID, mobId);
  w.SetStream(data, velm::aaf::EssenceData::Data, raw, 0, kEssenceBytes);
  w.Insert(content, velm::aaf::ContentStorage::EssenceData, data);
  const int comp = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(comp, velm::aaf::Mob::MobID, compId);
  const int clip = w.Create(velm::aaf::SourceClip::kClass);
  w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  // Counted in edit units of the slot that holds the clip; its rate of 48000/1 makes one unit one
  // frame.
  w.SetInt(clip, velm::aaf::Component::Length, frames);
  w.SetMobId(clip, velm::aaf::SourceReference::SourceID, mobId);
  w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, 1);
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetInt(slot, velm::aaf::MobSlot::SlotID, 1);
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
  w.SetRef(slot, velm::aaf::MobSlot::Segment, clip);
  w.Append(comp, velm::aaf::Mob::Slots, slot);
  const int sourceSlot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  // Must equal the SourceMobSlotID set on the clip.
  w.SetInt(sourceSlot, velm::aaf::MobSlot::SlotID, 1);
  w.SetRational(sourceSlot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
  w.Append(source, velm::aaf::Mob::Slots, sourceSlot);
  w.Insert(content, velm::aaf::ContentStorage::Mobs, comp);
  std::string error;
  const bool ok = w.Write(aaf, header, error);
  // Deleted only after Write, as the stream was set by path and not by content, and on failure
  // too.
  velm::RemoveFile(raw);
  return ok ? aaf : std::string();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration extracts the essence and then copies the same AAF file with cp. Only the
// extraction runs on the benchmark's own timer; a separate clock measures both sides, and the
// ratio is taken from the sums over the iterations.
void BM_ExtractEmbedded(benchmark::State& state) {
  const std::string aaf = EmbeddedAaf();
  if (aaf.empty()) {
    state.SkipWithError("could not write the AAF file");
    return;
  }
  const std::string media = velm::JoinPath(Folder(), "media");
  const std::string copy = velm::JoinPath(Folder(), "copy.aaf");
  double extractTime = 0, cpTime = 0;
  uint64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Both outputs go, so that neither side overwrites files of the previous iteration. The sync
    // then writes out pending data, which would otherwise compete with the timed import.
    std::system(("rm -rf '" + media + "' '" + copy + "'").c_str());
    std::system("sync");
    velm_bench::ResetPeakMemory();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    velm::ConvertOptions options;
    options.mediaFolder = media;
    velm::ConvertReport report;
    std::string xml, error;
    if (!velm::AafToProjectXml(aaf, options, velm::AafImportOptions(), xml, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    extractTime += Seconds(start);
    state.PauseTiming();
    // Read before cp starts, so the value covers the import alone; the highest iteration is kept.
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
    start = std::chrono::steady_clock::now();
    std::system(("cp '" + aaf + "' '" + copy + "'").c_str());
    cpTime += Seconds(start);
    state.ResumeTiming();
  }
  std::system(("rm -rf '" + media + "' '" + copy + "'").c_str());
  // With cp at 0.9 s and extraction at 1.0 s this is 0.9; higher is better for the import.
  state.counters["cp_ratio"] = extractTime > 0 ? cpTime / extractTime : 0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEssenceBytes));
}

// The count is fixed because each iteration writes the gigabyte twice, once per side.
BENCHMARK(BM_ExtractEmbedded)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
