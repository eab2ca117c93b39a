// A scratch folder per test and small file helpers for the archive tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-archive-");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    scratch_.reset();
  }
  std::string Path(const std::string& name) const { return velm::JoinPath(root_, name); }
  void Write(const std::string& path, const std::string& bytes) const {
    velm::CreateDirectories(velm::DirName(path));
    velm::FilePtr f(velm::OpenFile(path, "wb"));
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
  }
  static std::string Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!velm::ReadFileBytes(path, bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }
  // Every file under folder, relative to root_, sorted; catches strays.
  std::vector<std::string> FilesUnderRoot() const {
    std::vector<std::string> out;
    Collect(root_, "", out);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static void Collect(const std::string& folder, const std::string& prefix,
                      std::vector<std::string>& out) {
    std::vector<std::string> names;
    std::vector<bool> isFolder;
    velm::ListDirectory(folder, names, isFolder);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string rel = prefix.empty() ? names[i] : prefix + "/" + names[i];
      if (isFolder[i]) Collect(velm::JoinPath(folder, names[i]), rel, out);
      else out.push_back(rel);
    }
  }

 protected:
  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string root_;
};
