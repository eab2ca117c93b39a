// AAF import of a generated session: 64 tracks x N clips (N = 500 and 1000,
// so the time per clip can be compared), exported once with ExportAaf during
// set-up, then read into the project XML and converted to RPP lines.
// The session and its export run in a child process, so that their memory
// does not count. Counters: clips imported, cpu_us_per_clip, peak_rss_MiB of
// the import.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <map>
#include <string>

#include "convert/convert.h"
#include "export/aaf_export.h"
#include "import/aaf_import.h"
#include "session_generator.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

struct NullSink : velm::RppSink {
  size_t lines = 0;
  void Line(const std::string&) override { ++lines; }
};

// The AAF file for a session of 64 tracks x clips items, made once per size.
const std::string& GeneratedAaf(int clips) {
  static std::map<int, std::string> made;
  auto found = made.find(clips);
  if (found != made.end()) return found->second;
  velm_bench::SessionShape shape;
  shape.tracks = 64;
  shape.itemsPerTrack = clips;
  shape.mediaFiles = 8;
  shape.mediaFrames = 48000 * 2;
  shape.itemSeconds = 0.5;
  const std::string folder =
      velm::JoinPath(velm::TempDirectory(), "velm-bench-import-" + std::to_string(clips));
  const std::string aaf = velm::JoinPath(folder, "session.aaf");
  const pid_t child = fork();
  if (child == 0) {
    velm::CreateDirectories(folder);
    const velm_bench::Session session = velm_bench::WriteSession(shape, folder);
    velm::AafExportOptions options;
    options.searchFolders.push_back(folder);
    velm::AafExportReport report;
    std::string error;
    const bool ok = velm::ExportAaf(session.projectText, aaf, options, report, error);
    if (!ok) std::fprintf(stderr, "export failed: %s\n", error.c_str());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return made.emplace(clips, aaf).first->second;
}

void BM_ImportGenerated(benchmark::State& state) {
  const int clips = static_cast<int>(state.range(0));
  const std::string& aaf = GeneratedAaf(clips);
  velm_bench::ResetPeakMemory();
  const uint64_t before = velm_bench::PeakMemoryBytes();
  size_t lines = 0;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    velm::ConvertOptions options;
    velm::ConvertReport report;
    NullSink sink;
    std::string error;
    if (!velm::ConvertAaf(aaf, sink, options, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    lines = sink.lines;
    state.counters["items"] = report.itemCount;
  }
  const double total = 64.0 * clips;
  state.counters["clips"] = total;
  state.counters["rpp_lines"] = static_cast<double>(lines);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["cpu_us_per_clip"] =
      cpuSeconds * 1e6 / (total * static_cast<double>(state.iterations()));
  state.counters["peak_rss_MiB"] = static_cast<double>(velm_bench::PeakMemoryBytes()) / 1048576.0;
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1048576.0;
}

BENCHMARK(BM_ImportGenerated)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
