// Compound file throughput on a 1 GiB stream, each compared with a standard
// tool on the same file in the same run:
//   - CfbWriter::Write of one file-backed stream against `cp` of the source
//     (target: at least 0.9 of cp's throughput), with the peak resident memory
//     of the process (peak_rss_MiB, target < 64: the copy goes through one
//     reusable buffer);
//   - CfbReader::ReadStreamRange in 1 MiB pieces against `cat FILE >/dev/null`
//     (target: at least 0.85 of cat's throughput).
// Counters: *_MiBps from the best wall time of each side, *_ratio_wall = best
// tool time / best own time, *_ratio_cpu = tool CPU time / own CPU time (user
// plus system; the honest figure on a loaded machine, where wall times mostly
// measure waiting for a core). The two sides alternate in order.
// The source is 1 GiB of pseudo-random bytes written once to the temporary
// folder; all big files are deleted at the end. Needs about 3.25 GiB free.
#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "util/files.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kStreamSize = uint64_t{1} << 30;
constexpr size_t kPiece = 1048576;

struct BigFiles {
  std::string source, copy, output;
  ~BigFiles() {
    velm::RemoveFile(source);
    velm::RemoveFile(copy);
    velm::RemoveFile(output);
  }
};

double CpuSeconds(int who) {
  struct rusage u;
  ::getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double PeakRssMiB() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Wall and CPU time of one side of a comparison, over all rounds.
struct Side {
  double bestWall = 1e300;
  double cpu = 0;
  // Runs work once; a command's CPU time is that of the children.
  bool Run(const std::function<bool()>& work, bool inChild) {
    const int who = inChild ? RUSAGE_CHILDREN : RUSAGE_SELF;
    double cpu0 = CpuSeconds(who);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = work();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += CpuSeconds(who) - cpu0;
    bestWall = std::min(bestWall, wall);
    return ok;
  }
};

void Report(benchmark::State& state, const char* own, const char* tool, const Side& mine,
            const Side& theirs) {
  const double mib = static_cast<double>(kStreamSize) / 1048576;
  state.SetBytesProcessed(static_cast<int64_t>(kStreamSize) * state.iterations());
  state.counters[std::string(own) + "_MiBps"] = mib / mine.bestWall;
  state.counters[std::string(tool) + "_MiBps"] = mib / theirs.bestWall;
  state.counters[std::string(tool) + "_ratio_wall"] = theirs.bestWall / mine.bestWall;
  state.counters[std::string(tool) + "_ratio_cpu"] = theirs.cpu / mine.cpu;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

bool MakeSource(const std::string& path) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f) return false;
  std::vector<uint64_t> block(kPiece / 8);
  uint64_t x = 88172645463325252ull;
  for (uint64_t written = 0; written < kStreamSize; written += kPiece) {
    for (uint64_t& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    if (std::fwrite(block.data(), 1, kPiece, f.get()) != kPiece) return false;
  }
  return std::fflush(f.get()) == 0 && ::fsync(::fileno(f.get())) == 0;
}

bool WriteCfb(const std::string& source, const std::string& output) {
  velm::CfbWriter w;
  int header = w.AddStorage(0, u"Header-2", velm::CfbWriter::Clsid{});
  w.AddStream(header, u"properties", std::vector<uint8_t>(300, 7));
  w.AddFileStream(header, u"essence", source, 0, kStreamSize);
  std::string error;
  return w.Write(output, error);
}

bool ReadInPieces(const std::string& path, std::vector<uint8_t>& piece) {
  velm::CfbReader reader;
  std::string error;
  if (!reader.Open(path, error)) return false;
  int essence = reader.Child(reader.Child(0, "Header-2"), "essence");
  if (essence < 0) return false;
  for (uint64_t off = 0; off < kStreamSize; off += kPiece)
    if (!reader.ReadStreamRange(essence, off, kPiece, piece.data())) return false;
  benchmark::DoNotOptimize(piece.data());
  return true;
}

void BM_CfbWriteVsCp(benchmark::State& state, const BigFiles* files) {
  const std::string cp = "cp '" + files->source + "' '" + files->copy + "'";
  Side mine, theirs;
  bool toolFirst = false;
  for (auto _ : state) {
    for (int step = 0; step < 2; ++step) {
      if ((step == 0) == toolFirst) {
        if (!theirs.Run([&] { return std::system(cp.c_str()) == 0; }, true))
          state.SkipWithError("cp failed");
      } else if (!mine.Run([&] { return WriteCfb(files->source, files->output); }, false)) {
        state.SkipWithError("CfbWriter::Write failed");
      }
    }
    toolFirst = !toolFirst;
    // Dropping the fresh files keeps their writeback out of the next round.
    velm::RemoveFile(files->output);
    velm::RemoveFile(files->copy);
    state.SetIterationTime(mine.bestWall);
  }
  Report(state, "cfb", "cp", mine, theirs);
}

void BM_CfbRangedReadVsCat(benchmark::State& state, const BigFiles* files) {
  if (!WriteCfb(files->source, files->output)) {
    state.SkipWithError("CfbWriter::Write failed");
    return;
  }
  const std::string cat = "cat '" + files->output + "' > /dev/null";
  std::vector<uint8_t> piece(kPiece);
  Side mine, theirs;
  bool toolFirst = false;
  for (auto _ : state) {
    for (int step = 0; step < 2; ++step) {
      if ((step == 0) == toolFirst) {
        if (!theirs.Run([&] { return std::system(cat.c_str()) == 0; }, true))
          state.SkipWithError("cat failed");
      } else if (!mine.Run([&] { return ReadInPieces(files->output, piece); }, false)) {
        state.SkipWithError("reading the written file failed");
      }
    }
    toolFirst = !toolFirst;
    state.SetIterationTime(mine.bestWall);
  }
  Report(state, "read", "cat", mine, theirs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string base = velm::TempDirectory() + "/velm_bench_cfb_" + std::to_string(::getpid());
  BigFiles files{base + "_source.bin", base + "_copy.bin", base + "_out.aaf"};

  struct statvfs fs;
  if (::statvfs(velm::TempDirectory().c_str(), &fs) == 0 &&
      static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < 3 * kStreamSize + (uint64_t{256} << 20)) {
    std::fprintf(stderr, "bench_cfb: needs 3.25 GiB free in %s\n", velm::TempDirectory().c_str());
    return 0;
  }
  if (!MakeSource(files.source)) {
    std::fprintf(stderr, "bench_cfb: cannot write %s\n", files.source.c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("CfbWrite_1GiB_FileBacked_vs_cp", BM_CfbWriteVsCp, &files)
      ->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CfbReadRange_1GiB_1MiBPieces_vs_cat", BM_CfbRangedReadVsCat, &files)
      ->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
