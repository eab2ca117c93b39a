// Tools of the end-to-end session benchmark: child processes with their wall
// time, CPU time and peak memory; free disk space; WAV files with distinct
// content and a digest of their audio data.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "util/files.h"

namespace velm_bench {

struct ProcessRun {
  bool ok = false;            // exited with status 0
  double wallSeconds = 0;
  double cpuSeconds = 0;      // user + system of the child
  double systemSeconds = 0;   // system part of cpuSeconds
  double peakMiB = 0;         // the child's peak resident memory
};

// Runs argv[0] (searched in PATH) with stdout sent to /dev/null; stderr stays
// visible so failures explain themselves.
inline ProcessRun RunProcess(const std::vector<std::string>& argv) {
  ProcessRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    execvp(args[0], args.data());
    std::fprintf(stderr, "bench_session: cannot run %s\n", args[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.systemSeconds = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Flushes the files to the disk (fsync of each), so that a write is timed
// until its data is stored, for the copy and for velmora alike.
inline double SyncFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  std::vector<std::string> argv{"sync"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return RunProcess(argv).wallSeconds;
}

inline double FreeGiB(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return 0;
  return double(fs.f_bavail) * double(fs.f_frsize) / double(1ull << 30);
}

inline void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit PCM WAV file (44-byte header) whose samples depend on seed and on
// the position of each 1 MiB block, so that files never share content and a
// block copied to the wrong place is noticed.
inline bool WriteDistinctWav(const std::string& path, int rate, int channels, int64_t frames,
                             uint64_t seed) {
  const uint64_t dataSize = uint64_t(frames) * channels * 2;
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  PutLe(header, 36 + dataSize, 4);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);
  PutLe(header, uint64_t(channels), 2);
  PutLe(header, uint64_t(rate), 4);
  PutLe(header, uint64_t(rate) * channels * 2, 4);
  PutLe(header, uint64_t(channels) * 2, 2);
  PutLe(header, 16, 2);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  PutLe(header, dataSize, 4);
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f || std::fwrite(header.data(), 1, header.size(), f.get()) != header.size()) return false;
  std::vector<uint64_t> block((1 << 20) / 8);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint64_t& v : block) {  // xorshift: cheap noise
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = x;
  }
  uint64_t left = dataSize;
  for (uint64_t index = 0; left > 0; ++index) {
    block[0] = seed << 32 | index;
    const size_t n = size_t(std::min<uint64_t>(left, block.size() * 8));
    if (std::fwrite(block.data(), 1, n, f.get()) != n) return false;
    left -= n;
  }
  return std::fclose(f.release()) == 0;
}

// A 64-bit digest of the bytes of the "data" chunk of a RIFF WAVE file, or of
// the whole file when it has none; 0 when the file cannot be read.
inline uint64_t AudioDataDigest(const std::string& path) {
  velm::FilePtr f(velm::OpenFile(path, "rb"));
  if (!f) return 0;
  uint8_t head[12];
  uint64_t left = uint64_t(velm::FileSize(path));
  if (std::fread(head, 1, 12, f.get()) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
      std::memcmp(head + 8, "WAVE", 4) == 0) {
    uint8_t chunk[8];
    left = 0;
    while (std::fread(chunk, 1, 8, f.get()) == 8) {
      const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 |
                            uint32_t(chunk[7]) << 24;
      if (std::memcmp(chunk, "data", 4) == 0) {
        left = size;
        break;
      }
      if (std::fseek(f.get(), long(size + (size & 1)), SEEK_CUR) != 0) return 0;
    }
  } else {
    std::rewind(f.get());
  }
  uint64_t h = 0xcbf29ce484222325ull ^ left;
  std::vector<uint64_t> buffer((4 << 20) / 8);
  while (left > 0) {
    const size_t want = size_t(std::min<uint64_t>(left, buffer.size() * 8));
    std::fill(buffer.begin(), buffer.begin() + (want + 7) / 8, 0);
    if (std::fread(buffer.data(), 1, want, f.get()) != want) return 0;
    for (size_t i = 0; i < (want + 7) / 8; ++i) h = (h ^ buffer[i]) * 0x100000001b3ull + (h >> 29);
    left -= want;
  }
  return h == 0 ? 1 : h;
}

}  // namespace velm_bench
