// Extraction of embedded essence written for each case: raw PCM behind a
// sound descriptor, collision-free names, missing and unsupported data.
#include <gtest/gtest.h>

#include "aaf_fixture.h"
#include "import/importer.h"
#include "import/riff_chunks.h"
#include "test_support.h"
#include "wav_files.h"

namespace {

using testsupport::AafFixture;
using velm::aafimport::Importer;

// A composition with one clip per embedded source; each source is described
// by a PCM descriptor and stored as the bytes of pcmPath (or has no stream).
struct EmbeddedEssence {
  std::string name;
  velm::AafClassId descriptorClass;
  bool withStream;
};

std::string BuildEmbedded(const std::string& dir, const std::vector<EmbeddedEssence>& essences,
                          const std::string& pcmPath, uint64_t pcmSize) {
  AafFixture f;
  const int comp = f.Composition(f.NewMobId(), "embedded");
  std::vector<int> clips;
  for (const EmbeddedEssence& shape : essences) {
    const velm::MobId sourceId = f.NewMobId();
    const int source = f.Mob(velm::aaf::SourceMob::kClass, sourceId, shape.name);
    const int descriptor = f.w.Create(shape.descriptorClass);
    f.w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, {48000, 1});
    f.w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, 100);
    if (shape.descriptorClass.auid == velm::aaf::PCMDescriptor::kClass.auid) {
      f.w.SetRational(descriptor, velm::aaf::SoundDescriptor::AudioSamplingRate, {48000, 1});
      f.w.SetInt(descriptor, velm::aaf::SoundDescriptor::Channels, 2);
      f.w.SetInt(descriptor, velm::aaf::SoundDescriptor::QuantizationBits, 24);
      f.w.SetInt(descriptor, velm::aaf::PCMDescriptor::BlockAlign, 6);
      f.w.SetInt(descriptor, velm::aaf::PCMDescriptor::AverageBPS, 288000);
    }
    f.w.SetRef(source, velm::aaf::SourceMob::EssenceDescription, descriptor);
    f.Slot(source, 1, {48000, 1}, f.SourceClip(100, velm::MobId{}, 0));
    const int data = f.w.Create(velm::aaf::EssenceData::kClass);
    f.w.SetMobId(data, velm::aaf::EssenceData::MobID, sourceId);
    if (shape.withStream) f.w.SetStream(data, velm::aaf::EssenceData::Data, pcmPath, 0, pcmSize);
    f.w.Insert(f.content, velm::aaf::ContentStorage::EssenceData, data);
    clips.push_back(f.SourceClip(25, sourceId, 1));
  }
  f.Slot(comp, 1, {25, 1}, f.Sequence(clips, 25 * static_cast<int64_t>(clips.size())));
  const std::string path = velm::JoinPath(dir, "embedded.aaf");
  std::string error;
  EXPECT_TRUE(f.Write(path, error)) << error;
  return path;
}

TEST(Extraction, RawPcmGetsAHeaderAndNamesDoNotCollide) {
  const std::string dir = testsupport::ScratchDir("extraction");
  std::vector<uint8_t> pcm(600);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
  const std::string pcmPath = velm::JoinPath(dir, "raw.pcm");
  {
    velm::FilePtr f(velm::OpenFile(pcmPath, "wb"));
    ASSERT_EQ(std::fwrite(pcm.data(), 1, pcm.size(), f.get()), pcm.size());
  }
  const std::string aaf = BuildEmbedded(dir,
                                        {{"Take 1", velm::aaf::PCMDescriptor::kClass, true},
                                         {"take 1", velm::aaf::PCMDescriptor::kClass, true},
                                         {"a/b:c", velm::aaf::PCMDescriptor::kClass, true},
                                         {". .", velm::aaf::PCMDescriptor::kClass, true},
                                         // Windows devices, as a name or a stem.
                                         {"CON", velm::aaf::PCMDescriptor::kClass, true},
                                         {"Nul.take", velm::aaf::PCMDescriptor::kClass, true},
                                         {"nodata", velm::aaf::PCMDescriptor::kClass, false},
                                         {"tape", velm::aaf::AIFCDescriptor::kClass, true},
                                         {"odd", velm::aaf::HTMLDescriptor::kClass, true}},
                                        pcmPath, pcm.size());
  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = velm::JoinPath(dir, "media");
  // A leftover of another size under the first name is not reused.
  ASSERT_TRUE(velm::CreateDirectories(convertOptions.mediaFolder));
  {
    velm::FilePtr f(velm::OpenFile(convertOptions.mediaFolder + "/a_b_c.wav", "wb"));
    std::fputs("stale", f.get());
  }
  velm::ConvertReport report;
  Importer importer(aaf, convertOptions, velm::AafImportOptions(), report);
  std::string xml, error;
  ASSERT_TRUE(importer.Build(xml, error)) << error;

  std::vector<std::string> names;
  for (const auto& e : importer.essences) names.push_back(velm::FileName(e->path));
  const std::vector<std::string> expected = {"Take 1.wav", "take 1_2.wav", "a_b_c_2.wav",
                                             "audio.wav", "CON_.wav", "Nul_.take.wav",
                                             "", "", ""};
  EXPECT_EQ(names, expected);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(velm::ReadFileBytes(importer.essences[0]->path, bytes));
  ASSERT_EQ(bytes.size(), 44 + pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bytes.begin() + 44));
  EXPECT_EQ(velm::aafimport::ReadLe16(&bytes[32]), 6);          // block align
  EXPECT_EQ(velm::aafimport::ReadLe32(&bytes[28]), 6u * 48000);  // byte rate
  EXPECT_EQ(importer.essences[0]->channels, 2);

  const auto has = [&](const std::string& text) {
    return std::find(report.warnings.begin(), report.warnings.end(), text) != report.warnings.end();
  };
  EXPECT_TRUE(has("Embedded audio data is missing"));
  EXPECT_TRUE(has("Embedded audio in an unsupported format was skipped"));
  // The AIFC source without a summary is skipped silently; its clip and those
  // of the other failed sources produce no Clip element.
  size_t clipElements = 0;
  for (size_t at = xml.find("<Clip "); at != std::string::npos; at = xml.find("<Clip ", at + 1)) {
    ++clipElements;
  }
  EXPECT_EQ(clipElements, 6u);
}

}  // namespace
