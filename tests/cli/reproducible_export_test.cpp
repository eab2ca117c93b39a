// SOURCE_DATE_EPOCH makes an export depend on the project alone, so that a
// build pipeline (or a before/after comparison) gets the same bytes twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_velmora.h"
#include "support/temp_folder.h"
#include "util/files.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  return bytes;
}

TEST(ReproducibleExport, TheSameEpochGivesTheSameBytes) {
  if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
  if (!velm::FileExists(VELM_MAKE_MEDIA_PATH)) GTEST_SKIP() << "velm_make_example_media is not built";
  const testsupport::TempFolder scratch("velm_repro_");
  const std::string dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  const std::string media = dir + "/media";
  ASSERT_EQ(testsupport::RunProgram({VELM_MAKE_MEDIA_PATH, media}).status, 0);
  const std::string project = std::string(VELM_SOURCE_DIR) + "/examples/session/demo.rpp";
  auto exportWith = [&](const std::string& epoch, const std::string& name) {
    return Velmora({"export", project, "--embed", "--media-dir", dir, "-o", dir + "/" + name},
                   StandardError::kFolded, {{"SOURCE_DATE_EPOCH", epoch}});
  };
  ASSERT_EQ(exportWith("1700000000", "a.aaf").status, 0);
  ASSERT_EQ(exportWith("1700000000", "b.aaf").status, 0);
  ASSERT_EQ(exportWith("1700000001", "c.aaf").status, 0);
  EXPECT_EQ(Bytes(dir + "/a.aaf"), Bytes(dir + "/b.aaf"));
  EXPECT_NE(Bytes(dir + "/a.aaf"), Bytes(dir + "/c.aaf"));

  const CommandRun bad = exportWith("yesterday", "d.aaf");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("SOURCE_DATE_EPOCH must be a number of seconds"), std::string::npos);
  EXPECT_FALSE(velm::FileExists(dir + "/d.aaf"));
}

}  // namespace
