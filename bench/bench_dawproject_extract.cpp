// Extraction of 1 GiB of audio stored in a DAWproject archive by
// `velmora convert`'s path (ConvertDawProject: the archive read, the audio
// streamed into the media folder, the project converted), against `unzip` of
// the same archive in the same run. The archive (16 stored WAV entries, the
// way the import writes them) is made once with ZipWriter and kept in the
// temporary folder. VELM_BENCH_DAWPROJECT_MIB changes the size.
// Counters: unzip_ratio = unzip time / extraction time (target >= 0.85),
// peak_rss_MiB of the extraction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "convert/dawproject.h"
#include "session_generator.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// Builds one archive of generated WAV takes, then times converting it and unpacking it with unzip,
// one after the other in each iteration. The archive is made or reused before the timed loop, so
// generating it costs neither side. Both sides start from a flushed disk with their target folders
// removed, and their wall times are summed separately. Google Benchmark's own timer is paused
// around the clean-up and the unzip run, so its reported time covers the conversion.
constexpr int kEntries = 16;

uint64_t TotalBytes() {
  const char* mib = std::getenv("VELM_BENCH_DAWPROJECT_MIB");
  // Unset, non-numeric, zero or negative values fall back to 1024 MiB, which the shift turns into
  // 1073741824 bytes.
  const uint64_t m = mib && std::atoi(mib) > 0 ? static_cast<uint64_t>(std::atoi(mib)) : 1024;
  return m << 20;
}

std::string Folder() { return velm::JoinPath(velm::TempDirectory(), "velm-bench-dawproject"); }

// Stores v in little-endian order, as RIFF size fields need; at + 4 must not pass the end of b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 16-bit stereo WAV of about `bytes`, its samples differing per file and MiB.
bool WriteWav(const std::string& path, uint64_t bytes, int seed) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f) return false;
  // The 44 header bytes count towards the requested size: 67108864 bytes leave 67108820 of
  // samples. Bytes must be at least 44, and the result has to fit the 32-bit size field.
  const uint32_t data = static_cast<uint32_t>(bytes - 44);
  std::vector<uint8_t> header = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0,
                                 'd', 'a', 't', 'a', 0, 0, 0, 0};
  // The RIFF size leaves out its own first 8 bytes, hence the 44-byte header minus 8 plus the
  // data.
  Put32(header, 4, data + 36);
  Put32(header, 40, data);
  if (std::fwrite(header.data(), 1, header.size(), f.get()) != header.size()) return false;
  std::vector<uint8_t> block(1 << 20);
  uint64_t left = data;
  for (uint32_t mib = 0; left > 0; ++mib) {
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<uint8_t>((i * 31 + mib * 7 + seed * 13) >> 2);
    // The last block is cut to what remains: for a 64 MiB file, 63 full blocks and then 1048532
    // bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    if (std::fwrite(block.data(), 1, n, f.get()) != n) return false;
    left -= n;
  }
  return true;
}

// The archive with kEntries embedded files of TotalBytes() together.
std::string Archive() {
  const std::string folder = Folder();
  const std::string archive = velm::JoinPath(folder, "song.dawproject");
  // The stored takes alone add up to TotalBytes(), so a finished archive is strictly larger once
  // its XML and zip records are added.
  if (velm::FileSize(archive) > static_cast<int64_t>(TotalBytes())) return archive;
  velm::CreateDirectories(folder);
  std::string clips;
  std::vector<std::string> sources;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "take" + std::to_string(i + 1) + ".wav";
    const std::string path = velm::JoinPath(folder, name);
    if (!WriteWav(path, TotalBytes() / kEntries, i)) return std::string();
    sources.push_back(path);
    // Takes follow each other without overlap: the third (i = 2) starts at 20 s and lasts 10 s.
    // The path must match the entry name given to AddFile below.
    clips += "<Clip time=\"" + std::to_string(i * 10) + "\" duration=\"10\" playStart=\"0\">"
             "<Audio channels=\"2\" sampleRate=\"48000\" duration=\"100\"><File path=\"audio/" +
             name + "\" external=\"false\"/></Audio></Clip>";
  }
  const std::string project =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"1.0\">"
      "<Application name=\"bench\" version=\"1\"/><Structure><Track contentType=\"audio\" "
      "id=\"t1\" name=\"Takes\"><Channel role=\"regular\" audioChannels=\"2\" id=\"c1\"/>"
      "</Track></Structure><Arrangement><Lanes timeUnit=\"seconds\"><Lanes track=\"t1\"><Clips>" +
      clips + "</Clips></Lanes></Lanes></Arrangement></Project>\n";
  velm::ZipWriter zip;
  std::string error;
  // The chain stops at the first failure, so Commit runs only if every entry was added.
  bool ok = zip.Create(archive, error) && zip.AddBytes("project.xml", project, error) &&
            zip.AddBytes("metadata.xml", "<MetaData/>", error);
  for (int i = 0; ok && i < kEntries; ++i)
    ok = zip.AddFile("audio/take" + std::to_string(i + 1) + ".wav", sources[i], error);
  ok = ok && zip.Commit(error);
  // The loose takes go once the zip step has ended, whether it succeeded or not; they would
  // otherwise double the disk space used.
  for (const std::string& s : sources) velm::RemoveFile(s);
  return ok ? archive : std::string();
}

// Discards the converted project lines, so the measurement holds no cost for storing or writing
// them.
class NullSink : public velm::RppSink {
 public:
  void Line(const std::string&) override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ExtractDawProject(benchmark::State& state) {
  const std::string archive = Archive();
  if (archive.empty()) {
    state.SkipWithError("could not write the archive");
    return;
  }
  const std::string media = velm::JoinPath(Folder(), "media");
  const std::string unzipped = velm::JoinPath(Folder(), "unzipped");
  double ours = 0, unzip = 0;
  uint64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Removing both folders makes each round create its files afresh, and the sync keeps the
    // deletions' disk work out of the timed part.
    std::system(("rm -rf '" + media + "' '" + unzipped + "'").c_str());
    std::system("sync");
    velm_bench::ResetPeakMemory();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    NullSink sink;
    velm::ConvertOptions options;
    options.mediaFolder = media;
    velm::ConvertReport report;
    std::string error;
    if (!velm::ConvertDawProject(archive, sink, options, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ours += Seconds(start);
    state.PauseTiming();
    // Keeps the highest peak of all rounds, since the mark is reset before each one.
    peak = std::max(peak, velm_bench::PeakMemoryBytes());
    // Gives unzip the same start: the extracted media is deleted and pending writes are flushed
    // before its clock starts.
    std::system(("rm -rf '" + media + "'").c_str());
    std::system("sync");
    start = std::chrono::steady_clock::now();
    std::system(("unzip -q -o '" + archive + "' -d '" + unzipped + "'").c_str());
    unzip += Seconds(start);
    state.ResumeTiming();
  }
  std::system(("rm -rf '" + media + "' '" + unzipped + "'").c_str());
  // Above 1 means the conversion was faster: 2.0 s for unzip against 1.6 s gives 1.25.
  state.counters["unzip_ratio"] = ours > 0 ? unzip / ours : 0;
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["unzip_s"] = unzip / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

BENCHMARK(BM_ExtractDawProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
