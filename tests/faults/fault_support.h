// Helpers of the fault-injection tests: scratch folders, small WAV files and
// running a step in a forked child under a file-size limit (POSIX only: see
// support/child_process.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace faults {

// A fresh, empty folder for one test, removed with everything in it.
struct ScratchDir {
  std::string path;
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  std::string File(const std::string& name) const;
};

std::vector<uint8_t> WavBytes(uint32_t frames);  // 16-bit mono 48 kHz
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadAll(const std::string& path);

// Runs step in a forked child whose file-size limit is limitBytes (SIGXFSZ
// ignored, so writes past it fail with EFBIG) and returns the text step
// returned, or "child failed" when the child did not finish.
std::string RunWithFileSizeLimit(uint64_t limitBytes, const std::function<std::string()>& step);

// Runs step in a forked child that, when the tests run as root, first becomes
// the unprivileged user "nobody" so that folder permissions hold. Returns
// testsupport::kNoOrdinaryUser when the child cannot give up root.
std::string RunAsOrdinaryUser(const std::function<std::string()>& step);

// Cuts a file to its first size bytes.
bool Truncate(const std::string& path, size_t size);

}  // namespace faults
