// Ranges copied between files arrive intact at any offsets, inside the kernel,
// and a short source is not taken for a failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "util/file_copy.h"
#include "util/files.h"
#include "util/platform.h"

namespace {

namespace platform = velm::platform;

struct Fd {
  int fd;
  ~Fd() { platform::Close(fd); }
};

TEST(FileCopier, CopiesRangesAtAnyOffsetsAndSaysHowTheyWent) {
  const testsupport::TempFolder scratch("velm_file_copy_");
  const std::string src = scratch / "src", dst = scratch / "dst";
  std::vector<uint8_t> data(3u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  {
    Fd out{platform::Open(src, platform::OpenFor::kCreateOrTruncate)};
    ASSERT_TRUE(velm::WriteAll(out.fd, data.data(), data.size()));
  }
  struct Case {
    uint64_t sourceOffset, targetOffset, length;
  };
  const Case cases[] = {
      {0, 0, 3u << 20},          // whole file
      {459, 44, 2u << 20},       // an MXF payload into a WAV file
      {4096 + 44, 44, 1u << 20}, // same place in the page
      {1, 0, 70000},
  };
  for (const Case& c : cases) {
    velm::RemoveFile(dst);
    Fd in{platform::Open(src, platform::OpenFor::kRead)};
    Fd out{platform::Open(dst, platform::OpenFor::kCreateNew)};
    std::vector<uint8_t> head(c.targetOffset, 0xAB);
    ASSERT_TRUE(velm::WriteAll(out.fd, head.data(), head.size()));
    velm::FileCopier copier;
    uint64_t told = 0;
    copier.progress = [&told](uint64_t copied) { told = copied; };
    EXPECT_EQ(copier.Append(in.fd, c.sourceOffset, c.length, out.fd), c.length);
    EXPECT_EQ(told, c.length);
    EXPECT_EQ(copier.copiedInKernel(), velm::platform::HasKernelCopy() ? c.length : 0)
        << c.sourceOffset;
    EXPECT_EQ(platform::Position(out.fd), static_cast<int64_t>(c.targetOffset + c.length));
    std::vector<uint8_t> got(c.length);
    Fd check{platform::Open(dst, platform::OpenFor::kRead)};
    ASSERT_EQ(platform::ReadAt(check.fd, got.data(), got.size(), c.targetOffset),
              static_cast<int64_t>(got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.sourceOffset))
        << c.sourceOffset << " -> " << c.targetOffset;
  }

  // A source shorter than asked: what there is, and not a write failure.
  {
    velm::RemoveFile(dst);
    Fd in{platform::Open(src, platform::OpenFor::kRead)};
    Fd out{platform::Open(dst, platform::OpenFor::kCreateNew)};
    velm::FileCopier copier;
    EXPECT_EQ(copier.Append(in.fd, data.size() - 1000, 5000, out.fd), 1000u);
    EXPECT_FALSE(copier.writeFailed());
  }
}

}  // namespace
