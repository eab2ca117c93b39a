/*
 * Builds a benchmark session on disk and measures the process's peak memory. WriteSession first
 * makes the WAV files, reusing those whose size already matches, and collects their names and
 * lengths; it then builds the project text in one string, whose items refer to those files, and
 * writes it out. The text depends on the shape alone, not on the folder, so runs can be compared.
 * PeakMemoryBytes and ResetPeakMemory stand apart and use Linux's /proc: reset, do the work, then
 * read.
 */
#include "session_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velm_bench {

namespace {

// Emits the low bytes of v, least significant first, whatever the host's byte order: 48000 in 4
// bytes becomes 80 BB 00 00.
void PutLe(std::FILE* f, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

// A 16-bit PCM WAV file of a quiet ramp, written in blocks.
void WriteWav(const std::string& path, int rate, int channels, int64_t frames) {
  const uint64_t dataSize = static_cast<uint64_t>(frames) * channels * 2;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size counts what follows its own field: the other 36 header bytes plus the samples.
  PutLe(f, 36 + dataSize, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLe(f, 16, 4);
  PutLe(f, 1, 2);
  PutLe(f, channels, 2);
  PutLe(f, rate, 4);
  PutLe(f, static_cast<uint64_t>(rate) * channels * 2, 4);
  PutLe(f, channels * 2, 2);
  PutLe(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  PutLe(f, dataSize, 4);
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 13) >> 4);
  uint64_t left = dataSize;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    std::fwrite(block.data(), 1, n, f);
    left -= n;
  }
  std::fclose(f);
}

std::string Number(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", x);
  return buf;
}

// Derives the identifier from the two numbers instead of randomness, so it repeats from run to
// run: Guid(1, 2) is {00000001-0002-4001-8002-000000001EF1}.
std::string Guid(int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-4%03X-8%03X-%012X}", a, b & 0xFFFF, a & 0xFFF, b & 0xFFF,
                a * 7919 + b);
  return buf;
}

}  // namespace

Session WriteSession(const SessionShape& shape, const std::string& folder) {
  Session s;
  s.folder = folder;
  std::filesystem::create_directories(folder + "/media");
  std::vector<std::string> names;
  std::vector<double> seconds;
  for (int i = 0; i < shape.mediaFiles; ++i) {
    // Odd refers to the zero-based index, so the mono files are take2.wav, take4.wav and so on.
    const int channels = i % 2 == 1 && shape.oddFilesMono ? 1 : shape.channels;
    const std::string name = "take" + std::to_string(i + 1) + ".wav";
    const std::string path = folder + "/media/" + name;
    // Must equal what WriteWav produces, 44 header bytes plus 2 per sample, or the files would be
    // rewritten on each run.
    const uint64_t size = 44 + static_cast<uint64_t>(shape.mediaFrames) * channels * 2;
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing, so a first
    // run falls through to WriteWav.
    if (std::filesystem::file_size(path, ec) != size || ec)
      WriteWav(path, shape.sampleRate, channels, shape.mediaFrames);
    names.push_back(name);
    seconds.push_back(static_cast<double>(shape.mediaFrames) / shape.sampleRate);
    s.mediaPaths.push_back(path);
    s.mediaBytes += size;
  }

  std::string& t = s.projectText;
  t.reserve(static_cast<size_t>(shape.tracks) * shape.itemsPerTrack * 700 + 4096);
  t += "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1734339600\n  RIPPLE 0\n  AUTOXFADE 129\n";
  t += "  TIMEMODE 5 0 -1 25 0 0 -1\n  SAMPLERATE " + std::to_string(shape.sampleRate) + " 0 0\n";
  t += "  TEMPO 120 4 4\n  MASTER_VOLUME 1 0 -1 -1 1\n";
  // One marker, plus one more per 50 items: 100 items give three, at 0, 25 and 50 seconds.
  for (int m = 0; m < shape.itemsPerTrack / 50 + 1; ++m)
    t += "  MARKER " + std::to_string(m + 1) + " " + Number(m * 25.0) + " \"Marker " +
         std::to_string(m + 1) + "\" 0 0 1 B " + Guid(m, 0) + " 0\n";
  // Runs on across tracks, so with 10 items and 4 files the second track starts at take3.wav. It
  // also supplies the IID, which starts at 1 because the increment comes first. Items need at
  // least one media file, as the count is the divisor.
  int fileIndex = 0;
  for (int tr = 0; tr < shape.tracks; ++tr) {
    t += "  <TRACK " + Guid(tr, 1) + "\n    NAME \"Track " + std::to_string(tr + 1) + "\"\n";
    t += "    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n    VOLPAN " + Number(0.5 + (tr % 4) * 0.25) +
         " 0 -1 -1 1\n    MUTESOLO 0 0 0\n    IPHASE 0\n    NCHAN 2\n    TRACKID " + Guid(tr, 1) +
         "\n    MAINSEND 1 0\n";
    double position = 0;
    for (int it = 0; it < shape.itemsPerTrack; ++it) {
      const int media = fileIndex++ % shape.mediaFiles;
      // Spreads the start points over the part of the file the item leaves unused, so offset plus
      // length stays within it. For a 1 s file and 0.5 s items, item 1 starts at 0.5 * 37 / 100 =
      // 0.185 s. A file shorter than the item gets offset 0.
      const double offset = std::max(0.0, seconds[media] - shape.itemSeconds) * ((it * 37) % 100) / 100.0;
      t += "    <ITEM\n      POSITION " + Number(position) + "\n      SNAPOFFS 0\n      LENGTH " +
           Number(shape.itemSeconds) + "\n      LOOP 0\n      ALLTAKES 0\n"
           "      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.01 0 1 0 0 0\n      MUTE 0 0\n"
           "      SEL 0\n      IGUID " + Guid(tr, it) + "\n      IID " + std::to_string(fileIndex) +
           "\n      NAME " + names[media] + "\n      VOLPAN 1 0 1 -1\n      SOFFS " + Number(offset) +
           "\n      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n      GUID " + Guid(it, tr) +
           "\n      <SOURCE WAVE\n        FILE \"media/" + names[media] + "\"\n      >\n    >\n";
      // Leaves a gap of a quarter item: 0.5 s items start at 0, 0.625, 1.25.
      position += shape.itemSeconds * 1.25;
    }
    t += "  >\n";
  }
  t += ">\n";
  s.projectPath = folder + "/project.rpp";
  // The temporary stream closes at the end of this statement, so the data is flushed before the
  // caller gets the path.
  std::ofstream(s.projectPath, std::ios::binary) << t;
  return s;
}

uint64_t PeakMemoryBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // VmHWM is given in kB; stoull skips the blanks before the number and stops at the unit. Without
  // such a line the result is 0.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace velm_bench
