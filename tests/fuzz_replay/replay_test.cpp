// Replays, deterministically, the seed corpus of every fuzz target and every
// input that ever crashed or hung one (fuzz/corpus/<target>,
// fuzz/regressions/<target>). A broken invariant fails the input's check and
// is named on standard error; other faults show as a crash or, in the
// sanitizer build, a sanitizer report naming the input printed before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../fuzz/targets/fuzz_support.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"rpp_export", velm_fuzz::FuzzRppExport},
    {"cfb_read", velm_fuzz::FuzzCfbRead},
    {"aaf_import", velm_fuzz::FuzzAafImport},
    {"project_xml", velm_fuzz::FuzzProjectXml},
    {"dawproject", velm_fuzz::FuzzDawproject},
    {"mxf_unwrap", velm_fuzz::FuzzMxfUnwrap},
};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names, files;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  for (size_t i = 0; i < names.size(); ++i)
    if (!isFolder[i] && names[i] != "README.md") files.push_back(velm::JoinPath(folder, names[i]));
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EverySeedAndRegressionInputRunsCleanly) {
  const Target& t = GetParam();
  const std::string fuzz = velm::JoinPath(VELM_SOURCE_DIR, "fuzz");
  std::vector<std::string> inputs = FilesIn(velm::JoinPath(fuzz, "corpus/" + std::string(t.name)));
  const auto regressions = FilesIn(velm::JoinPath(fuzz, "regressions/" + std::string(t.name)));
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  ASSERT_FALSE(inputs.empty()) << "no seed corpus for " << t.name;
  for (const std::string& path : inputs) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(velm::ReadFileBytes(path, bytes)) << path;
    std::fprintf(stderr, "replay %s\n", path.c_str());
    EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
