// The AAF seeds of the import fuzz target are what today's writer makes of the
// RPP seeds: a seed from an older writer fuzzes files no peer would send, and
// the AAF reference implementation may refuse it. When the writer changes on
// purpose, write the seeds again:
//   VELM_UPDATE_FUZZ_SEEDS=1 build/tests/test_fuzz_replay --gtest_filter='FuzzSeeds.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../fuzz/targets/fuzz_support.h"
#include "aaf/aaf_reader.h"
#include "aaf/model_ids.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  return bytes;
}

// The platform the writer of a file names in its Identification.
std::string WriterPlatform(const std::string& path) {
  velm::AafReader reader;
  std::string error;
  if (!reader.Open(path, error)) return "unreadable: " + error;
  for (const auto& ident : reader.Refs(reader.header, velm::aaf::Header::IdentificationList))
    return reader.String(ident, velm::aaf::Identification::Platform);
  return "none";
}

TEST(FuzzSeeds, AafSeedsComeFromTodaysWriter) {
  const std::string fuzz = velm::JoinPath(VELM_SOURCE_DIR, "fuzz");
  const std::string committed = velm::JoinPath(fuzz, "corpus/aaf_import");
  const std::string fresh = velm_fuzz::ScratchFolder("fresh-aaf-seeds");
  std::string error;
  const std::vector<std::string> seeds =
      velm_fuzz::WriteAafSeeds(velm::JoinPath(fuzz, "seeds/rpp"), fresh, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(seeds.empty());

  const bool update = std::getenv("VELM_UPDATE_FUZZ_SEEDS") != nullptr;
  // The writer names the system it runs on: seeds written elsewhere differ
  // in that name (and the sizes around it) alone.
  const std::string here = WriterPlatform(velm::JoinPath(fresh, seeds[0]));
  const std::string there = WriterPlatform(velm::JoinPath(committed, seeds[0]));
  if (!update && here != there) {
    velm_fuzz::EmptyFolder(fresh);
    GTEST_SKIP() << "the committed seeds were written on " << there << ", this writer names "
                 << here << " in the Identification";
  }
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(committed, names, isFolder);
  for (const std::string& name : names) {
    const bool current = std::find(seeds.begin(), seeds.end(), name) != seeds.end();
    if (update && !current) velm::RemoveFile(velm::JoinPath(committed, name));
    EXPECT_TRUE(update || current) << name << " is made from no RPP seed";
  }
  for (const std::string& seed : seeds) {
    const std::vector<uint8_t> made = Bytes(velm::JoinPath(fresh, seed));
    ASSERT_FALSE(made.empty()) << seed;
    if (update) {
      ASSERT_TRUE(velm_fuzz::WriteBytes(velm::JoinPath(committed, seed), made.data(), made.size()));
      continue;
    }
    EXPECT_TRUE(Bytes(velm::JoinPath(committed, seed)) == made)
        << seed << " differs from what today's writer makes; if the change is meant, write the "
                   "seeds again (see the top of this file)";
  }
  velm_fuzz::EmptyFolder(fresh);
}

}  // namespace
