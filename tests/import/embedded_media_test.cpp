// Embedded essence of corpus files is extracted into playable files that hold
// the stored bytes, reused by a second import; multichannel clips of Pro
// Tools files are merged into interleaved WAV files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

#include "aaf/model_ids.h"
#include "import/importer.h"
#include "media/probe.h"
#include "test_support.h"
#include "wav_files.h"

namespace {

using velm::aafimport::Importer;

std::string CorpusFile(const std::string& name) {
  return velm::JoinPath(velm::JoinPath(testsupport::CorpusDir(), "aaf"), name);
}

// Every EssenceData stream of the file, whole.
std::vector<std::vector<uint8_t>> StoredEssence(const std::string& path) {
  velm::AafReader reader;
  std::string error;
  std::vector<std::vector<uint8_t>> out;
  if (!reader.Open(path, error)) return out;
  const auto content = reader.Ref(reader.header, velm::aaf::Header::Content);
  for (const auto& data : reader.Refs(content, velm::aaf::ContentStorage::EssenceData)) {
    const int stream = reader.StreamEntry(data, velm::aaf::EssenceData::Data);
    out.emplace_back();
    if (stream >= 0) reader.Cfb().ReadStream(stream, out.back());
  }
  return out;
}

int64_t ModificationTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

class EmbeddedMedia : public ::testing::TestWithParam<const char*> {};

TEST_P(EmbeddedMedia, ExtractedFilesHoldTheStoredAudioAndAreReused) {
  if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus not available";
  const std::string aaf = CorpusFile(GetParam());
  const std::vector<std::vector<uint8_t>> stored = StoredEssence(aaf);
  ASSERT_FALSE(stored.empty());

  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = testsupport::ScratchDir(std::string("embedded-") + GetParam());
  std::vector<std::string> firstPaths;
  {
    velm::ConvertReport report;
    Importer importer(aaf, convertOptions, velm::AafImportOptions(), report);
    std::string xml, error;
    ASSERT_TRUE(importer.Build(xml, error)) << error;
    EXPECT_EQ(report.extractedMediaFolder, convertOptions.mediaFolder);
    for (const auto& essence : importer.essences) {
      if (!essence->embedded) continue;
      ASSERT_FALSE(essence->path.empty());
      firstPaths.push_back(essence->path);
      EXPECT_NE(xml.find(essence->path), std::string::npos) << "clip refers to the file";
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(velm::ReadFileBytes(essence->path, bytes));
      // The file ends in exactly the stored bytes of one essence stream.
      const bool matches = std::any_of(stored.begin(), stored.end(), [&](const auto& s) {
        return !s.empty() && bytes.size() >= s.size() &&
               std::equal(s.begin(), s.end(), bytes.end() - static_cast<std::ptrdiff_t>(s.size()));
      });
      EXPECT_TRUE(matches) << essence->path;
      velm::MediaInfo info;
      EXPECT_TRUE(velm::ProbeAudioFile(essence->path, info)) << essence->path;
      EXPECT_GT(info.channels, 0);
      struct utimbuf old = {1000000000, 1000000000};
      ASSERT_EQ(utime(essence->path.c_str(), &old), 0);
    }
  }
  ASSERT_FALSE(firstPaths.empty());

  velm::ConvertReport report;
  Importer again(aaf, convertOptions, velm::AafImportOptions(), report);
  std::string xml, error;
  ASSERT_TRUE(again.Build(xml, error)) << error;
  std::vector<std::string> secondPaths;
  for (const auto& essence : again.essences) {
    if (essence->embedded) secondPaths.push_back(essence->path);
  }
  EXPECT_EQ(secondPaths, firstPaths);
  for (const std::string& path : secondPaths) {
    EXPECT_EQ(ModificationTime(path), 1000000000) << "rewritten: " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EmbeddedMedia,
                         ::testing::Values("PR_WAV_Internal.aaf", "PT_PCM_Internal.aaf"));

class MultichannelMerge : public ::testing::TestWithParam<const char*> {};

// The corpus lacks the media of these files: the test writes mono files of
// the referenced names next to a copy of the AAF file, where relinking finds
// them, each with its own sample pattern.
TEST_P(MultichannelMerge, MergedChannelsEqualTheirSources) {
  if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "corpus not available";
  const std::string dir = testsupport::ScratchDir(std::string("multichannel-") + GetParam());
  std::vector<uint8_t> aafBytes;
  ASSERT_TRUE(velm::ReadFileBytes(CorpusFile(GetParam()), aafBytes));
  const std::string aaf = velm::JoinPath(dir, GetParam());
  {
    velm::FilePtr f(velm::OpenFile(aaf, "wb"));
    ASSERT_EQ(std::fwrite(aafBytes.data(), 1, aafBytes.size(), f.get()), aafBytes.size());
  }
  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = velm::JoinPath(dir, "media");
  velm::AafImportOptions options;
  options.convertProToolsFades = false;
  {
    velm::ConvertReport report;
    Importer first(aaf, convertOptions, options, report);
    std::string xml, error;
    ASSERT_TRUE(first.Build(xml, error)) << error;
    int pattern = 1;
    for (const auto& essence : first.essences) {
      const double seconds = essence->length > 0 ? essence->length : 1.0;
      const size_t frames = static_cast<size_t>(seconds * 48000);
      std::vector<int16_t> samples(frames);
      for (size_t i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(pattern * 100 + i % 97);
      ASSERT_TRUE(testsupport::WriteWav16(velm::JoinPath(dir, velm::FileName(essence->path)), 1,
                                          48000, samples));
      ++pattern;
    }
  }
  velm::ConvertReport report;
  Importer importer(aaf, convertOptions, options, report);
  std::string xml, error;
  ASSERT_TRUE(importer.Build(xml, error)) << error;
  int merged = 0;
  for (const auto& track : importer.tracks) {
    for (const auto& clip : track.clips) {
      if (clip.sources.size() < 2) continue;
      const auto found = importer.mergedFiles.find(clip.sources);
      ASSERT_NE(found, importer.mergedFiles.end());
      ASSERT_FALSE(found->second.empty());
      EXPECT_NE(xml.find(found->second), std::string::npos);
      testsupport::WavData out;
      ASSERT_TRUE(testsupport::ReadWav(found->second, out));
      ASSERT_EQ(out.channels, static_cast<int>(clip.sources.size()));
      for (size_t c = 0; c < clip.sources.size(); ++c) {
        testsupport::WavData source;
        ASSERT_TRUE(testsupport::ReadWav(
            importer.essences[static_cast<size_t>(clip.sources[c].essence)]->path, source));
        const size_t frames = source.data.size() / 2;
        ASSERT_LE(frames, out.data.size() / 2 / out.channels);
        for (size_t f = 0; f < frames; ++f) {
          const size_t at = (f * out.channels + c) * 2;
          ASSERT_TRUE(out.data[at] == source.data[2 * f] && out.data[at + 1] == source.data[2 * f + 1])
              << "channel " << c << " frame " << f;
        }
      }
      ++merged;
    }
  }
  EXPECT_GT(merged, 0);
  for (const std::string& warning : report.warnings) {
    EXPECT_EQ(warning.find("could not be merged"), std::string::npos) << warning;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MultichannelMerge,
                         ::testing::Values("PT_Multichannel_stereo_multi_source.aaf",
                                           "PT_Multichannel_5.1_multi_source.aaf"));

}  // namespace
