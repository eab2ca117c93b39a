// Compound file throughput on a 1 GiB stream, each compared with a standard
// tool on the same file in the same run:
//   - CfbWriter::Write of one file-backed stream against `cp` of the source
//     (counter cp_ratio, target >= 0.9), with the peak resident memory of the
//     process (peak_rss_MiB, target < 64: the copy goes through one buffer);
//   - CfbReader::ReadStreamRange in 1 MiB pieces against `cat FILE >/dev/null`
//     (counter cat_ratio, target >= 0.85).
// The source is 1 GiB of pseudo-random bytes written once to the temporary
// folder; all big files are deleted at the end. Needs about 3 GiB free.
#include "cfb/cfb_reader.h"
#include "cfb/cfb_writer.h"
#include "util/files.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double PeakRssMiB() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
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

void BM_CfbWriteVsCp(benchmark::State& state, const BigFiles* files) {
  double cfbSeconds = 0, cpSeconds = 0;
  const std::string cp = "cp '" + files->source + "' '" + files->copy + "'";
  bool cpFirst = false;  // alternate, so neither side always meets the other's writeback
  for (auto _ : state) {
    double cfb = 0, copy = 0;
    for (int step = 0; step < 2; ++step) {
      auto t0 = std::chrono::steady_clock::now();
      if ((step == 0) == cpFirst) {
        if (std::system(cp.c_str()) != 0) state.SkipWithError("cp failed");
        copy = Seconds(std::chrono::steady_clock::now() - t0);
      } else {
        if (!WriteCfb(files->source, files->output)) state.SkipWithError("CfbWriter::Write failed");
        cfb = Seconds(std::chrono::steady_clock::now() - t0);
      }
    }
    cpFirst = !cpFirst;
    cfbSeconds += cfb;
    cpSeconds += copy;
    state.SetIterationTime(cfb);
    // Dropping the fresh files keeps writeback of earlier rounds out of the next.
    velm::RemoveFile(files->output);
    velm::RemoveFile(files->copy);
  }
  const double bytes = static_cast<double>(kStreamSize) * state.iterations();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["cfb_MiBps"] = bytes / cfbSeconds / 1048576;
  state.counters["cp_MiBps"] = bytes / cpSeconds / 1048576;
  state.counters["cp_ratio"] = cpSeconds / cfbSeconds;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_CfbRangedReadVsCat(benchmark::State& state, const BigFiles* files) {
  if (!WriteCfb(files->source, files->output)) {
    state.SkipWithError("CfbWriter::Write failed");
    return;
  }
  const std::string cat = "cat '" + files->output + "' > /dev/null";
  std::vector<uint8_t> piece(kPiece);
  double readSeconds = 0, catSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    velm::CfbReader reader;
    std::string error;
    int essence = -1;
    if (reader.Open(files->output, error))
      essence = reader.Child(reader.Child(0, "Header-2"), "essence");
    if (essence < 0) {
      state.SkipWithError("cannot open the written file");
      break;
    }
    for (uint64_t off = 0; off < kStreamSize; off += kPiece) {
      if (!reader.ReadStreamRange(essence, off, kPiece, piece.data())) {
        state.SkipWithError("ReadStreamRange failed");
        break;
      }
    }
    benchmark::DoNotOptimize(piece.data());
    auto t1 = std::chrono::steady_clock::now();
    if (std::system(cat.c_str()) != 0) state.SkipWithError("cat failed");
    auto t2 = std::chrono::steady_clock::now();
    readSeconds += Seconds(t1 - t0);
    catSeconds += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double bytes = static_cast<double>(kStreamSize) * state.iterations();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["read_MiBps"] = bytes / readSeconds / 1048576;
  state.counters["cat_MiBps"] = bytes / catSeconds / 1048576;
  state.counters["cat_ratio"] = catSeconds / readSeconds;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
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
      ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
