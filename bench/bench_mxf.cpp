// MXF media of an import: unwrapping a clip-wrapped OP-Atom file into a WAV
// file against `cp` of the same file, and indexing a folder tree of OP-Atom
// files by their file package UMIDs. The files are written once into the
// temporary folder by a small OP-Atom writer below.
// Counters: cp_ratio = cp time / unwrap time (target >= 0.85), peak_rss_MiB;
// us_per_file of the index. VELM_BENCH_MXF_MIB sets the unwrapped size
// (default 2048), VELM_BENCH_MXF_FILES the number of indexed files (1000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "mxf/mxf_index.h"
#include "mxf/mxf_unwrap.h"
#include "session_generator.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// A variable that is unset or empty yields the fallback. Otherwise the leading decimal digits
// count, so "512x" gives 512.
uint64_t EnvOr(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

std::string Folder() { return velm::JoinPath(velm::TempDirectory(), "velm-bench-mxf"); }

// Appends the low `bytes` bytes of v, most significant first, and drops higher bits: Be(out,
// 48000, 4) appends 00 00 BB 80.
void Be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One item of a local set: two bytes of tag, two of length, then the value, so a 4-byte value
// takes 8 bytes. The length field limits a value to 65,535 bytes.
void Tag(std::vector<uint8_t>& set, uint16_t tag, const std::vector<uint8_t>& value) {
  Be(set, tag, 2);
  Be(set, value.size(), 2);
  set.insert(set.end(), value.begin(), value.end());
}

// Writes only the key and the length; the caller appends exactly `length` bytes of value. 0x88 is
// the BER long form announcing eight length bytes, so the header size does not depend on the
// length and an essence may exceed 4 GiB.
void Klv(std::vector<uint8_t>& out, const std::vector<uint8_t>& key, uint64_t length) {
  out.insert(out.end(), key.begin(), key.end());
  out.push_back(0x88);
  Be(out, length, 8);
}

std::vector<uint8_t> SetKey(uint8_t kind) {
  return {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00};
}

// The same n and salt give the same identifier again, which is how OpAtomHead links its sets. The
// salt fills the last four bytes, lowest byte first, and keeps files apart.
std::vector<uint8_t> Uid(uint8_t n, uint32_t salt) {
  std::vector<uint8_t> u(16, n);
  for (int i = 0; i < 4; ++i) u[12 + i] = static_cast<uint8_t>(salt >> (8 * i));
  return u;
}

// Everything before the essence of a mono 24-bit 48 kHz clip-wrapped OP-Atom
// file; the essence key and length come last.
std::vector<uint8_t> OpAtomHead(uint64_t dataBytes, uint32_t salt) {
  std::vector<uint8_t> sets;
  // The length precedes the value, so each set must be complete in its own vector before it is
  // added.
  auto add = [&sets](uint8_t kind, const std::vector<uint8_t>& value) {
    Klv(sets, SetKey(kind), value.size());
    sets.insert(sets.end(), value.begin(), value.end());
  };
  std::vector<uint8_t> umid(32, 0);
  umid[0] = 0x06;
  // The salt is the only part of the UMID that varies, so files need different salts to be told
  // apart by the index.
  for (int i = 0; i < 4; ++i) umid[28 + i] = static_cast<uint8_t>(salt >> (8 * i));
  // An array value starts with its element count (1) and element size (16), four bytes each; the
  // track's identifier follows as the single element.
  std::vector<uint8_t> package, descriptor, track, tracks = {0, 0, 0, 1, 0, 0, 0, 16};
  const std::vector<uint8_t> trackUid = Uid(3, salt);
  tracks.insert(tracks.end(), trackUid.begin(), trackUid.end());
  Tag(package, 0x3C0A, Uid(1, salt));
  Tag(package, 0x4401, umid);
  Tag(package, 0x4403, tracks);
  // Uid(2, salt) is also the descriptor's own identifier under 0x3C0A, as Uid(3, salt) is the
  // track's. Change both ends of a link together.
  Tag(package, 0x4701, Uid(2, salt));
  std::vector<uint8_t> v;
  Tag(descriptor, 0x3C0A, Uid(2, salt));
  // Be appends, so v has to be cleared before each new value. The rate 48000/1 goes under two
  // tags.
  v.clear(); Be(v, 48000, 4); Be(v, 1, 4); Tag(descriptor, 0x3001, v); Tag(descriptor, 0x3D03, v);
  // A mono 24-bit sample takes 3 bytes: 14,400 bytes of data give a length of 4,800 samples.
  v.clear(); Be(v, dataBytes / 3, 8); Tag(descriptor, 0x3002, v);
  v.clear(); Be(v, 1, 4); Tag(descriptor, 0x3D07, v);
  v.clear(); Be(v, 24, 4); Tag(descriptor, 0x3D01, v);
  v.clear(); Be(v, 3, 2); Tag(descriptor, 0x3D0A, v);
  v.clear(); Be(v, 1, 4); Tag(descriptor, 0x3006, v);
  Tag(descriptor, 0x3004, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                           0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x02, 0x00});
  Tag(track, 0x3C0A, Uid(3, salt));
  v.clear(); Be(v, 1, 4); Tag(track, 0x4801, v);
  v.clear(); Be(v, 0x16010101, 4); Tag(track, 0x4804, v);
  add(0x37, package);
  add(0x48, descriptor);
  add(0x3B, track);

  std::vector<uint8_t> pack(88, 0);
  pack[1] = 1; pack[3] = 3;
  // Stores the byte count of the sets, big-endian, so this must come after the last add() call.
  for (int i = 0; i < 8; ++i) pack[32 + i] = static_cast<uint8_t>(static_cast<uint64_t>(sets.size()) >> (56 - 8 * i));
  std::vector<uint8_t> out;
  Klv(out, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00},
      pack.size());
  out.insert(out.end(), pack.begin(), pack.end());
  out.insert(out.end(), sets.begin(), sets.end());
  Klv(out, {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x01, 0x01},
      dataBytes);
  return out;
}

bool WriteOpAtom(const std::string& path, uint64_t dataBytes, uint32_t salt) {
  // An existing file is accepted by name alone, so whatever shapes its contents belongs in the
  // path. After a change to OpAtomHead, delete the old files to have them written anew.
  if (velm::FileExists(path)) return true;
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f) return false;
  const std::vector<uint8_t> head = OpAtomHead(dataBytes, salt);
  if (std::fwrite(head.data(), 1, head.size(), f.get()) != head.size()) return false;
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 >> 4);
  for (uint64_t done = 0; done < dataBytes; done += block.size()) {
    // The last block is cut to what remains: 14,400 bytes of data take one short write.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), dataBytes - done));
    if (std::fwrite(block.data(), 1, n, f.get()) != n) return false;
  }
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_UnwrapOpAtom(benchmark::State& state) {
  const uint64_t bytes = EnvOr("VELM_BENCH_MXF_MIB", 2048) << 20;
  velm::CreateDirectories(Folder());
  // The size is part of the name, so another VELM_BENCH_MXF_MIB gets its own file.
  const std::string mxf = velm::JoinPath(Folder(), "long-" + std::to_string(bytes >> 20) + ".mxf");
  const std::string wav = velm::JoinPath(Folder(), "long.wav");
  const std::string copy = velm::JoinPath(Folder(), "copy.mxf");
  // Rounds down to whole 3-byte samples: 2,048 MiB become 2,147,483,646 bytes.
  if (!WriteOpAtom(mxf, bytes / 3 * 3, 1)) {
    state.SkipWithError("could not write the MXF file");
    return;
  }
  double unwrapTime = 0, cpTime = 0;
  uint64_t peak = 0, kernel = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Deleting the old outputs and flushing pending writes happens off the clock, so neither is
    // charged to the unwrap.
    std::system(("rm -f '" + wav + "' '" + copy + "'; sync").c_str());
    velm_bench::ResetPeakMemory();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    velm::mxf::MxfAudioUnwrapper unwrapper;
    std::string error;
    if (!unwrapper.Open(mxf) || !unwrapper.WriteWav(wav, error)) {
      state.SkipWithError(("unwrap failed: " + error).c_str());
      return;
    }
    // Both sides are timed until their bytes are on disk: write-back otherwise
    // decides the ratio.
    std::system("sync");
    unwrapTime += Seconds(start);
    kernel = unwrapper.KernelCopiedBytes();
    state.PauseTiming();
    // Taken before the copy starts, so the figure covers the span from the reset to the end of the
    // unwrap.
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
    // The copy runs while the benchmark's timer is paused, hence the separate clock for both
    // sides.
    start = std::chrono::steady_clock::now();
    std::system(("cp '" + mxf + "' '" + copy + "' && sync").c_str());
    cpTime += Seconds(start);
    state.ResumeTiming();
  }
  std::system(("rm -f '" + wav + "' '" + copy + "'").c_str());
  // A ratio of total times, not a mean of ratios: 3.0 s of cp against 2.4 s of unwrapping gives
  // 1.25, and higher is better for the unwrapper.
  state.counters["cp_ratio"] = unwrapTime > 0 ? cpTime / unwrapTime : 0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  // The byte count comes from the last iteration, so it is divided by the essence size of one
  // file.
  state.counters["kernel_copied_share"] = static_cast<double>(kernel) / static_cast<double>(bytes / 3 * 3);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_IndexMxfTree(benchmark::State& state) {
  const uint64_t files = EnvOr("VELM_BENCH_MXF_FILES", 1000);
  const std::string root = velm::JoinPath(Folder(), "tree-" + std::to_string(files));
  for (uint64_t i = 0; i < files; ++i) {
    // A hundred files per numbered folder, counted from 1: clip99 goes into 1, clip100 into 2.
    const std::string dir = velm::JoinPath(root, "Avid MediaFiles/MXF/" + std::to_string(i / 100 + 1));
    velm::CreateDirectories(dir);
    if (!WriteOpAtom(velm::JoinPath(dir, "clip" + std::to_string(i) + ".mxf"), 4800 * 3,
                     static_cast<uint32_t>(i + 100))) {
      state.SkipWithError("could not write the MXF files");
      return;
    }
  }
  std::vector<velm::mxf::Umid> missing(1);  // forces every header to be read
  double seconds = 0;
  uint64_t peak = 0;
  for (auto _ : state) {
    velm_bench::ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    // A new index per iteration, so no round can reuse what an earlier one has read.
    velm::mxf::MxfFolderIndex index;
    index.AddFolder(root);
    benchmark::DoNotOptimize(index.FindByUmid(missing));
    seconds += Seconds(start);
    // With headers left unread, us_per_file would look better than it is, so the run is reported
    // as an error.
    if (index.HeadersRead() != files) state.SkipWithError("not every file was indexed");
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
  }
  // Mean over all rounds: 0.5 s for 5 rounds of 1,000 files is 100 us.
  state.counters["us_per_file"] = seconds * 1e6 / static_cast<double>(state.iterations() * files);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
}

// Fixed iteration counts keep the library from choosing its own; here each iteration writes the
// whole media size twice.
BENCHMARK(BM_UnwrapOpAtom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexMxfTree)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
