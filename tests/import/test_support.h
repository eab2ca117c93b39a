// Helpers shared by the import tests: corpus paths and scratch folders.
#pragma once

#include <string>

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

// A fresh, empty scratch folder for one test.
std::string ScratchDir(const std::string& name);

}  // namespace testsupport
