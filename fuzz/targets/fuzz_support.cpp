#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "export/aaf_export.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm_fuzz {
namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v, bool big) {
  if (big) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
  else { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
}
void Put32(std::vector<uint8_t>& b, uint32_t v, bool big) {
  if (big) { Put16(b, uint16_t(v >> 16), true); Put16(b, uint16_t(v), true); }
  else { Put16(b, uint16_t(v), false); Put16(b, uint16_t(v >> 16), false); }
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// 16-bit PCM WAV of frames frames, a small saw wave.
std::vector<uint8_t> Wav(uint32_t rate, uint16_t channels, uint32_t frames) {
  std::vector<uint8_t> b;
  const uint32_t dataSize = frames * channels * 2;
  PutTag(b, "RIFF"); Put32(b, 36 + dataSize, false); PutTag(b, "WAVE");
  PutTag(b, "fmt "); Put32(b, 16, false); Put16(b, 1, false); Put16(b, channels, false);
  Put32(b, rate, false); Put32(b, rate * channels * 2, false);
  Put16(b, uint16_t(channels * 2), false); Put16(b, 16, false);
  PutTag(b, "data"); Put32(b, dataSize, false);
  for (uint32_t i = 0; i < frames * channels; ++i) Put16(b, uint16_t(i * 97), false);
  return b;
}

// 16-bit AIFF; the sample rate as an 80-bit extended number.
std::vector<uint8_t> Aiff(uint32_t rate, uint16_t channels, uint32_t frames) {
  std::vector<uint8_t> b;
  const uint32_t dataSize = frames * channels * 2;
  PutTag(b, "FORM"); Put32(b, 4 + 26 + 16 + dataSize, true); PutTag(b, "AIFF");
  PutTag(b, "COMM"); Put32(b, 18, true); Put16(b, channels, true); Put32(b, frames, true);
  Put16(b, 16, true);
  int top = 31;
  while (!(rate >> top & 1)) --top;  // rate > 0: the mantissa starts at its top bit
  Put16(b, uint16_t(16383 + top), true);
  Put32(b, rate << (31 - top), true);
  Put32(b, 0, true);
  PutTag(b, "SSND"); Put32(b, 8 + dataSize, true); Put32(b, 0, true); Put32(b, 0, true);
  for (uint32_t i = 0; i < frames * channels; ++i) Put16(b, uint16_t(i * 31), true);
  return b;
}

std::string MakeRoot() {
  std::string base = "/dev/shm";
  struct stat st {};
  if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(base.c_str(), W_OK) != 0)
    base = velm::TempDirectory();
  std::string root = velm::JoinPath(base, "velm-fuzz-" + std::to_string(getpid()));
  velm::CreateDirectories(root);
  return root;
}

// Removes the scratch folder when the process ends normally.
struct ScratchRoot {
  std::string path = MakeRoot();
  ~ScratchRoot() {
    EmptyFolder(path);
    rmdir(path.c_str());
  }
};

const std::string& Root() {
  static ScratchRoot root;
  return root.path;
}

}  // namespace

int Broken(const char* target, const char* invariant) {
  std::fprintf(stderr, "fuzz target %s: invariant broken: %s\n", target, invariant);
  return 1;
}

const char* ProjectShapeProblem(const std::vector<std::string>& lines) {
  bool started = false;
  size_t depth = 0;  // chunks open
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) return "a project line holds a line break";
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (!started) {
      if (line.compare(first, 15, "<REAPER_PROJECT") != 0)
        return "the project does not start with <REAPER_PROJECT";
      started = true;
      depth = 1;
    } else if (depth == 0) {
      return "lines follow the end of the project";
    } else if (line[first] == '<') {
      ++depth;
    } else if (line.compare(first, std::string::npos, ">") == 0) {
      --depth;
    }
  }
  if (!started) return "the project has no lines";
  if (depth != 0) return "a chunk of the project is left open";
  return nullptr;
}

bool FolderIsEmpty(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  return names.empty();
}

std::string ScratchFolder(const std::string& name) {
  std::string folder = velm::JoinPath(Root(), name);
  velm::CreateDirectories(folder);
  return folder;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f) return false;
  if (size && std::fwrite(data, 1, size, f.get()) != size) return false;
  return std::fflush(f.get()) == 0;
}

void EmptyFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!velm::ListDirectory(folder, names, isFolder)) return;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = velm::JoinPath(folder, names[i]);
    if (isFolder[i]) {
      EmptyFolder(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

// The sample rates of the three media fixtures.
struct FixtureRates {
  uint32_t mono, stereo, aiff;
};
// The export target's fixtures: rates unlike each other and the projects',
// so that exports convert them.
constexpr FixtureRates kMixedRates{8000, 44100, 8000};
// The AAF seeds': one rate that editing applications use, as in the files
// they send (the Edit Protocol holds every audio track of a file to one).
constexpr FixtureRates kSeedRates{48000, 48000, 48000};

// Writes the media fixtures into base/media: a mono WAV of 50 ms, a stereo
// WAV of 6.8 ms and a mono AIFF of 25 ms. Each file goes to a name of this
// process and is renamed into place, so that processes sharing base never
// see a half-written file.
void WriteMediaFixtures(const std::string& base, FixtureRates rates) {
  const std::string media = velm::JoinPath(base, "media");
  velm::CreateDirectories(media);
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"mono.wav", Wav(rates.mono, 1, rates.mono / 20)},
      {"stereo.wav", Wav(rates.stereo, 2, rates.stereo / 147)},
      {"tone.aif", Aiff(rates.aiff, 1, rates.aiff / 40)}};
  for (const auto& file : files) {
    const std::string path = velm::JoinPath(media, file.first);
    const std::string temporary = path + "." + std::to_string(getpid());
    if (WriteBytes(temporary, file.second.data(), file.second.size())) velm::RenameFile(temporary, path);
  }
}

std::string MediaFixtureFolder() {
  static const std::string folder = [] {
    const std::string base = ScratchFolder("fixtures");
    WriteMediaFixtures(base, kMixedRates);
    return base;
  }();
  return folder;
}

std::vector<std::string> WriteAafSeeds(const std::string& rppSeedFolder,
                                       const std::string& outFolder, std::string& error) {
  const std::string mediaBase = "/tmp/velm-fuzz-seed-media-48k";
  WriteMediaFixtures(mediaBase, kSeedRates);
  std::vector<std::string> names, written;
  std::vector<bool> isFolder;
  if (!velm::ListDirectory(rppSeedFolder, names, isFolder)) {
    error = "cannot list " + rppSeedFolder;
    return written;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes;
    if (!velm::ReadFileBytes(velm::JoinPath(rppSeedFolder, name), bytes)) continue;
    const std::string text(bytes.begin(), bytes.end());
    for (bool embed : {false, true}) {
      const std::string seed = velm::FileStem(name) + (embed ? "_embedded" : "_referenced") + ".aaf";
      velm::AafExportOptions options;
      options.embedMedia = embed;
      options.searchFolders = {mediaBase};
      options.compositionName = velm::FileStem(name);
      options.sourceDateEpoch = 1700000000;
      velm::AafExportReport report;
      if (!velm::ExportAaf(text, velm::JoinPath(outFolder, seed), options, report, error)) {
        error = name + ": " + error;
        return written;
      }
      written.push_back(seed);
    }
  }
  return written;
}

}  // namespace velm_fuzz
