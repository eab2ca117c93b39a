// Throughput of the shared foundations: the RPP parser on a large project,
// number formatting and parsing, and tempo map conversions.
#include "rpp/rpp.h"
#include "session_generator.h"
#include "tempo/tempo_map.h"
#include "util/numbers.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counts heap allocations so that the conversions can show they make none.
static std::atomic<long> g_allocations{0};

// Kept out of line so that the compiler pairs new with delete, not with free.
__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A project of about `bytes` bytes shaped like a real session: tracks with
// FX state, envelopes with many points, and items with takes and sources.
std::string MakeProject(size_t bytes) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> unit(0, 1);
  std::string t =
      "<REAPER_PROJECT 0.1 \"7.11/linux-x86_64\" 1712345678\n"
      "  RIPPLE 0\n  TEMPO 120 4 4\n  SAMPLERATE 48000 0 0\n";
  for (int track = 0; t.size() < bytes; ++track) {
    t += "  <TRACK {8E1F2C3A-0000-4000-8000-" + std::to_string(100000000000 + track) + "}\n";
    t += "    NAME \"Track " + std::to_string(track) + " - Lead Vox\"\n";
    t += "    PEAKCOL 16576\n    VOLPAN 0.8912509381337 -0.15 -1 -1 1\n";
    t += "    MUTESOLO 0 0 0\n    NCHAN 2\n    TRACKID {8E1F2C3A}\n";
    t += "    <FXCHAIN\n      SHOW 0\n      <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0 \"\" 1919247729\n";
    for (int k = 0; k < 6; ++k)
      t += "        cWVlcu5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAAVAAAAAEAAAA\n";
    t += "      >\n    >\n";
    t += "    <VOLENV2\n      EGUID {11111111-2222-3333-4444-555555555555}\n      ACT 1 -1\n";
    for (int p = 0; p < 200; ++p)
      t += "      PT " + velm::FormatDouble(p * 0.25) + " " + velm::FormatDouble(unit(rng)) +
           " 0\n";
    t += "    >\n";
    for (int item = 0; item < 20; ++item) {
      t += "    <ITEM\n      POSITION " + velm::FormatDouble(item * 4.0 + unit(rng)) + "\n";
      t += "      SNAPOFFS 0\n      LENGTH " + velm::FormatDouble(3.5 + unit(rng)) + "\n";
      t += "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0.01 0 1 0 0 0\n";
      t += "      FADEOUT 1 0.01 0 1 0 0 0\n      MUTE 0 0\n      SEL 0\n";
      t += "      IGUID {A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF}\n";
      t += "      NAME \"vox take " + std::to_string(item) + ".wav\"\n";
      t += "      VOLPAN 1 0 1 -1\n      SOFFS " + velm::FormatDouble(unit(rng) * 10) + "\n";
      t += "      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n";
      t += "      <SOURCE WAVE\n        FILE \"Audio/vox take " + std::to_string(item) +
           ".wav\"\n      >\n    >\n";
    }
    t += "  >\n";
  }
  t += ">\n";
  return t;
}

const std::string& Project() {
  static const std::string text = MakeProject(50u << 20);
  return text;
}

// The tree keeps the text it parses: handed over (std::move, as the exporter
// does), or copied first. peak_x_text is the text plus the memory the first
// parse added, over the text size; that parse starts with the free heap given
// back to the system, so it cannot reuse memory unseen. Later parses reuse the
// heap, as a long-running host does.
void BM_ParseRpp(benchmark::State& state) {
  const bool copied = state.range(0) != 0;
  const std::string& text = Project();
  bool first = true;
  uint64_t before = 0, added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string handedOver = copied ? std::string() : text;
    if (first) {
      malloc_trim(0);
      velm_bench::ResetPeakMemory();
      before = velm_bench::PeakMemoryBytes();
    }
    state.ResumeTiming();
    velm::RppTree tree;
    std::string error;
    if (!velm::ParseRpp(copied ? text : std::move(handedOver), tree, error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();  // freeing the tree is not parsing
    if (first) added = velm_bench::PeakMemoryBytes() - before;
    first = false;
    { velm::RppTree dropped = std::move(tree); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peak_x_text"] = static_cast<double>(added + text.size()) / text.size();
}
BENCHMARK(BM_ParseRpp)->ArgName("copied")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ParseRppAndFree(benchmark::State& state) {
  const std::string& text = Project();
  for (auto _ : state) {
    velm::RppTree tree;
    std::string error;
    velm::ParseRpp(text, tree, error);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRppAndFree)->Unit(benchmark::kMillisecond)->MinTime(3);

// Numbers as sessions hold them: positions, gains, whole counts, ratios.
std::vector<double> EverydayNumbers() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> v;
  for (int i = 0; i < 4096; ++i) {
    switch (i % 4) {
      case 0: v.push_back(std::round(unit(rng) * 1e6) / 1000); break;  // 123.456
      case 1: v.push_back(unit(rng) * 600); break;                      // full precision
      case 2: v.push_back(std::round(unit(rng) * 100000)); break;       // whole
      default: v.push_back(std::round(unit(rng) * 1e7) / 48000); break;  // samples/rate
    }
  }
  return v;
}

void BM_FormatDouble(benchmark::State& state) {
  const std::vector<double> values = EverydayNumbers();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velm::FormatDouble(values[i++ & 4095]));
  }
}
BENCHMARK(BM_FormatDouble);

void BM_ParseDouble(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double v : EverydayNumbers()) texts.push_back(velm::FormatDouble(v));
  size_t i = 0;
  double out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velm::ParseDouble(texts[i++ & 4095].c_str(), out));
  }
}
BENCHMARK(BM_ParseDouble);

velm::TempoMap LargeMap(bool ramps) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> bpm(60, 180);
  std::vector<velm::TempoMap::Point> points;
  for (int i = 0; i < 10000; ++i) points.push_back({i * 2.0, bpm(rng), ramps && i % 2 == 0});
  velm::TempoMap map;
  map.Build(points, false);
  return map;
}

void BM_TempoToSeconds(benchmark::State& state) {
  const velm::TempoMap map = LargeMap(true);
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> beat(0, 20000);
  std::vector<double> queries(4096);
  for (double& q : queries) q = beat(rng);
  size_t i = 0;
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(map.ToSeconds(queries[i++ & 4095]));
  const long allocations = g_allocations.load() - before;
  state.counters["segments"] = static_cast<double>(map.segments.size());
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TempoToSeconds);

void BM_TempoToBeats(benchmark::State& state) {
  const velm::TempoMap map = LargeMap(true);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> second(0, map.segments.back().seconds + 10);
  std::vector<double> queries(4096);
  for (double& q : queries) q = second(rng);
  size_t i = 0;
  const long before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(map.ToBeats(queries[i++ & 4095]));
  state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_TempoToBeats);

void BM_TempoBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LargeMap(true));
}
BENCHMARK(BM_TempoBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
