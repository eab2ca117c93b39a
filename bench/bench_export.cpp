// AAF export of generated sessions: referenced (many items) and embedded
// (1 GiB of media, against a plain copy of the same files).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/aaf_export.h"
#include "session_generator.h"
#include "util/files.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string BenchFolder(const std::string& name) {
  return velm::TempDirectory() + "/velm-bench-export/" + name;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void Export(const velm_bench::Session& session, bool embed, const std::string& target,
            velm::AafExportReport& report) {
  velm::AafExportOptions options;
  options.embedMedia = embed;
  options.searchFolders = {session.folder};
  options.compositionName = "bench";
  std::string error;
  if (!velm::ExportAaf(session.projectText, target, options, report, error))
    throw std::runtime_error("export failed: " + error);
}

// Referenced export of tracks x items; time and peak memory per run.
void BM_ExportReferenced(benchmark::State& state) {
  velm_bench::SessionShape shape;
  shape.tracks = static_cast<int>(state.range(0));
  shape.itemsPerTrack = static_cast<int>(state.range(1));
  shape.mediaFiles = 32;
  shape.mediaFrames = 48000 * 4;
  const std::string folder = BenchFolder("referenced");
  velm_bench::Session session = velm_bench::WriteSession(shape, folder);
  const std::string target = folder + "/out.aaf";
  uint64_t peak = 0;
  velm::AafExportReport report;
  for (auto _ : state) {
    report = velm::AafExportReport();
    velm_bench::ResetPeakMemory();
    Export(session, false, target, report);
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
  }
  state.counters["items"] = shape.tracks * shape.itemsPerTrack;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["aaf_MiB"] = static_cast<double>(velm::FileSize(target)) / (1 << 20);
  velm::RemoveFile(target);
}
BENCHMARK(BM_ExportReferenced)
    ->Args({64, 500})
    ->Args({64, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Embedded export of 16 files of 64 MiB (1 GiB) against `cp` of the same
// files in the same run: throughput ratio = cp time / export time.
void BM_ExportEmbedded1GiB(benchmark::State& state) {
  velm_bench::SessionShape shape;
  shape.tracks = 16;
  shape.itemsPerTrack = 20;
  shape.mediaFiles = 16;
  shape.channels = 2;
  shape.oddFilesMono = false;
  shape.mediaFrames = (int64_t{64} << 20) / 4;  // stereo 16-bit: 64 MiB per file
  const std::string folder = BenchFolder("embedded");
  velm_bench::Session session = velm_bench::WriteSession(shape, folder);
  // Every file is used by at least one item: 16 tracks x 20 items round-robin.
  const std::string target = folder + "/out.aaf";
  const std::string copy = folder + "/copy";
  double exportSeconds = 0;
  double copySeconds = 0;
  uint64_t peak = 0;
  velm::AafExportReport report;
  int round = 0;
  for (auto _ : state) {
    // Clean up untimed, and let the file system settle, so that neither
    // timed step pays for the other's deletions.
    std::filesystem::remove_all(copy);
    velm::RemoveFile(target);
    std::filesystem::create_directories(copy);
    std::system(("sync -f " + folder).c_str());

    auto timeCopy = [&] {
      Clock::time_point start = Clock::now();
      const std::string command = "cp " + folder + "/media/*.wav " + copy + "/ && sync -f " + copy;
      if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
      copySeconds += Seconds(start);
    };
    auto timeExport = [&] {
      report = velm::AafExportReport();
      velm_bench::ResetPeakMemory();
      Clock::time_point start = Clock::now();
      Export(session, true, target, report);
      std::system(("sync -f " + target).c_str());
      const double seconds = Seconds(start);
      exportSeconds += seconds;
      peak = std::max(peak, velm_bench::PeakMemoryBytes());
      state.SetIterationTime(seconds);
    };
    // Alternate the order so that neither step always runs on a busier disk.
    if (round++ % 2 == 0) {
      timeCopy();
      timeExport();
    } else {
      timeExport();
      timeCopy();
    }
  }
  velm::RemoveFile(target);
  const double gib = static_cast<double>(session.mediaBytes) / (1 << 30);
  state.counters["media_GiB"] = gib;
  state.counters["embedded"] = report.embeddedFiles;
  state.counters["export_MiB_s"] = gib * 1024 * state.iterations() / exportSeconds;
  state.counters["cp_MiB_s"] = gib * 1024 * state.iterations() / copySeconds;
  state.counters["ratio_vs_cp"] = copySeconds / exportSeconds;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  std::filesystem::remove_all(copy);
}
BENCHMARK(BM_ExportEmbedded1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
