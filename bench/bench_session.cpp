// End-to-end runs of the velmora command at session scale, each measured in
// the same run against what limits it:
//   embedded export of 8 tracks over N GiB of generated WAV media (8 files),
//   against `cp` of the same media; the import of that file with extraction
//   against `cp` of the AAF file and of the media; `velmora info` on it;
//   every extracted essence compared with its source. These run in rounds
//   that alternate the order of the commands, each timed until its files are
//   fsync'ed; the ratio is the geometric mean over the rounds;
//   referenced export, import and `velmora info` of 64 x 500, 128 x 1,000
//   and 256 x 2,000 clips, where the CPU time per clip must stay flat and
//   import and info must stay under half the AAF file's size in memory;
//   `velmora info` and import of a generated 200,000-object AAF file.
// Each measurement runs velmora as a child process, so its peak memory is the
// child's own (wait4). Results go to stdout and, with --out, to a TSV file
// (run, metric, value, unit, target, verdict) that bench/summarize.py merges
// with the Google Benchmark results.
//
// usage: bench_session [--velmora PATH] [--work DIR] [--embedded-gib 1,5]
//                      [--embedded-files 8] [--pairs 5]
//                      [--clips 64x500,128x1000,256x2000] [--objects 200000]
//                      [--repeats 2] [--keep-free-gib 20] [--out FILE.tsv] [--keep]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "session_generator.h"
#include "session_process.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

using velm_bench::ProcessRun;
using velm_bench::RunProcess;

struct Options {
  std::string velmora;
  std::string work;
  std::vector<double> embeddedGiB{1, 5};
  int embeddedFiles = 8;  // tracks and media files of the embedded runs
  int pairs = 5;          // rounds of the paired embedded comparisons
  std::vector<std::pair<int, int>> clips{{64, 500}, {128, 1000}, {256, 2000}};
  int objects = 200000;
  int repeats = 2;
  double keepFreeGiB = 20;
  std::string out;
  bool keep = false;  // leave the generated files for profiling
};

struct Row {
  std::string run, metric;
  double value;
  std::string unit, target, verdict;
};

class Results {
 public:
  void Add(const std::string& run, const std::string& metric, double value, const std::string& unit,
           const std::string& target = "", const std::string& verdict = "") {
    rows_.push_back({run, metric, value, unit, target, verdict});
    std::printf("  %-28s %-26s %12.3f %-8s %-10s %s\n", run.c_str(), metric.c_str(), value,
                unit.c_str(), target.c_str(), verdict.c_str());
    std::fflush(stdout);
  }
  void Check(const std::string& run, const std::string& metric, double value,
             const std::string& unit, bool atLeast, double limit) {
    char target[32];
    std::snprintf(target, sizeof target, "%s %g", atLeast ? ">=" : "<=", limit);
    const bool ok = atLeast ? value >= limit : value <= limit;
    Add(run, metric, value, unit, target, ok ? "ok" : "MISSED");
  }
  void Note(const std::string& run, const std::string& text) {
    rows_.push_back({run, text, 0, "", "", "note"});
    std::printf("  %-28s %s\n", run.c_str(), text.c_str());
    std::fflush(stdout);
  }
  bool Write(const std::string& path) const {
    velm::FilePtr f(velm::OpenFile(path, "wb"));
    if (!f) return false;
    for (const Row& r : rows_)
      std::fprintf(f.get(), "%s\t%s\t%.6g\t%s\t%s\t%s\n", r.run.c_str(), r.metric.c_str(), r.value,
                   r.unit.c_str(), r.target.c_str(), r.verdict.c_str());
    return true;
  }

 private:
  std::vector<Row> rows_;
};

std::string Fixed(double x, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, x);
  return buf;
}

void RemoveTree(const std::string& path) { RunProcess({"rm", "-rf", path}); }

// Removes what a run made, unless --keep asks to leave it for profiling.
void CleanUp(const Options& o, const std::string& folder) {
  if (!o.keep) RemoveTree(folder);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names, paths;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  for (size_t i = 0; i < names.size(); ++i)
    if (!isFolder[i]) paths.push_back(velm::JoinPath(folder, names[i]));
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Best {
  double wall = 1e300, cpu = 1e300, peakMiB = 0;
  bool ok = true;
  void Take(const ProcessRun& run, double extraWall = 0) {
    ok = ok && run.ok;
    wall = std::min(wall, run.wallSeconds + extraWall);
    cpu = std::min(cpu, run.cpuSeconds);
    peakMiB = std::max(peakMiB, run.peakMiB);
  }
};

// ---- paired runs --------------------------------------------------------------

// One command that writes files, timed until its bytes are on the disk.
struct Side {
  std::vector<std::string> argv;
  std::vector<std::string> outputs;  // files and folders it writes, removed before each run
  std::string folder;                // where they are written (settled before each run)
};

struct SideFigures {
  std::vector<double> wall, system;  // one per round
  double peakMiB = 0;
  bool ok = true;
};

// Removes what every side wrote and lets the file system finish with it
// (syncfs), so that each run starts from the same page cache and disk state
// and neither a deletion nor another run's writeback is charged to it; then
// runs the command and fsyncs every file it wrote.
void RunSide(const std::vector<Side>& sides, size_t s, SideFigures& figures) {
  for (const Side& side : sides)
    for (const std::string& out : side.outputs) RemoveTree(out);
  const Side& side = sides[s];
  velm::CreateDirectories(side.folder);
  RunProcess({"sync", "-f", side.folder});
  const ProcessRun run = RunProcess(side.argv);
  std::vector<std::string> written;
  for (const std::string& out : side.outputs) {
    if (velm::FileExists(out)) {
      written.push_back(out);
    } else {
      for (const std::string& file : FilesIn(out)) written.push_back(file);
    }
  }
  figures.ok = figures.ok && run.ok;
  figures.wall.push_back(run.wallSeconds + velm_bench::SyncFiles(written));
  figures.system.push_back(run.systemSeconds);
  figures.peakMiB = std::max(figures.peakMiB, run.peakMiB);
}

// Runs every side once per round, the order rotating from round to round, so
// that no side always follows another's writeback or finds the cache the way
// the other left it. The disk is shared and its speed drifts over minutes:
// sides compared within one round see the same disk.
// The first side's files are left in place for what follows.
std::vector<SideFigures> RunRounds(int rounds, const std::vector<Side>& sides) {
  std::vector<SideFigures> figures(sides.size()), untimed(1);
  size_t last = 0;
  for (int r = 0; r < rounds; ++r)
    for (size_t k = 0; k < sides.size(); ++k) {
      last = (k + size_t(r)) % sides.size();
      RunSide(sides, last, figures[last]);
    }
  if (last != 0) RunSide(sides, 0, untimed[0]);
  figures[0].ok = figures[0].ok && untimed[0].ok;
  return figures;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Throughput of `measured` against `reference` (time of the reference over time
// of the measured side) as the geometric mean of the rounds' ratios.
double PairedRatio(const SideFigures& measured, const SideFigures& reference) {
  double logSum = 0;
  const size_t n = std::min(measured.wall.size(), reference.wall.size());
  for (size_t i = 0; i < n; ++i) logSum += std::log(reference.wall[i] / measured.wall[i]);
  return n ? std::exp(logSum / double(n)) : 0;
}

std::string LoadAverage() {
  velm::FilePtr f(velm::OpenFile("/proc/loadavg", "rb"));
  char line[128] = "";
  if (!f || !std::fgets(line, sizeof line, f.get())) return "unknown";
  std::string text(line);
  size_t cut = 0;
  for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields)
    cut = text.find(' ', cut + (fields ? 1 : 0));
  return text.substr(0, cut);
}

void AddSide(Results& results, const std::string& run, const std::string& name,
             const SideFigures& f) {
  results.Add(run, name + " wall (median)", Median(f.wall), "s");
  results.Add(run, name + " system cpu (median)", Median(f.system), "s");
}

// ---- embedded export and import with extraction ---------------------------

void EmbeddedRun(const Options& o, double gib, Results& results) {
  const std::string run = "embedded " + Fixed(gib, gib < 1 ? 2 : 0) + " GiB x" +
                          std::to_string(o.embeddedFiles);
  const double needed = 3 * gib + 0.5;
  const double free = velm_bench::FreeGiB(o.work);
  if (free - needed < o.keepFreeGiB) {
    results.Note(run, "skipped: needs " + Fixed(needed, 1) + " GiB of disk and leaves " +
                          Fixed(o.keepFreeGiB, 0) + " GiB free, only " + Fixed(free, 1) +
                          " GiB available");
    return;
  }
  const std::string folder = velm::JoinPath(o.work, "embedded");
  RemoveTree(folder);
  velm_bench::SessionShape shape;
  shape.tracks = o.embeddedFiles;
  shape.itemsPerTrack = 2;
  shape.mediaFiles = o.embeddedFiles;
  shape.channels = 2;
  shape.oddFilesMono = false;
  shape.mediaFrames = int64_t(gib * double(1ull << 30) / o.embeddedFiles / 4);
  // Distinct content per file, written before the generator, which keeps
  // media files of the right size.
  velm::CreateDirectories(velm::JoinPath(folder, "media"));
  for (int i = 0; i < shape.mediaFiles; ++i) {
    const std::string path =
        velm::JoinPath(folder, "media/take" + std::to_string(i + 1) + ".wav");
    if (!velm_bench::WriteDistinctWav(path, shape.sampleRate, shape.channels, shape.mediaFrames,
                                      uint64_t(i + 1))) {
      results.Note(run, "failed: cannot write " + path);
      RemoveTree(folder);
      return;
    }
  }
  const velm_bench::Session session = velm_bench::WriteSession(shape, folder);
  const double mediaMiB = double(session.mediaBytes) / (1 << 20);
  velm_bench::SyncFiles(session.mediaPaths);

  const std::string aaf = velm::JoinPath(folder, "session.aaf");
  const std::string copies = velm::JoinPath(folder, "copy");
  std::vector<std::string> cpMedia{"cp"};
  cpMedia.insert(cpMedia.end(), session.mediaPaths.begin(), session.mediaPaths.end());
  cpMedia.push_back(copies);
  const Side copyMedia{cpMedia, {copies}, copies};
  const Side exportSide{
      {o.velmora, "export", session.projectPath, "--embed", "-o", aaf, "--name", "bench"},
      {aaf},
      folder};
  results.Note(run, "load before the export rounds: " + LoadAverage());
  const std::vector<SideFigures> e = RunRounds(o.pairs, {exportSide, copyMedia});
  if (!e[0].ok || !e[1].ok) {
    results.Note(run, "failed: export or cp did not succeed");
    RemoveTree(folder);
    return;
  }
  results.Add(run, "media", mediaMiB / 1024, "GiB");
  results.Add(run, "aaf file", double(velm::FileSize(aaf)) / (1ull << 30), "GiB");
  AddSide(results, run, "export", e[0]);
  AddSide(results, run, "cp media", e[1]);
  results.Check(run, "export / cp (geomean " + std::to_string(o.pairs) + " pairs)",
                PairedRatio(e[0], e[1]), "ratio", true, 0.9);
  results.Check(run, "export peak memory", e[0].peakMiB, "MiB", false, 16);

  const ProcessRun info = RunProcess({o.velmora, "info", aaf});
  results.Add(run, "info opens the file", info.ok ? 1 : 0, "bool", "1", info.ok ? "ok" : "FAILED");
  results.Add(run, "info time", info.wallSeconds, "s");

  // The import against cp of the AAF file (one file, as much data) and of the
  // source media (the same files the extraction writes, each with its fsync).
  const std::string extracted = velm::JoinPath(folder, "extracted");
  const std::string rpp = velm::JoinPath(folder, "session.RPP");
  const Side importSide{
      {o.velmora, "import", aaf, "-o", rpp, "--media-folder", extracted}, {rpp, extracted}, folder};
  const Side copyAaf{{"cp", aaf, copies}, {copies}, copies};
  results.Note(run, "load before the import rounds: " + LoadAverage());
  const std::vector<SideFigures> i = RunRounds(o.pairs, {importSide, copyAaf, copyMedia});
  if (!i[0].ok) {
    results.Note(run, "failed: import did not succeed");
    RemoveTree(folder);
    return;
  }
  AddSide(results, run, "import", i[0]);
  AddSide(results, run, "cp aaf", i[1]);
  results.Check(run, "import / cp aaf (geomean)", PairedRatio(i[0], i[1]), "ratio", true, 0.85);
  results.Check(run, "import / cp media (geomean)", PairedRatio(i[0], i[2]), "ratio", true, 0.85);
  results.Check(run, "import peak memory", i[0].peakMiB, "MiB", false, 100);
  RemoveTree(copies);

  // Every source's audio data must come back out byte for byte.
  std::map<uint64_t, int> extractedDigests;
  for (const std::string& path : FilesIn(extracted)) ++extractedDigests[velm_bench::AudioDataDigest(path)];
  int identical = 0;
  for (const std::string& path : session.mediaPaths) {
    auto found = extractedDigests.find(velm_bench::AudioDataDigest(path));
    if (found != extractedDigests.end() && found->second > 0) {
      --found->second;
      ++identical;
    }
  }
  results.Add(run, "essences identical", identical, "files", std::to_string(shape.mediaFiles),
              identical == shape.mediaFiles ? "ok" : "FAILED");
  CleanUp(o, folder);
}

// ---- referenced export and import: time per clip ---------------------------

double AvailableMemoryGiB() {
  velm::FilePtr f(velm::OpenFile("/proc/meminfo", "rb"));
  char line[256];
  while (f && std::fgets(line, sizeof line, f.get())) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) return double(kib) / (1 << 20);
  }
  return 1e9;  // unknown: do not hold the run back
}

// Peak memory of the export of a one-clip session: what every export needs
// whatever its size (the program, the model tables, the buffers).
double ExportBaseMiB(const Options& o, Results& results) {
  const std::string folder = velm::JoinPath(o.work, "referenced-base");
  RemoveTree(folder);
  velm_bench::SessionShape shape;
  shape.tracks = 1;
  shape.itemsPerTrack = 1;
  shape.mediaFiles = 1;
  shape.mediaFrames = 48000;
  const velm_bench::Session session = velm_bench::WriteSession(shape, folder);
  Best e;
  for (int r = 0; r < o.repeats; ++r)
    e.Take(RunProcess({o.velmora, "export", session.projectPath, "-o",
                       velm::JoinPath(folder, "session.aaf"), "--name", "bench"}));
  RemoveTree(folder);
  if (!e.ok) return 0;
  results.Check("referenced 1x1", "export peak memory (base)", e.peakMiB, "MiB", false, 32);
  return e.peakMiB;
}

void ReferencedRuns(const Options& o, Results& results) {
  std::vector<double> exportUs, importUs;
  double kibPerClip = 0;  // largest peak per clip so far, to foresee the next size
  const double baseMiB = o.clips.empty() ? 0 : ExportBaseMiB(o, results);
  for (const auto& size : o.clips) {
    const int clips = size.first * size.second;
    const std::string run =
        "referenced " + std::to_string(size.first) + "x" + std::to_string(size.second);
    // The machine is shared: a size whose foreseen peak memory would leave
    // less than 4 GiB available is skipped rather than risked.
    const double foreseenGiB = kibPerClip * 1.2 * clips / (1 << 20);
    const double availableGiB = AvailableMemoryGiB();
    if (foreseenGiB > availableGiB - 4) {
      results.Note(run, "skipped: needs about " + Fixed(foreseenGiB, 1) + " GiB of memory, " +
                            Fixed(availableGiB, 1) + " GiB available");
      continue;
    }
    const std::string folder = velm::JoinPath(o.work, "referenced");
    RemoveTree(folder);
    velm_bench::SessionShape shape;
    shape.tracks = size.first;
    shape.itemsPerTrack = size.second;
    shape.mediaFiles = 32;
    shape.mediaFrames = 48000 * 4;
    const velm_bench::Session session = velm_bench::WriteSession(shape, folder);
    const std::string aaf = velm::JoinPath(folder, "session.aaf");
    const std::string rpp = velm::JoinPath(folder, "session.RPP");
    Best e, i, n;
    for (int r = 0; r < o.repeats; ++r) {
      e.Take(RunProcess({o.velmora, "export", session.projectPath, "-o", aaf, "--name", "bench"}));
      i.Take(RunProcess({o.velmora, "import", aaf, "-o", rpp}));
      n.Take(RunProcess({o.velmora, "info", aaf}));
    }
    if (!e.ok || !i.ok || !n.ok) {
      results.Note(run, std::string("failed: ") + (!e.ok ? "export" : !i.ok ? "import" : "info") +
                            " did not succeed");
      RemoveTree(folder);
      continue;
    }
    kibPerClip = std::max(kibPerClip, std::max(e.peakMiB, i.peakMiB) * 1024 / clips);
    exportUs.push_back(e.cpu / clips * 1e6);
    importUs.push_back(i.cpu / clips * 1e6);
    const double aafMiB = double(velm::FileSize(aaf)) / (1 << 20);
    results.Add(run, "rpp project", double(session.projectText.size()) / (1 << 20), "MiB");
    results.Add(run, "aaf file", aafMiB, "MiB");
    results.Add(run, "export wall", e.wall, "s");
    results.Add(run, "export cpu per clip", exportUs.back(), "us");
    results.Add(run, "export peak memory", e.peakMiB, "MiB");
    results.Add(run, "export memory per clip", e.peakMiB * 1024 / clips, "KiB");
    results.Check(run, "export KiB/clip above base", (e.peakMiB - baseMiB) * 1024 / clips, "KiB",
                  false, 4);
    results.Add(run, "import wall", i.wall, "s");
    results.Add(run, "import cpu per clip", importUs.back(), "us");
    results.Add(run, "import peak memory", i.peakMiB, "MiB");
    results.Add(run, "import memory per clip", i.peakMiB * 1024 / clips, "KiB");
    results.Check(run, "import peak / aaf file", i.peakMiB / aafMiB, "ratio", false, 0.5);
    results.Add(run, "info wall", n.wall, "s");
    results.Add(run, "info cpu per clip", n.cpu / clips * 1e6, "us");
    results.Add(run, "info peak memory", n.peakMiB, "MiB");
    results.Check(run, "info peak / aaf file", n.peakMiB / aafMiB, "ratio", false, 0.5);
    if (o.keep) RunProcess({"mv", folder, folder + "-" + std::to_string(clips)});
    CleanUp(o, folder);
  }
  if (exportUs.size() >= 2) {
    auto spread = [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end());
    };
    results.Check("referenced, all sizes", "export per-clip max/min", spread(exportUs), "ratio",
                  false, 1.25);
    results.Check("referenced, all sizes", "import per-clip max/min", spread(importUs), "ratio",
                  false, 1.25);
  }
}

// ---- 200,000 objects --------------------------------------------------------

velm::MobId NumberedMobId(uint32_t n) {
  velm::MobId id{};
  id[0] = 0x06;
  id[12] = 0x13;
  for (int i = 0; i < 4; ++i) id[20 + i] = uint8_t(n >> (8 * i));
  return id;
}

// One composition of 64 slots; each clip plays its own master mob (mob, slot,
// clip) from a sequence: four objects per clip.
bool WriteManyObjects(const std::string& path, int objects) {
  const velm::Auid sound = velm::aaf::kDataDefSound;
  const int clips = objects / 4;
  velm::AafWriter w;
  const int header = w.Create(velm::aaf::Header::kClass);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const int composition = w.Create(velm::aaf::CompositionMob::kClass);
  w.SetMobId(composition, velm::aaf::Mob::MobID, NumberedMobId(0));
  w.SetString(composition, velm::aaf::Mob::Name, "many objects");
  w.Insert(content, velm::aaf::ContentStorage::Mobs, composition);
  std::vector<int> sequences;
  for (int s = 0; s < 64; ++s) {
    const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
    w.SetInt(slot, velm::aaf::MobSlot::SlotID, s + 1);
    w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
    const int sequence = w.Create(velm::aaf::Sequence::kClass);
    w.SetWeakRef(sequence, velm::aaf::Component::DataDefinition, sound);
    w.SetRef(slot, velm::aaf::MobSlot::Segment, sequence);
    w.Append(composition, velm::aaf::Mob::Slots, slot);
    sequences.push_back(sequence);
  }
  for (int i = 0; i < clips; ++i) {
    const int master = w.Create(velm::aaf::MasterMob::kClass);
    w.SetMobId(master, velm::aaf::Mob::MobID, NumberedMobId(uint32_t(i + 1)));
    w.SetString(master, velm::aaf::Mob::Name, "clip " + std::to_string(i));
    w.Insert(content, velm::aaf::ContentStorage::Mobs, master);
    const int masterSlot = w.Create(velm::aaf::TimelineMobSlot::kClass);
    w.SetInt(masterSlot, velm::aaf::MobSlot::SlotID, 1);
    w.SetRational(masterSlot, velm::aaf::TimelineMobSlot::EditRate, {48000, 1});
    w.Append(master, velm::aaf::Mob::Slots, masterSlot);
    const int masterClip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(masterClip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(masterClip, velm::aaf::Component::Length, 24000);
    w.SetRef(masterSlot, velm::aaf::MobSlot::Segment, masterClip);
    const int clip = w.Create(velm::aaf::SourceClip::kClass);
    w.SetWeakRef(clip, velm::aaf::Component::DataDefinition, sound);
    w.SetInt(clip, velm::aaf::Component::Length, 24000);
    w.SetMobId(clip, velm::aaf::SourceReference::SourceID, NumberedMobId(uint32_t(i + 1)));
    w.SetInt(clip, velm::aaf::SourceReference::SourceMobSlotID, 1);
    w.Append(sequences[size_t(i % 64)], velm::aaf::Sequence::Components, clip);
  }
  std::string error;
  if (!w.Write(path, header, error)) {
    std::fprintf(stderr, "bench_session: %s\n", error.c_str());
    return false;
  }
  return true;
}

void ManyObjectsRun(const Options& o, Results& results) {
  const std::string run = std::to_string(o.objects / 1000) + "k objects";
  const std::string folder = velm::JoinPath(o.work, "objects");
  RemoveTree(folder);
  velm::CreateDirectories(folder);
  const std::string aaf = velm::JoinPath(folder, "objects.aaf");
  // Written in a child so the writer's memory stays out of this process.
  const pid_t child = fork();
  if (child == 0) _exit(WriteManyObjects(aaf, o.objects) ? 0 : 1);
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
    results.Note(run, "failed: cannot write the AAF file");
    RemoveTree(folder);
    return;
  }
  Best info, import, cat;
  for (int r = 0; r < o.repeats; ++r) {
    cat.Take(RunProcess({"cat", aaf}));
    info.Take(RunProcess({o.velmora, "info", aaf}));
    import.Take(RunProcess({o.velmora, "import", aaf, "-o", velm::JoinPath(folder, "objects.RPP"),
                            "--media-folder", velm::JoinPath(folder, "media")}));
  }
  const double aafMiB = double(velm::FileSize(aaf)) / (1 << 20);
  results.Add(run, "aaf file", aafMiB, "MiB");
  results.Add(run, "info wall", info.wall, "s", "", info.ok ? "" : "FAILED");
  results.Add(run, "info / cat", info.wall / std::max(cat.wall, 1e-6), "ratio");
  results.Add(run, "info peak memory", info.peakMiB, "MiB");
  results.Check(run, "info peak / aaf file", info.peakMiB / aafMiB, "ratio", false, 0.5);
  results.Add(run, "import wall", import.wall, "s", "", import.ok ? "" : "FAILED");
  results.Add(run, "import cpu per object", import.cpu / o.objects * 1e6, "us");
  results.Add(run, "import peak memory", import.peakMiB, "MiB");
  results.Check(run, "import peak / aaf file", import.peakMiB / aafMiB, "ratio", false, 0.5);
  CleanUp(o, folder);
}

// ---- command line -----------------------------------------------------------

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string DefaultVelmora(const char* argv0) {
  if (const char* env = std::getenv("VELMORA")) return env;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  return velm::JoinPath(velm::DirName(velm::DirName(exe)), "cli/velmora");
}

bool ParseArgs(int argc, char** argv, Options& o) {
  o.velmora = DefaultVelmora(argv[0]);
  o.work = velm::JoinPath(velm::TempDirectory(), "velm-bench-session-" + std::to_string(getpid()));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep") {
      o.keep = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--velmora") {
      o.velmora = v;
    } else if (a == "--work") {
      o.work = v;
    } else if (a == "--embedded-gib") {
      o.embeddedGiB.clear();
      for (const std::string& p : Split(v)) o.embeddedGiB.push_back(std::atof(p.c_str()));
    } else if (a == "--embedded-files") {
      o.embeddedFiles = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--pairs") {
      o.pairs = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--clips") {
      o.clips.clear();
      for (const std::string& p : Split(v)) {
        int tracks = 0, items = 0;
        if (std::sscanf(p.c_str(), "%dx%d", &tracks, &items) != 2 || tracks < 1 || items < 1)
          return false;
        o.clips.push_back({tracks, items});
      }
    } else if (a == "--objects") {
      o.objects = std::atoi(v.c_str());
    } else if (a == "--repeats") {
      o.repeats = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--keep-free-gib") {
      o.keepFreeGiB = std::atof(v.c_str());
    } else if (a == "--out") {
      o.out = v;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    std::fputs(
        "usage: bench_session [--velmora PATH] [--work DIR] [--embedded-gib 1,5]\n"
        "                     [--embedded-files 8] [--pairs 5]\n"
        "                     [--clips 64x500,128x1000,256x2000] [--objects 200000]\n"
        "                     [--repeats 2] [--keep-free-gib 20] [--out FILE.tsv] [--keep]\n",
        stderr);
    return 2;
  }
  if (!velm::FileExists(o.velmora)) {
    std::fprintf(stderr, "bench_session: no velmora at %s (set VELMORA or --velmora)\n",
                 o.velmora.c_str());
    return 1;
  }
  velm::CreateDirectories(o.work);
  Results results;
  for (double gib : o.embeddedGiB) EmbeddedRun(o, gib, results);
  if (!o.clips.empty()) ReferencedRuns(o, results);
  if (o.objects > 0) ManyObjectsRun(o, results);
  CleanUp(o, o.work);
  if (!o.out.empty() && !results.Write(o.out)) {
    std::fprintf(stderr, "bench_session: cannot write %s\n", o.out.c_str());
    return 1;
  }
  return 0;
}
