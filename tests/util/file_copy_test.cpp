// Ranges copied between files arrive intact at any offsets, inside the kernel,
// and a short source is not taken for a failed write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/file_copy.h"
#include "util/platform.h"

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "velm_file_copy_" + name + std::to_string(::getpid());
}

TEST(FileCopier, CopiesRangesAtAnyOffsetsAndSaysHowTheyWent) {
  const std::string src = TempPath("src"), dst = TempPath("dst");
  std::vector<uint8_t> data(3u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  {
    Fd out{::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    ASSERT_EQ(::write(out.fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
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
    ::unlink(dst.c_str());
    Fd in{::open(src.c_str(), O_RDONLY)};
    Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)};
    std::vector<uint8_t> head(c.targetOffset, 0xAB);
    ASSERT_EQ(::write(out.fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    velm::FileCopier copier;
    uint64_t told = 0;
    copier.progress = [&told](uint64_t copied) { told = copied; };
    EXPECT_EQ(copier.Append(in.fd, c.sourceOffset, c.length, out.fd), c.length);
    EXPECT_EQ(told, c.length);
    EXPECT_EQ(copier.copiedInKernel(), velm::platform::HasKernelCopy() ? c.length : 0)
        << c.sourceOffset;
    EXPECT_EQ(::lseek(out.fd, 0, SEEK_CUR), static_cast<off_t>(c.targetOffset + c.length));
    std::vector<uint8_t> got(c.length);
    Fd check{::open(dst.c_str(), O_RDONLY)};
    ASSERT_EQ(::pread(check.fd, got.data(), got.size(), static_cast<off_t>(c.targetOffset)),
              static_cast<ssize_t>(got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.sourceOffset))
        << c.sourceOffset << " -> " << c.targetOffset;
  }

  // A source shorter than asked: what there is, and not a write failure.
  {
    ::unlink(dst.c_str());
    Fd in{::open(src.c_str(), O_RDONLY)};
    Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)};
    velm::FileCopier copier;
    EXPECT_EQ(copier.Append(in.fd, data.size() - 1000, 5000, out.fd), 1000u);
    EXPECT_FALSE(copier.writeFailed());
  }
  ::unlink(src.c_str());
  ::unlink(dst.c_str());
}

}  // namespace
