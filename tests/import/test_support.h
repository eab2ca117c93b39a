// Helpers shared by the import tests: corpus paths and scratch folders.
#pragma once

#include <string>
#include <vector>

#include "util/files.h"
#include "util/paths.h"

namespace testsupport {

// The corpus folder, or empty when the corpus is not on this machine.
inline std::string CorpusDir() {
#ifdef VELM_CORPUS_DIR
  const std::string dir = VELM_CORPUS_DIR;
  if (velm::FileExists(velm::JoinPath(dir, "README.md"))) return dir;
#endif
  return std::string();
}

// The corpus folder the tests were built to read, for messages.
inline std::string CorpusDirName() {
#ifdef VELM_CORPUS_DIR
  return VELM_CORPUS_DIR;
#else
  return "(none)";
#endif
}

// Cases over corpus files are listed at build time (corpus_cases.h), so that
// ctest asks for cases the program has whatever the corpus holds when it
// runs. When the corpus was absent at build time, one placeholder case
// stands for the list and skips.
constexpr const char* kCorpusAbsentAtBuild = "corpus_absent_at_build";
inline std::vector<std::string> CorpusCases(const std::vector<std::string>& builtList) {
  if (builtList.empty()) return {kCorpusAbsentAtBuild};
  return builtList;
}

// A fresh, empty scratch folder for one test, with '/' separators.
std::string ScratchDir(const std::string& name);

}  // namespace testsupport
