// Builds and writes an AAF graph like a large export: a composition whose
// slots hold sequences of source clips, each clip pointing at a master mob
// with one slot and clip of its own (4 objects per clip). Reports the time
// per run and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "util/files.h"
#include "util/paths.h"

namespace {


velm::MobId MakeMobId(uint32_t n) {
  velm::MobId id{};
  id[0] = 0x06;
  id[12] = 0x13;
  for (int i = 0; i < 4; ++i) id[16 + i] = uint8_t(n >> (8 * i));
  return id;
}

int BuildGraph(velm::AafWriter& w, int clips) {
  const velm::Auid sound = velm::aaf::kDataDefSound;
  const int header = w.Create(velm::aaf::Header::kClass);
  w.SetInt(header, velm::aaf::Header::ByteOrder, 0x4949);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const int composition = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(composition, velm::aaf::Mob::MobID, MakeMobId(0));
  w.SetString(composition, velm::aaf::Mob::Name, "Benchmark");
  w.Insert(content, velm::aaf::ContentStorage::Mobs, composition);

  const int clipsPerSlot = 500;
  int sequence = -1;
  for (int i = 0; i < clips; ++i) {
    if (i % clipsPerSlot == 0) {
      const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
      w.SetInt(slot, velm::aaf::MobSlot::SlotID, i / clipsPerSlot + 1);
      w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
      sequence = w.Create(velm::aaf::Sequence::kClass);
      w.SetWeakRef(sequence, velm::aaf::Component::DataDefinition, sound);
      w.SetRef(slot, velm::aaf::MobSlot::Segment, sequence);
      w.Append(composition, velm::aaf::Mob::Slots, slot);
    }
    const velm::MobId masterId = MakeMobId(uint32_t(i + 1));
    const int master = w.Create(velm::aaf::MasterMob::kClass);
    w.SetMobId(master, velm::aaf::Mob::MobID, masterId);
    w.SetString(master, velm::aaf::Mob::Name, "clip " + std::to_string(i));
    const int masterSlot = w.Create(velm::aaf::TimelineMobSlot::kClass);
    w.SetInt(masterSlot, velm::aaf::MobSlot::SlotID, 1);
    w.SetRational(masterSlot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
    const int masterClip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(masterClip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(masterClip, velm::aaf::Component::Length, 48000);
    w.SetRef(masterSlot, velm::aaf::MobSlot::Segment, masterClip);
    w.Append(master, velm::aaf::Mob::Slots, masterSlot);
    w.Insert(content, velm::aaf::ContentStorage::Mobs, master);

    const int clip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(clip, velm::aaf::Component::Length, 48000);
    w.SetInt(clip, velm::aaf::SourceClip::StartTime, 0);
    w.SetMobId(clip, velm::aaf::SourceReference::SourceID, masterId);
    w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, 1);
    w.Append(sequence, velm::aaf::Sequence::Components, clip);
  }
  return header;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_BuildAndWriteAaf(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(0));
  const std::string path = velm::JoinPath(velm::TempDirectory(), "velm_bench_writer.aaf");
  for (auto _ : state) {
    velm::AafWriter w;
    const int header = BuildGraph(w, clips);
    std::string error;
    if (!w.Write(path, header, error)) state.SkipWithError(error.c_str());
  }
  state.counters["objects"] = 4.0 * clips;
  state.counters["file_mb"] = velm::FileSize(path) / 1048576.0;
  state.counters["peak_rss_mb"] = PeakRssMb();
  velm::RemoveFile(path);
}

// The graph alone, without laying it out or writing it.
void BM_BuildAafGraph(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(0));
  for (auto _ : state) {
    velm::AafWriter w;
    benchmark::DoNotOptimize(BuildGraph(w, clips));
  }
  state.counters["objects"] = 4.0 * clips;
  state.counters["peak_rss_mb"] = PeakRssMb();
}

}  // namespace

// 50,000 clips give about 200,000 objects; run each size in its own process
// (--benchmark_filter) to read its peak memory on its own.
BENCHMARK(BM_BuildAndWriteAaf)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_BuildAafGraph)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
