// MXF media in imports: located beside the AAF file by name or by the file
// package UMID, unwrapped to WAV.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <pugixml.hpp>

#include "aaf/model_ids.h"
#include "aaf_fixture.h"
#include "import/importer.h"
#include "import/riff_chunks.h"
#include "mxf/mxf_fixtures.h"
#include "mxf/umid.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "test_support.h"
#include "util/platform.h"
#include "wav_files.h"

namespace {

using testsupport::AafFixture;
using velm::JoinPath;
using velm::aafimport::Importer;

constexpr velm::AafRational k48k{48000, 1};

// Scratch folders named per process: other checkouts may run these tests at
// the same time on this machine.
std::string Scratch(const std::string& name) {
  return testsupport::ScratchDir(name + "-" + std::to_string(velm::platform::ProcessId()));
}

using testsupport::RemoveTree;

struct Imported {
  velm::ConvertOptions convertOptions;
  velm::AafImportOptions importOptions;
  velm::ConvertReport report;
  std::unique_ptr<Importer> importer;
  std::string xml, error;
  bool ok = false;

  bool HasWarningStartingWith(const std::string& text) const {
    for (const std::string& w : report.warnings) {
      if (w.compare(0, text.size(), text) == 0) return true;
    }
    return false;
  }
};

std::unique_ptr<Imported> ImportFile(const std::string& aaf, const std::string& mediaFolder,
                                     const std::vector<std::string>& searchFolders = {}) {
  auto out = std::make_unique<Imported>();
  out->convertOptions.mediaFolder = mediaFolder;
  out->importOptions.searchFolders = searchFolders;
  out->importer = std::make_unique<Importer>(aaf, out->convertOptions, out->importOptions,
                                             out->report);
  out->ok = out->importer->Build(out->xml, out->error);
  return out;
}

// Each track's clips as (file, channel) pairs, channel -1 for all.
std::vector<std::vector<std::pair<std::string, int>>> TrackClips(const std::string& xml) {
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  std::vector<std::vector<std::pair<std::string, int>>> tracks;
  for (pugi::xml_node lanes : doc.child("Project").child("Arrangement").child("Lanes").children("Lanes")) {
    std::vector<std::pair<std::string, int>> clips;
    for (pugi::xml_node clip : lanes.child("Clips").children("Clip")) {
      pugi::xml_node audio = clip.child("Audio");
      clips.emplace_back(audio.child("File").attribute("path").value(),
                         audio.attribute("xChannel").as_int(-1));
    }
    tracks.push_back(clips);
  }
  return tracks;
}

class MxfImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mxftest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
};

// A clip-wrapped file's PCM payload, read straight from its bytes.
std::vector<uint8_t> MxfPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = mxftest::Bytes(path);
  const size_t at = mxftest::Find(bytes, {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D,
                                          0x01, 0x03, 0x01, 0x16});
  if (at == std::string::npos || bytes[at + 16] != 0x88) return {};
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length = length << 8 | bytes[at + 17 + i];
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at + 25),
                              bytes.begin() + static_cast<long>(at + 25 + length));
}

bool MakeMxf(const std::string& path, int64_t frames, int frequency) {
  return mxftest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=" + std::to_string(frequency) + ":r=48000",
                         "-af", "atrim=end_sample=" + std::to_string(frames), "-c:a", "pcm_s16le",
                         "-f", "mxf_opatom", path});
}

// The essences of an import with their source mob's MobID.
std::vector<std::pair<velm::MobId, velm::aafimport::Essence*>> Essences(Importer& importer) {
  std::vector<std::pair<velm::MobId, velm::aafimport::Essence*>> out;
  for (const auto& entry : importer.essenceByMob) {
    if (entry.second < 0) continue;
    out.emplace_back(importer.reader.MobIdValue(entry.first, velm::aaf::Mob::MobID),
                     importer.essences[static_cast<size_t>(entry.second)].get());
  }
  return out;
}

TEST_F(MxfImport, ItemsOfAFixtureReferenceUnwrappedWavs) {
  AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
  velm::MobId named{}, renamed{}, missing{};
  const velm::MobId a = f.MasterWithFile("file:///D%3A/Avid%20MediaFiles/MXF/1/kickA01.mxf", 1, 4800, "kick", &named);
  const velm::MobId b = f.MasterWithFile("file:///D%3A/Avid%20MediaFiles/MXF/1/snareA01.mxf", 1, 9600, "snare", &renamed);
  const velm::MobId c = f.MasterWithFile("file:///D%3A/Avid%20MediaFiles/MXF/1/gone.mxf", 1, 100, "gone", &missing);
  const int comp = f.Composition(f.NewMobId(), "sequence", velm::aaf::UsageType::Usage_TopLevel);
  f.Slot(comp, 1, k48k, f.Sequence({f.SourceClip(4800, a, 1), f.SourceClip(9600, b, 1), f.SourceClip(100, c, 1)}, 14500));
  const std::string dir = Scratch("mxf-fixture");
  const std::string aaf = JoinPath(dir, "edit.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(aaf, error)) << error;
  // The hand-off: the AAF file and its Avid MediaFiles folder; one file was
  // re-indexed under another name.
  const std::string mxfDir = JoinPath(dir, "Avid MediaFiles/MXF/1");
  ASSERT_TRUE(velm::CreateDirectories(mxfDir));
  ASSERT_TRUE(MakeMxf(JoinPath(mxfDir, "KICKA01.mxf"), 4800, 300));
  ASSERT_TRUE(MakeMxf(JoinPath(mxfDir, "snareA01.12345.mxf"), 9600, 500));
  velm::mxf::Umid stored;
  std::copy(renamed.begin(), renamed.end(), stored.begin());
  ASSERT_TRUE(mxftest::SetFilePackageUid(JoinPath(mxfDir, "snareA01.12345.mxf"),
                                         velm::mxf::UmidsForMobId(stored)[1]));

  const std::string media = JoinPath(dir, "media");
  for (int run = 0; run < 2; ++run) {  // the second run reuses the files
    SCOPED_TRACE(run);
    auto imported = ImportFile(aaf, media);
    ASSERT_TRUE(imported->ok) << imported->error;
    EXPECT_EQ(imported->report.mxfUnwrapped, 2);
    // Not found: listed with the missing media by the conversion, and
    // referenced as it is.
    EXPECT_TRUE(imported->HasWarningStartingWith("MXF media is referenced as is"));
    EXPECT_NE(imported->xml.find("path=\"D:/Avid MediaFiles/MXF/1/gone.mxf\""), std::string::npos);
    const auto tracks = TrackClips(imported->xml);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].size(), 3u);
    EXPECT_EQ(tracks[0][0].first, JoinPath(media, "kick.wav"));
    EXPECT_EQ(tracks[0][1].first, JoinPath(media, "snare.wav"));
    EXPECT_EQ(mxftest::WavData(tracks[0][0].first), MxfPcm(JoinPath(mxfDir, "KICKA01.mxf")));
    EXPECT_EQ(mxftest::WavData(tracks[0][1].first), MxfPcm(JoinPath(mxfDir, "snareA01.12345.mxf")));
    EXPECT_EQ(velm::FileExists(JoinPath(media, "kick_2.wav")), false);
  }
  RemoveTree(dir);
}

// `velmora import --search-folder DIR` finds MXF media in folders below DIR
// that are no Avid MediaFiles folder: one file by its name, one renamed file
// by its file package UMID. Without the option neither is found.
TEST_F(MxfImport, SearchFolderFindsMediaByNameAndByIdentity) {
  if (!velm::FileExists(VELMORA_PATH)) GTEST_SKIP() << "velmora is not built";
  AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
  velm::MobId renamed{};
  const velm::MobId a = f.MasterWithFile("file:///E%3A/Project/Audio/kickA01.mxf", 1, 4800, "kick");
  const velm::MobId b = f.MasterWithFile("file:///E%3A/Project/Audio/snareA01.mxf", 1, 9600, "snare", &renamed);
  const int comp = f.Composition(f.NewMobId(), "sequence", velm::aaf::UsageType::Usage_TopLevel);
  f.Slot(comp, 1, k48k, f.Sequence({f.SourceClip(4800, a, 1), f.SourceClip(9600, b, 1)}, 14400));
  const std::string dir = Scratch("mxf-search");
  const std::string aaf = JoinPath(dir, "edit.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(aaf, error)) << error;
  // Away from the AAF file, whose own folder is searched anyway.
  const std::string search = Scratch("mxf-search-drive");
  const std::string deep = JoinPath(search, "Project/Audio Files");
  ASSERT_TRUE(velm::CreateDirectories(deep));
  ASSERT_TRUE(MakeMxf(JoinPath(deep, "kickA01.mxf"), 4800, 300));
  ASSERT_TRUE(MakeMxf(JoinPath(deep, "take 7.mxf"), 9600, 500));
  velm::mxf::Umid stored;
  std::copy(renamed.begin(), renamed.end(), stored.begin());
  ASSERT_TRUE(mxftest::SetFilePackageUid(JoinPath(deep, "take 7.mxf"),
                                         velm::mxf::UmidsForMobId(stored)[1]));

  const auto import = [&](const std::vector<std::string>& options, const std::string& media) {
    const std::string rpp = JoinPath(dir, "out.RPP");
    velm::RemoveFile(rpp);
    std::vector<std::string> command = {VELMORA_PATH, "import", aaf, "-o", rpp, "--media-folder", media};
    command.insert(command.end(), options.begin(), options.end());
    testsupport::RunOptions quiet;
    quiet.errors = testsupport::ErrorOutput::kDropped;
    EXPECT_EQ(testsupport::RunProgram(command, quiet).status, 0) << media;
    std::vector<uint8_t> bytes;
    velm::ReadFileBytes(rpp, bytes);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string found = JoinPath(dir, "found"), lost = JoinPath(dir, "lost");
  const std::string rpp = import({"--search-folder", search}, found);
  EXPECT_NE(rpp.find("FILE \"" + JoinPath(found, "kick.wav") + "\""), std::string::npos) << rpp;
  EXPECT_NE(rpp.find("FILE \"" + JoinPath(found, "snare.wav") + "\""), std::string::npos) << rpp;
  EXPECT_EQ(mxftest::WavData(JoinPath(found, "kick.wav")), MxfPcm(JoinPath(deep, "kickA01.mxf")));
  EXPECT_EQ(mxftest::WavData(JoinPath(found, "snare.wav")), MxfPcm(JoinPath(deep, "take 7.mxf")));
  const std::string without = import({}, lost);
  EXPECT_EQ(without.find(".wav\""), std::string::npos) << without;
  RemoveTree(dir);
  RemoveTree(search);
}

// A file source mob of one sound slot over all channels, described as
// channels at 48 kHz and located at url; returns its MobID.
velm::MobId FileSource(AafFixture& f, const std::string& url, int channels, int64_t frames,
                       const std::string& name) {
  const velm::MobId id = f.NewMobId();
  const int mob = f.Mob(velm::aaf::SourceMob::kClass, id, name);
  const int descriptor = f.w.Create(velm::aaf::WAVEDescriptor::kClass);
  f.w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, k48k);
  f.w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, frames);
  f.w.SetBytes(descriptor, velm::aaf::WAVEDescriptor::Summary,
               velm::aafimport::WavHeader(channels, 48000, 16, false, 0));
  const int locator = f.w.Create(velm::aaf::NetworkLocator::kClass);
  f.w.SetString(locator, velm::aaf::NetworkLocator::URLString, url);
  f.w.Append(descriptor, velm::aaf::EssenceDescriptor::Locator, locator);
  f.w.SetRef(mob, velm::aaf::SourceMob::EssenceDescription, descriptor);
  f.Slot(mob, 1, k48k, f.SourceClip(frames, velm::MobId{}, 0), nullptr, 1);
  return id;
}

// Gives the MXF file at path the identity of the AAF MobID, as Media Composer
// writes it.
bool Identify(const std::string& path, const velm::MobId& mobId) {
  velm::mxf::Umid stored;
  std::copy(mobId.begin(), mobId.end(), stored.begin());
  return mxftest::SetFilePackageUid(path, velm::mxf::UmidsForMobId(stored)[1]);
}

// Where Media Composer left the two files whose locators carry the same
// name: the files are told apart by their package UMID.
struct SameNameLayout {
  const char* what;
  const char* first;   // below Avid MediaFiles/MXF
  const char* second;
};
constexpr SameNameLayout kSameNameLayouts[] = {
    {"one name in two numbered folders", "1/Beverly.mxf", "2/Beverly.mxf"},
    {"the first file has the name", "1/Beverly.mxf", "1/BeverlyA02.mxf"},
    {"the second file has the name", "1/BeverlyA01.mxf", "1/Beverly.mxf"},
    {"neither file has the name", "1/BeverlyA01.mxf", "1/BeverlyA02.mxf"},
};

// Eight master slots share a stereo and a 6-channel source whose locators
// give one file name: tracks 1-2 play the stereo file's channels, tracks 3-8
// the 6-channel file's, each its own.
TEST_F(MxfImport, SharedSourcesOfOneNamePlayTheirOwnChannels) {
  constexpr int64_t kFrames = 19200;
  for (const SameNameLayout& layout : kSameNameLayouts) {
    SCOPED_TRACE(layout.what);
    AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
    const velm::MobId stereo = FileSource(f, "Beverly.mxf", 2, kFrames, "Beverly.wav");
    const velm::MobId six = FileSource(f, "Beverly.mxf", 6, kFrames, "Beverly.wav");
    const velm::MobId masterId = f.NewMobId();
    const int master = f.Mob(velm::aaf::MasterMob::kClass, masterId, "Beverly");
    const int comp = f.Composition(f.NewMobId(), "sequence", velm::aaf::UsageType::Usage_TopLevel);
    for (int track = 1; track <= 8; ++track) {
      f.Slot(master, track, k48k, f.SourceClip(kFrames, track <= 2 ? stereo : six, 1), nullptr,
             track);
      f.Slot(comp, track, k48k, f.SourceClip(kFrames, masterId, track), nullptr, track);
    }
    const std::string dir = Scratch("mxf-same-name");
    const std::string aaf = JoinPath(dir, "edit.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(aaf, error)) << error;
    const std::string mxf = JoinPath(dir, "Avid MediaFiles/MXF");
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(mxf, "1")));
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(mxf, "2")));
    for (const auto& [file, channels, id] :
         {std::make_tuple(layout.first, 2, stereo), std::make_tuple(layout.second, 6, six)}) {
      ASSERT_TRUE(mxftest::Op1a(JoinPath(mxf, file), "pcm_s16le", 0.4, channels));
      ASSERT_TRUE(Identify(JoinPath(mxf, file), id));
    }

    auto imported = ImportFile(aaf, JoinPath(dir, "media"));
    ASSERT_TRUE(imported->ok) << imported->error;
    EXPECT_EQ(imported->report.mxfUnwrapped, 2);
    const auto tracks = TrackClips(imported->xml);
    ASSERT_EQ(tracks.size(), 8u);
    for (int t = 0; t < 8; ++t) {
      SCOPED_TRACE("track " + std::to_string(t + 1));
      ASSERT_EQ(tracks[t].size(), 1u);
      testsupport::WavData wav;
      ASSERT_TRUE(testsupport::ReadWav(tracks[t][0].first, wav));
      EXPECT_EQ(wav.channels, t < 2 ? 2 : 6);
      EXPECT_EQ(tracks[t][0].second, t < 2 ? t : t - 2);
    }
    RemoveTree(dir);
  }
}

// Two mono files whose locators give one file name: each clip plays its own.
TEST_F(MxfImport, MonoFilesOfOneNameUnwrapTheirOwnAudio) {
  for (const SameNameLayout& layout : kSameNameLayouts) {
    SCOPED_TRACE(layout.what);
    AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
    const velm::MobId first = FileSource(f, "Beverly.mxf", 1, 4800, "Beverly.wav");
    const velm::MobId second = FileSource(f, "Beverly.mxf", 1, 9600, "Beverly.wav");
    const int comp = f.Composition(f.NewMobId(), "sequence", velm::aaf::UsageType::Usage_TopLevel);
    std::vector<int> clips;
    for (const auto& [id, frames] : {std::make_pair(first, 4800), std::make_pair(second, 9600)}) {
      const velm::MobId masterId = f.NewMobId();
      f.Slot(f.Mob(velm::aaf::MasterMob::kClass, masterId, "Beverly"), 1, k48k,
             f.SourceClip(frames, id, 1), nullptr, 1);
      clips.push_back(f.SourceClip(frames, masterId, 1));
    }
    f.Slot(comp, 1, k48k, f.Sequence(clips, 14400), nullptr, 1);
    const std::string dir = Scratch("mxf-same-name-mono");
    const std::string aaf = JoinPath(dir, "edit.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(aaf, error)) << error;
    const std::string mxf = JoinPath(dir, "Avid MediaFiles/MXF");
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(mxf, "1")));
    ASSERT_TRUE(velm::CreateDirectories(JoinPath(mxf, "2")));
    ASSERT_TRUE(MakeMxf(JoinPath(mxf, layout.first), 4800, 300));
    ASSERT_TRUE(MakeMxf(JoinPath(mxf, layout.second), 9600, 500));
    ASSERT_TRUE(Identify(JoinPath(mxf, layout.first), first));
    ASSERT_TRUE(Identify(JoinPath(mxf, layout.second), second));

    auto imported = ImportFile(aaf, JoinPath(dir, "media"));
    ASSERT_TRUE(imported->ok) << imported->error;
    EXPECT_EQ(imported->report.mxfUnwrapped, 2);
    const auto tracks = TrackClips(imported->xml);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].size(), 2u);
    EXPECT_EQ(mxftest::WavData(tracks[0][0].first), MxfPcm(JoinPath(mxf, layout.first)));
    EXPECT_EQ(mxftest::WavData(tracks[0][1].first), MxfPcm(JoinPath(mxf, layout.second)));
    RemoveTree(dir);
  }
}

// Media Composer files of the corpus with a folder of MXF files made to their
// locators and lengths: by name, then renamed and found by identity.
TEST_F(MxfImport, CorpusMediaComposerFilesUnwrapTheirMedia) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::string dir = Scratch("mxf-corpus");
  const std::string aafDir = JoinPath(corpus, "aaf");
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  ASSERT_TRUE(velm::ListDirectory(aafDir, names, isFolder));
  std::sort(names.begin(), names.end());

  // What each file references, learnt from an import without the media.
  struct Media {
    int64_t frames = 0;
    velm::MobId mobId{};
    std::string renamed;
  };
  std::map<std::string, Media> media;  // by file name
  std::vector<std::string> files;
  for (const std::string& name : names) {
    if (name.rfind("MC_", 0) != 0 || velm::LowerExtension(name) != "aaf") continue;
    auto probe = ImportFile(JoinPath(aafDir, name), JoinPath(dir, "probe"));
    ASSERT_TRUE(probe->ok) << name << ": " << probe->error;
    bool any = false;
    for (const auto& [mobId, essence] : Essences(*probe->importer)) {
      if (essence->mxfPath.empty() && velm::LowerExtension(essence->path) != "mxf") continue;
      Media& m = media[velm::FileName(essence->path)];
      m.frames = std::max<int64_t>(m.frames, std::llround(essence->length * 48000));
      m.mobId = mobId;
      any = true;
    }
    if (any) files.push_back(name);
  }
  ASSERT_GE(files.size(), 10u);

  const std::string byName = JoinPath(dir, "by-name"), byId = JoinPath(dir, "by-id");
  const std::string byNameMxf = JoinPath(byName, "Avid MediaFiles/MXF/1");
  ASSERT_TRUE(velm::CreateDirectories(byNameMxf));
  ASSERT_TRUE(velm::CreateDirectories(JoinPath(byId, "Avid MediaFiles/MXF/2")));
  int n = 0;
  for (auto& [fileName, m] : media) {
    const std::string path = JoinPath(byNameMxf, fileName);
    ASSERT_TRUE(MakeMxf(path, m.frames, 200 + 50 * n)) << fileName;
    m.renamed = JoinPath(byId, "Avid MediaFiles/MXF/2/media" + std::to_string(n++) + ".mxf");
    ASSERT_TRUE(mxftest::Store(m.renamed, mxftest::Bytes(path)));
    velm::mxf::Umid stored;
    std::copy(m.mobId.begin(), m.mobId.end(), stored.begin());
    ASSERT_TRUE(mxftest::SetFilePackageUid(m.renamed, velm::mxf::UmidsForMobId(stored)[1]));
  }

  for (const std::string& root : {byName, byId}) {
    for (const std::string& name : files) {
      SCOPED_TRACE(root + " " + name);
      const std::string aaf = JoinPath(root, name);
      ASSERT_TRUE(mxftest::Store(aaf, mxftest::Bytes(JoinPath(aafDir, name))));
      auto imported = ImportFile(aaf, JoinPath(root, velm::FileStem(name) + "-media"));
      ASSERT_TRUE(imported->ok) << imported->error;
      EXPECT_FALSE(imported->HasWarningStartingWith("MXF media"));
      int items = 0;
      for (const auto& track : TrackClips(imported->xml)) {
        for (const auto& clip : track) {
          ASSERT_EQ(velm::LowerExtension(clip.first), "wav");
          ++items;
        }
      }
      EXPECT_GT(items, 0);
      for (const auto& [mobId, essence] : Essences(*imported->importer)) {
        if (essence->mxfPath.empty()) continue;
        const std::string& source = essence->mxfPath;
        EXPECT_EQ(source.find("/MXF/2/") != std::string::npos, root == byId) << source;
        EXPECT_EQ(mxftest::WavData(essence->path), MxfPcm(source)) << essence->path;
        EXPECT_NEAR(essence->length * 48000, static_cast<double>(MxfPcm(source).size() / 2), 1);
      }
    }
  }
  RemoveTree(dir);
}

}  // namespace
