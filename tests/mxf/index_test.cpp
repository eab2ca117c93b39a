// Finding MXF files in folder trees by name and by file package UMID.
#include <gtest/gtest.h>

#include "mxf/mxf_fixtures.h"
#include "mxf/mxf_index.h"
#include "mxf/umid.h"
#include "support/temp_folder.h"

namespace {

using velm::JoinPath;

TEST(MxfIndex, FindsFilesByNameAndByPackageUid) {
  if (!mxftest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const testsupport::TempFolder scratch("velm-mxf-index-");
  const std::string root = scratch.path();
  const std::string deep = JoinPath(root, "Avid MediaFiles/MXF/1");
  ASSERT_TRUE(velm::CreateDirectories(deep));
  const std::string named = JoinPath(deep, "Kick.A01.mxf");
  const std::string renamed = JoinPath(deep, "renamed.mxf");
  ASSERT_TRUE(mxftest::OpAtom(named, "pcm_s16le", 0.1));
  ASSERT_TRUE(mxftest::OpAtom(renamed, "pcm_s16le", 0.1, 880));
  // An AAF MobID as stored (GUID fields little-endian); the MXF file carries
  // it with the fields in network order.
  velm::mxf::Umid stored{};
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(0x10 + i);
  const std::vector<velm::mxf::Umid> layouts = velm::mxf::UmidsForMobId(stored);
  ASSERT_GE(layouts.size(), 2u);
  EXPECT_EQ(layouts[1][16], stored[19]);
  EXPECT_EQ(layouts[1][24], stored[24]);
  ASSERT_TRUE(mxftest::SetFilePackageUid(renamed, layouts[1]));

  velm::mxf::MxfFolderIndex index;
  index.AddFolder(root);
  index.AddFolder(root);  // a folder given twice is listed once
  EXPECT_EQ(index.FileCount(), 2u);
  EXPECT_EQ(index.FindByName("kick.a01.MXF"), named);
  EXPECT_EQ(index.FindByName("missing.mxf"), "");
  EXPECT_EQ(index.HeadersRead(), 0u);  // names need no header
  EXPECT_EQ(index.FindByUmid(velm::mxf::UmidsForMobId(stored)), renamed);
  velm::mxf::Umid other = stored;
  other[31] ^= 1;
  EXPECT_EQ(index.FindByUmid(velm::mxf::UmidsForMobId(other)), "");
  EXPECT_EQ(index.HeadersRead(), 2u);  // each header once
}

}  // namespace
