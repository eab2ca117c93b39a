// Opens an AAF file with AafReader and walks every object and every property
// (strong references, collections, decoders), on
//   (a) the largest file of the corpus (skipped without a corpus), and
//   (b) a generated file of about 200,000 objects, written with AafWriter in
//       a child process during set-up so the writer's memory does not count.
// Counters: objects and properties walked; read_ratio = walk time / time to
// read the file's bytes once, both in process CPU time (user + system) so
// that a busy machine does not skew it; peak_rss_MiB = peak resident memory of the walk
// (the process's high-water mark reset before it where the kernel allows).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/definitions.h"
#include "aaf/aaf_writer.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

using velm::AafReader;


velm::MobId MakeMobId(uint32_t n) {
  velm::MobId id{};
  id[0] = 0x06;
  id[12] = 0x13;
  for (int i = 0; i < 4; ++i) id[16 + i] = uint8_t(n >> (8 * i));
  return id;
}

// A composition whose slots hold sequences of source clips, each clip
// playing a master mob with one slot and one clip of its own: 4 objects per
// clip, so 50,000 clips give about 200,000 objects.
void WriteLargeFile(const std::string& path, int clips) {
  velm::AafWriter w;
  const velm::Auid sound = velm::aaf::kDataDefSound;
  const int header = w.Create(velm::aaf::Header::kClass);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const int composition = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(composition, velm::aaf::Mob::MobID, MakeMobId(0));
  w.SetString(composition, velm::aaf::Mob::Name, "Reader benchmark");
  w.Insert(content, velm::aaf::ContentStorage::Mobs, composition);
  int sequence = -1;
  for (int i = 0; i < clips; ++i) {
    if (i % 1000 == 0) {
      const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
      w.SetInt(slot, velm::aaf::MobSlot::SlotID, i / 1000 + 1);
      w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
      sequence = w.Create(velm::aaf::Sequence::kClass);
      w.SetWeakRef(sequence, velm::aaf::Component::DataDefinition, sound);
      w.SetRef(slot, velm::aaf::MobSlot::Segment, sequence);
      w.Append(composition, velm::aaf::Mob::Slots, slot);
    }
    const int master = w.Create(velm::aaf::MasterMob::kClass);
    w.SetMobId(master, velm::aaf::Mob::MobID, MakeMobId(uint32_t(i + 1)));
    w.SetString(master, velm::aaf::Mob::Name, "clip " + std::to_string(i));
    w.Insert(content, velm::aaf::ContentStorage::Mobs, master);
    const int masterSlot = w.Create(velm::aaf::TimelineMobSlot::kClass);
    w.SetInt(masterSlot, velm::aaf::MobSlot::SlotID, 1);
    w.SetRational(masterSlot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
    w.Append(master, velm::aaf::Mob::Slots, masterSlot);
    const int masterClip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(masterClip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(masterClip, velm::aaf::Component::Length, 48000);
    w.SetRef(masterSlot, velm::aaf::MobSlot::Segment, masterClip);
    const int clip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(clip, velm::aaf::Component::Length, 48000);
    w.SetInt(clip, velm::aaf::SourceClip::StartTime, i);
    w.SetMobId(clip, velm::aaf::SourceReference::SourceID, MakeMobId(uint32_t(i + 1)));
    w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, 1);
    w.Append(sequence, velm::aaf::Sequence::Components, clip);
  }
  std::string error;
  if (!w.Write(path, header, error)) std::fprintf(stderr, "bench_aaf_reader: %s\n", error.c_str());
}

// The generated file's path; written once, in a child process.
std::string LargeFilePath() { return velm::JoinPath(velm::TempDirectory(), "velm_bench_reader_200k.aaf"); }

const std::string& LargeFile() {
  static const std::string path = [] {
    const std::string p = LargeFilePath();
    const pid_t child = fork();
    if (child == 0) {
      WriteLargeFile(p, 50000);
      _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return p;
  }();
  return path;
}

std::string LargestCorpusFile() {
  // VELM_CORPUS_DIR overrides the corpus beside the source tree.
  const char* env = std::getenv("VELM_CORPUS_DIR");
  const std::string dir = env ? std::string(env) + "/aaf"
                              : velm::DirName(velm::DirName(__FILE__)) + "/../shared/corpus/aaf";
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!velm::ListDirectory(dir, names, isFolder)) return "";
  std::string best;
  int64_t bestSize = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string p = velm::JoinPath(dir, names[i]);
    if (isFolder[i] || velm::LowerExtension(p) != "aaf") continue;
    if (velm::FileSize(p) > bestSize) {
      bestSize = velm::FileSize(p);
      best = p;
    }
  }
  return best;
}

struct WalkCount {
  size_t objects = 0;
  size_t properties = 0;
};

// Every object reachable from the root through strong references; every
// property decoded once.
WalkCount Walk(const AafReader& reader) {
  WalkCount count;
  std::set<AafReader::Object> seen;
  std::vector<AafReader::Object> todo{reader.Load(0)};
  while (!todo.empty()) {
    AafReader::Object obj = todo.back();
    todo.pop_back();
    if (!obj || !seen.insert(obj).second) continue;
    ++count.objects;
    benchmark::DoNotOptimize(reader.ClassName(obj));
    for (const auto& entry : obj->props) {
      ++count.properties;
      const uint16_t pid = entry.first;
      switch (entry.second.storedForm) {
        case velm::kFormStrongRef: todo.push_back(reader.Ref(obj, pid)); break;
        case velm::kFormStrongRefVector:
        case velm::kFormStrongRefSet:
          for (const auto e : reader.Refs(obj, pid)) todo.push_back(e);
          break;
        case velm::kFormWeakRef: {
          velm::Auid key{};
          benchmark::DoNotOptimize(reader.WeakRefKey(obj, pid, key));
          break;
        }
        default:
          benchmark::DoNotOptimize(reader.Int(obj, pid, 0));
          benchmark::DoNotOptimize(reader.String(obj, pid));
      }
    }
  }
  return count;
}

// Resets the kernel's peak-RSS mark of this process (Linux 4.0 and later).
void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// User plus system time of this process.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double SecondsToReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);  // warm the page cache
  const int runs = 5;
  const double start = CpuSeconds();
  for (int i = 0; i < runs; ++i) {
    bytes.clear();
    bytes.shrink_to_fit();
    velm::ReadFileBytes(path, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  return (CpuSeconds() - start) / runs;
}

void OpenAndWalk(benchmark::State& state, const std::string& path) {
  if (path.empty() || !velm::FileExists(path)) {
    state.SkipWithError("file not available");
    return;
  }
  const double readSeconds = SecondsToReadBytes(path);
  ResetPeakRss();
  WalkCount count;
  double walkSeconds = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    AafReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    count = Walk(reader);
    walkSeconds += CpuSeconds() - start;
  }
  state.counters["objects"] = double(count.objects);
  state.counters["properties"] = double(count.properties);
  state.counters["file_MiB"] = double(velm::FileSize(path)) / 1048576.0;
  state.counters["read_ratio"] = walkSeconds / double(state.iterations()) / readSeconds;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.SetLabel(velm::FileStem(path));
}

void BM_ReadLargestCorpusFile(benchmark::State& state) { OpenAndWalk(state, LargestCorpusFile()); }
void BM_Read200kObjects(benchmark::State& state) { OpenAndWalk(state, LargeFile()); }

BENCHMARK(BM_ReadLargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read200kObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velm::RemoveFile(LargeFilePath());
  return 0;
}
