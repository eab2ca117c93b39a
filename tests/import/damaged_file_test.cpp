// Damaged and foreign files give an error or warnings, never a crash.
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "import/aaf_import.h"
#include "test_support.h"

namespace {

bool ImportFile(const std::string& path, const std::string& mediaFolder, std::string& error) {
  velm::ConvertOptions options;
  options.mediaFolder = mediaFolder;
  velm::ConvertReport report;
  std::string xml;
  return velm::AafToProjectXml(path, options, velm::AafImportOptions(), xml, report, error);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

TEST(DamagedFiles, ForeignFilesFailWithTheReadersMessage) {
  const std::string dir = testsupport::ScratchDir("foreign");
  ASSERT_TRUE(WriteBytes(dir + "/text.aaf", std::vector<uint8_t>(600, 'a')));
  std::string error;
  EXPECT_FALSE(ImportFile(dir + "/text.aaf", dir, error));
  EXPECT_EQ(error, "not a compound file (AAF files are Microsoft structured storage)");
  EXPECT_FALSE(ImportFile(dir + "/missing.aaf", dir, error));
  EXPECT_EQ(error, "cannot open " + dir + "/missing.aaf");
}

// Truncations and byte flips of real files, in fixed pseudo-random places.
TEST(DamagedFiles, CorruptedCorpusFilesNeverCrash) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available";
  const std::string dir = testsupport::ScratchDir("damaged");
  uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const char* name : {"PT_Fades.aaf", "MC_Markers.aaf", "PR_WAV_Internal.aaf",
                           "DR_Multichannel_5.1_single_source.aaf"}) {
    std::vector<uint8_t> original;
    ASSERT_TRUE(velm::ReadFileBytes(velm::JoinPath(velm::JoinPath(corpus, "aaf"), name), original));
    std::vector<std::vector<uint8_t>> variants;
    for (size_t cut : {size_t{511}, size_t{4096}, original.size() / 3, original.size() - 100}) {
      variants.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (int v = 0; v < 12; ++v) {
      std::vector<uint8_t> bytes = original;
      const int flips = v < 6 ? 8 : 200;
      for (int i = 0; i < flips; ++i) bytes[512 + next() % (bytes.size() - 512)] = static_cast<uint8_t>(next());
      variants.push_back(std::move(bytes));
    }
    for (size_t v = 0; v < variants.size(); ++v) {
      const std::string path = dir + "/variant.aaf";
      ASSERT_TRUE(WriteBytes(path, variants[v]));
      std::string error;
      if (!ImportFile(path, dir + "/media", error)) {
        EXPECT_FALSE(error.empty()) << name << " variant " << v;
      }
    }
  }
}

}  // namespace
