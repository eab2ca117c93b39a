// Media work of the export, against the standard tools in the same run:
//  - conversion (FLAC 44.1 kHz decoded and resampled to 48 kHz WAV) against
//    `sox -D IN -b 16 OUT rate -v 48000` on the same files: sox_ratio = sox
//    time / our time (target >= 0.8);
//  - consolidation with embedding of a session of long WAV files of which
//    clips use about half, against `cp` of the kept bytes: cp_ratio = cp time /
//    our time (target >= 0.85).
// Both sides read from the page cache (the inputs are read once before each
// timed run), and each ratio takes the best of the runs of either side, as
// the machine is shared. Both report peak_rss_MiB, which must not grow with the media size (the
// benchmark runs two sizes). Sizes: VELM_BENCH_MEDIA_MIB (consolidation
// session, default 2048) and VELM_BENCH_CONVERT_SECONDS (audio per FLAC
// file at the larger size, default 240; four files).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/aaf_export.h"
#include "session_generator.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

std::string Folder(const std::string& name) {
  return velm::JoinPath(velm::TempDirectory(), "velm-bench-media/" + name);
}

int64_t EnvNumber(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && std::atoll(v) > 0 ? std::atoll(v) : fallback;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ItemText(double position, double length, double offset, const std::string& file) {
  char text[400];
  std::snprintf(text, sizeof text,
                "    <ITEM\n      POSITION %.17g\n      LENGTH %.17g\n      SOFFS %.17g\n"
                "      <SOURCE WAVE\n        FILE \"%s\"\n      >\n    >\n",
                position, length, offset, file.c_str());
  return text;
}

std::string ProjectText(const std::vector<std::string>& tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1734300000\n  SAMPLERATE 48000 0 0\n";
  for (size_t i = 0; i < tracks.size(); ++i)
    text += "  <TRACK\n    NAME \"T" + std::to_string(i + 1) + "\"\n" + tracks[i] + "  >\n";
  return text + ">\n";
}

bool Export(const std::string& project, const std::string& aaf, velm::AafExportOptions options,
            const std::string& folder, std::string& error) {
  options.searchFolders = {folder};
  velm::AafExportReport report;
  return velm::ExportAaf(project, aaf, options, report, error);
}

void BM_ConvertVsSox(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  const std::string folder = Folder("convert-" + std::to_string(seconds));
  velm::CreateDirectories(folder);
  std::vector<std::string> flacs, tracks;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "take" + std::to_string(i) + ".flac";
    const std::string path = velm::JoinPath(folder, name);
    if (velm::FileSize(path) <= 0 &&
        !Shell("sox -n -r 44100 -b 16 -c 2 '" + path + "' synth " + std::to_string(seconds) +
               " pinknoise vol 0.5 2>/dev/null")) {
      state.SkipWithError("sox could not write the FLAC files");
      return;
    }
    flacs.push_back(path);
    tracks.push_back(ItemText(0, static_cast<double>(seconds), 0, name));
  }
  const std::string project = ProjectText(tracks);
  const std::string out = velm::JoinPath(folder, "out");
  double ours = 1e30, sox = 1e30;
  uint64_t peak = 0, written = 0;
  for (auto _ : state) {
    Shell("rm -rf '" + out + "' && mkdir -p '" + out + "' && sync");
    Shell("cat '" + folder + "'/*.flac > /dev/null");
    velm_bench::ResetPeakMemory();
    velm::AafExportOptions options;
    options.convertMedia = true;
    options.mediaFolder = velm::JoinPath(out, "media");
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!Export(project, velm::JoinPath(out, "a.aaf"), options, folder, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ours = std::min(ours, Seconds(start));
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
    state.PauseTiming();
    Shell("cat '" + folder + "'/*.flac > /dev/null");
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < flacs.size(); ++i)
      Shell("sox -D '" + flacs[i] + "' -b 16 '" + velm::JoinPath(out, "sox" + std::to_string(i)) +
            ".wav' rate -v 48000");
    sox = std::min(sox, Seconds(start));
    written = 0;
    for (size_t i = 0; i < flacs.size(); ++i)
      written += static_cast<uint64_t>(
          velm::FileSize(velm::JoinPath(out, "media/take" + std::to_string(i) + ".wav")));
    state.ResumeTiming();
  }
  Shell("rm -rf '" + out + "'");
  state.counters["sox_ratio"] = ours > 0 ? sox / ours : 0;
  state.counters["ours_s"] = ours;
  state.counters["sox_s"] = sox;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  state.counters["audio_s"] = static_cast<double>(seconds * 4);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

// Long 24-bit stereo WAV files totalling about mib MiB; four clips on each,
// an eighth of the file long, spread over it (half of each file is used).
struct LongSession {
  std::string folder;
  std::string project;
};

LongSession WriteLongSession(int64_t mib) {
  LongSession s;
  s.folder = Folder("consolidate-" + std::to_string(mib));
  velm::CreateDirectories(s.folder);
  constexpr int kFiles = 4;
  const int64_t frames = mib * 1048576 / kFiles / 6;
  const double fileSeconds = frames / 48000.0;
  std::vector<std::string> tracks;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "long" + std::to_string(i) + ".wav";
    const std::string path = velm::JoinPath(s.folder, name);
    const uint64_t data = static_cast<uint64_t>(frames) * 6;
    if (velm::FileSize(path) != static_cast<int64_t>(data + 44)) {
      velm::FilePtr f(velm::OpenFile(path, "wb"));
      std::vector<uint8_t> b;
      auto le = [&b](uint64_t v, int n) {
        for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
      };
      b.insert(b.end(), {'R', 'I', 'F', 'F'});
      le(36 + data, 4);
      b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
      le(16, 4), le(1, 2), le(2, 2), le(48000, 4), le(288000, 4), le(6, 2), le(24, 2);
      b.insert(b.end(), {'d', 'a', 't', 'a'});
      le(data, 4);
      std::fwrite(b.data(), 1, b.size(), f.get());
      std::vector<uint8_t> block(6 << 20);
      for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>((k * 131 + i) >> 2);
      for (uint64_t done = 0; done < data; done += block.size())
        std::fwrite(block.data(), 1, static_cast<size_t>(std::min<uint64_t>(block.size(), data - done)),
                    f.get());
    }
    std::string items;
    for (int c = 0; c < 4; ++c)
      items += ItemText(c * fileSeconds / 4, fileSeconds / 8, c * fileSeconds / 4 + 2, name);
    tracks.push_back(items);
  }
  s.project = ProjectText(tracks);
  return s;
}

void BM_ConsolidateEmbedVsCp(benchmark::State& state) {
  const LongSession s = WriteLongSession(state.range(0));
  const std::string out = velm::JoinPath(s.folder, "out");
  const std::string kept = velm::JoinPath(s.folder, "kept");
  std::string error;
  // The bytes a consolidation keeps, as files, for cp to copy.
  if (!velm::FileExists(velm::JoinPath(kept, "long0_1.wav"))) {
    Shell("rm -rf '" + kept + "'");
    velm::AafExportOptions options;
    options.consolidateMedia = true;
    options.mediaFolder = kept;
    if (!Export(s.project, velm::JoinPath(s.folder, "kept.aaf"), options, s.folder, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  double ours = 1e30, cp = 1e30;
  uint64_t peak = 0;
  int64_t aafBytes = 0;
  for (auto _ : state) {
    Shell("rm -rf '" + out + "' && mkdir -p '" + out + "' && sync");
    Shell("cat '" + s.folder + "'/*.wav > /dev/null");
    velm_bench::ResetPeakMemory();
    velm::AafExportOptions options;
    options.consolidateMedia = true;
    options.embedMedia = true;
    options.mediaFolder = velm::JoinPath(out, "media");
    auto start = std::chrono::steady_clock::now();
    if (!Export(s.project, velm::JoinPath(out, "a.aaf"), options, s.folder, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Both sides are timed until their bytes are on disk: write-back otherwise
    // decides the ratio.
    Shell("sync");
    ours = std::min(ours, Seconds(start));
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
    state.PauseTiming();
    aafBytes = velm::FileSize(velm::JoinPath(out, "a.aaf"));
    velm::RemoveFile(velm::JoinPath(out, "a.aaf"));
    Shell("sync");
    Shell("cat '" + kept + "'/*.wav > /dev/null");
    start = std::chrono::steady_clock::now();
    Shell("cp -r '" + kept + "' '" + velm::JoinPath(out, "cp") + "' && sync");
    cp = std::min(cp, Seconds(start));
    state.ResumeTiming();
  }
  Shell("rm -rf '" + out + "'");
  state.counters["cp_ratio"] = ours > 0 ? cp / ours : 0;
  state.counters["ours_s"] = ours;
  state.counters["cp_s"] = cp;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  state.counters["aaf_MiB"] = static_cast<double>(aafBytes) / 1048576.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * aafBytes);
}

const int64_t kConvertSeconds = EnvNumber("VELM_BENCH_CONVERT_SECONDS", 240);
const int64_t kMediaMib = EnvNumber("VELM_BENCH_MEDIA_MIB", 2048);

BENCHMARK(BM_ConvertVsSox)
    ->Arg(kConvertSeconds / 4)
    ->Arg(kConvertSeconds)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ConsolidateEmbedVsCp)
    ->Arg(kMediaMib / 4)
    ->Arg(kMediaMib)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
