// Picture tracks of a composition become video tracks above the audio: their
// clips keep source offsets and dissolves, a clip whose video file is missing
// stays as an offline item named after the clip, and a track of layers plays
// as it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "aaf_fixture.h"
#include "mxf/mxf_fixtures.h"
#include "mxf/umid.h"
#include "convert/convert.h"
#include "import/aaf_import.h"
#include "rpp/rpp.h"
#include "test_support.h"
#include "util/files.h"
#include "util/paths.h"
#include "wav_files.h"

namespace {

using testsupport::AafFixture;
namespace aaf = velm::aaf;

constexpr velm::AafRational k25{25, 1};

struct Lines : velm::RppSink {
  std::vector<std::string> lines;
  void Line(const std::string& line) override { lines.push_back(line); }
};

// Master mob -> file source mob with a picture descriptor (25 fps, 1000
// frames) located at url.
velm::MobId MasterWithVideo(AafFixture& f, const std::string& url, const std::string& name,
                            velm::MobId* sourceIdOut = nullptr) {
  const velm::MobId sourceId = f.NewMobId();
  if (sourceIdOut) *sourceIdOut = sourceId;
  const int source = f.Mob(aaf::SourceMob::kClass, sourceId, name);
  const int descriptor = f.w.Create(aaf::CDCIDescriptor::kClass);
  f.w.SetRational(descriptor, aaf::FileDescriptor::SampleRate, k25);
  f.w.SetInt(descriptor, aaf::FileDescriptor::Length, 1000);
  const int locator = f.w.Create(aaf::NetworkLocator::kClass);
  f.w.SetString(locator, aaf::NetworkLocator::URLString, url);
  f.w.Append(descriptor, aaf::EssenceDescriptor::Locator, locator);
  f.w.SetRef(source, aaf::SourceMob::EssenceDescription, descriptor);
  const velm::MobId masterId = f.NewMobId();
  const int master = f.Mob(aaf::MasterMob::kClass, masterId, name);
  f.Slot(source, 1, k25, f.SourceClip(1000, velm::MobId{}, 0, 0, aaf::kDataDefPicture));
  f.Slot(master, 1, k25, f.SourceClip(1000, sourceId, 1, 0, aaf::kDataDefPicture));
  return masterId;
}

struct PictureImport {
  std::string dir, xml, error;
  velm::ConvertReport report;
  Lines rpp;
  bool ok = false;
};

// A composition with a picture track (a found clip, a dissolve, a clip whose
// file is missing), an empty picture track and one sound track.
void ImportPicture(bool importVideo, PictureImport& out) {
  out.dir = testsupport::ScratchDir(std::string("picture-") + (importVideo ? "on" : "off"));
  const std::string shot = velm::JoinPath(out.dir, "shot.mov");
  {
    velm::FilePtr file(velm::OpenFile(shot, "wb"));
    ASSERT_TRUE(file);
    std::fputs("not really a movie", file.get());
  }
  const std::string wav = velm::JoinPath(out.dir, "dialog.wav");
  ASSERT_TRUE(testsupport::WriteWav16(wav, 1, 48000, std::vector<int16_t>(48000 * 4)));

  AafFixture f;
  const velm::MobId found = MasterWithVideo(f, "file:///elsewhere/shot.mov", "Shot 1");
  const velm::MobId missing = MasterWithVideo(f, "file:///elsewhere/gone.mxf", "Shot 2");
  const velm::MobId sound = f.MasterWithFile("file:///elsewhere/dialog.wav", 1, 48000 * 4, "dialog");
  const int comp = f.Composition(f.NewMobId(), "cut");
  f.Slot(comp, 1, k25,
         f.Sequence({f.SourceClip(50, found, 1, 10, aaf::kDataDefPicture), f.Transition(10),
                     f.SourceClip(40, missing, 1, 100, aaf::kDataDefPicture)},
                    80, aaf::kDataDefPicture),
         "V1", 1);
  f.Slot(comp, 2, k25, f.Sequence({f.Filler(80, aaf::kDataDefPicture)}, 80, aaf::kDataDefPicture),
         "V2", 2);
  f.Slot(comp, 3, k25, f.SourceClip(80, sound, 1), "A1", 1);
  // Twice the speed: 80 frames of the shot play in 40.
  const int speed = f.OperationGroup(aaf::kOpMotionControl,
                                     {f.SourceClip(80, found, 1, 0, aaf::kDataDefPicture)}, 40);
  const int ratio = f.w.Create(aaf::ConstantValue::kClass);
  f.w.SetAuid(ratio, aaf::Parameter::Definition, aaf::kParamSpeedRatio);
  f.w.SetIndirectRational(ratio, aaf::ConstantValue::Value, velm::AafRational{2, 1});
  f.w.Insert(speed, aaf::OperationGroup::Parameters, ratio);
  f.Slot(comp, 4, k25, f.Sequence({speed}, 40, aaf::kDataDefPicture), "V3", 3);
  const std::string path = velm::JoinPath(out.dir, "cut.aaf");
  ASSERT_TRUE(f.Write(path, out.error)) << out.error;

  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = velm::JoinPath(out.dir, "media");
  velm::AafImportOptions options;
  options.importVideo = importVideo;
  out.ok = velm::ConvertAaf(path, out.rpp, convertOptions, out.report, out.error, options, &out.xml);
}

TEST(PictureTrack, BecomesAVideoTrackAboveTheAudio) {
  PictureImport r;
  ImportPicture(true, r);
  ASSERT_TRUE(r.ok) << r.error;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.xml.c_str()));
  const pugi::xml_node structure = doc.child("Project").child("Structure");
  std::vector<std::string> order;
  for (pugi::xml_node t : structure.children("Track"))
    order.push_back(std::string(t.attribute("contentType").value()) + ":" + t.attribute("name").value());
  // The empty picture track gives no track.
  EXPECT_EQ(order, (std::vector<std::string>{"video:V1", "video:V3", "audio:A1"}));

  const pugi::xml_node clips = doc.child("Project").child("Arrangement").child("Lanes")
                                   .find_child_by_attribute("Lanes", "track", "vt1").child("Clips");
  struct Want {
    double time, duration, playStart, fadeIn, fadeOut;
    const char* name;
    const char* file;
  };
  // The dissolve of 10 frames overlaps both clips; the second starts 10
  // frames before the first ends.
  const Want wants[] = {{0.0, 2.0, 0.4, 0.0, 0.4, "Shot 1", "shot.mov"},
                        {1.6, 1.6, 4.0, 0.4, 0.0, "Shot 2", "gone.mxf"}};
  size_t i = 0;
  for (pugi::xml_node clip : clips.children("Clip")) {
    ASSERT_LT(i, 2u);
    const Want& w = wants[i++];
    SCOPED_TRACE(w.name);
    EXPECT_NEAR(clip.attribute("time").as_double(), w.time, 1e-9);
    EXPECT_NEAR(clip.attribute("duration").as_double(), w.duration, 1e-9);
    EXPECT_NEAR(clip.attribute("playStart").as_double(), w.playStart, 1e-9);
    EXPECT_NEAR(clip.attribute("fadeInTime").as_double(), w.fadeIn, 1e-9);
    EXPECT_NEAR(clip.attribute("fadeOutTime").as_double(), w.fadeOut, 1e-9);
    EXPECT_STREQ(clip.attribute("name").value(), w.name);
    const pugi::xml_node video = clip.child("Video");
    ASSERT_TRUE(video);
    EXPECT_EQ(velm::FileName(video.child("File").attribute("path").value()), w.file);
    // DAWproject requires these on every Video element.
    EXPECT_TRUE(video.attribute("channels") && video.attribute("sampleRate") &&
                video.attribute("duration"));
  }
  EXPECT_EQ(i, 2u);
  const pugi::xml_node fast = doc.child("Project").child("Arrangement").child("Lanes")
                                  .find_child_by_attribute("Lanes", "track", "vt2").child("Clips").child("Clip");
  EXPECT_NEAR(fast.attribute("duration").as_double(), 1.6, 1e-9);
  EXPECT_TRUE(fast.child("Warps").child("Video"));
  // The found file is the one next to the AAF file, not the stale locator.
  EXPECT_EQ(clips.first_child().child("Video").child("File").attribute("path").value(),
            velm::NativeSeparators(velm::JoinPath(r.dir, "shot.mov")));

  // In REAPER: the video track first, with video items; the missing one
  // stays as an item named after the clip.
  std::vector<std::string> trackNames, sources;
  for (const std::string& line : r.rpp.lines) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    if (line.compare(at, 5, "NAME ") == 0) trackNames.push_back(line.substr(at + 5));
    if (line.compare(at, 8, "<SOURCE ") == 0) sources.push_back(line.substr(at + 8));
  }
  ASSERT_GE(trackNames.size(), 2u);
  EXPECT_NE(trackNames.front().find("V1"), std::string::npos) << trackNames.front();
  EXPECT_EQ(sources, (std::vector<std::string>{"VIDEO", "VIDEO", "VIDEO", "WAVE"}));
  // The speed change plays as a rate on the item.
  EXPECT_NE(std::find(r.rpp.lines.begin(), r.rpp.lines.end(), "PLAYRATE 2 0 0 -1 0 0.0025"),
            r.rpp.lines.end());
  EXPECT_NE(std::find_if(trackNames.begin(), trackNames.end(),
                         [](const std::string& n) { return n.find("Shot 2") != std::string::npos; }),
            trackNames.end());

  const std::string summary = velm::FormatImportSummary("Imported", "cut.aaf", r.report);
  size_t mentions = 0;
  for (size_t p = summary.find("gone.mxf"); p != std::string::npos; p = summary.find("gone.mxf", p + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u) << summary;
  EXPECT_EQ(summary.find("unwrapped"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("Video tracks were not imported"), std::string::npos) << summary;
}

TEST(PictureTrack, NoVideoLeavesItOutAndSaysSo) {
  PictureImport r;
  ImportPicture(false, r);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.xml.find("contentType=\"video\""), std::string::npos);
  EXPECT_EQ(r.xml.find("<Video"), std::string::npos);
  const std::string summary = velm::FormatImportSummary("Imported", "cut.aaf", r.report);
  EXPECT_NE(summary.find("Video tracks were not imported"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("gone.mxf"), std::string::npos) << summary;
}

// Media Composer writes a video track with layers as a nested scope: the top
// layer passes the picture below through scope references, also from inside
// an effect (which it counts as a scope of its own), and a title on the
// bottom layer refers to nothing below it.
TEST(PictureTrack, LayersPlayAsTheTopLayerShowsThem) {
  const struct {
    const char* what;
    int effectScope;  // RelativeScope of the reference inside the effect
    int64_t lastScope, lastSlot;  // of the top layer's last reference
    std::vector<std::vector<double>> clips;  // time, duration, playStart
    bool warned;
  } cases[] = {
      {"as Media Composer counts", 1, 0, 1,
       {{0, 1.2, 0.4}, {1.2, 0.8, 1.6}, {2, 0.8, 0}, {2.8, 0.8, 0.8}}, false},
      {"counting nested scopes only", 0, 0, 1,
       {{0, 1.2, 0.4}, {1.2, 0.8, 1.6}, {2, 0.8, 0}, {2.8, 0.8, 0.8}}, false},
      {"a reference to no scope", 1, 3, 1, {{0, 1.2, 0.4}, {1.2, 0.8, 1.6}, {2, 0.8, 0}}, true},
      {"a reference to its own slot", 1, 0, 0, {{0, 1.2, 0.4}, {1.2, 0.8, 1.6}, {2, 0.8, 0}}, true},
      {"a reference far below the bottom", 1, 0, 0xFFFFFFFF,
       {{0, 1.2, 0.4}, {1.2, 0.8, 1.6}, {2, 0.8, 0}}, false},
  };
  const velm::Auid kTitle = velm::AuidFromString("0c864774-e428-3b2d-8115-1c736806191a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
    const velm::MobId a = MasterWithVideo(f, "file:///elsewhere/a.mxf", "Shot A");
    const velm::MobId b = MasterWithVideo(f, "file:///elsewhere/b.mxf", "Shot B");
    const auto reference = [&](int64_t length, int64_t scope, int64_t slot = 1) {
      const int ref = f.w.Create(aaf::ScopeReference::kClass);
      f.w.SetWeakRef(ref, aaf::Component::DataDefinition, aaf::kDataDefPicture);
      f.w.SetInt(ref, aaf::Component::Length, length);
      f.w.SetInt(ref, aaf::ScopeReference::RelativeScope, scope);
      f.w.SetInt(ref, aaf::ScopeReference::RelativeSlot, slot);
      return ref;
    };
    const auto title = [&](int64_t length, int scope) {
      return f.OperationGroup(
          kTitle, {f.Sequence({reference(length, scope)}, length, aaf::kDataDefPicture)}, length);
    };
    // 25 fps: A from frame 10 for 50 frames, B for 40, a title over black.
    const int bottom = f.Sequence({f.SourceClip(50, a, 1, 10, aaf::kDataDefPicture),
                                   f.SourceClip(40, b, 1, 0, aaf::kDataDefPicture), title(10, 1)},
                                  100, aaf::kDataDefPicture);
    // The top layer: the bottom as it is, a title over it, the bottom again.
    const int top = f.Sequence(
        {reference(30, 0), title(40, c.effectScope), reference(30, c.lastScope, c.lastSlot)}, 100,
        aaf::kDataDefPicture);
    const int scope = f.w.Create(aaf::NestedScope::kClass);
    f.w.SetWeakRef(scope, aaf::Component::DataDefinition, aaf::kDataDefPicture);
    f.w.SetInt(scope, aaf::Component::Length, 100);
    f.w.Append(scope, aaf::NestedScope::Slots, bottom);
    f.w.Append(scope, aaf::NestedScope::Slots, top);
    const int comp = f.Composition(f.NewMobId(), "cut", aaf::UsageType::Usage_TopLevel);
    f.Slot(comp, 1, k25, scope, "V1", 1);
    const std::string dir = testsupport::ScratchDir("picture-layers");
    const std::string path = velm::JoinPath(dir, "layers.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(path, error)) << error;
    velm::ConvertOptions options;
    options.mediaFolder = velm::JoinPath(dir, "media");
    velm::ConvertReport report;
    std::string xml;
    ASSERT_TRUE(velm::AafToProjectXml(path, options, velm::AafImportOptions(), xml, report, error))
        << error;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::vector<std::vector<double>> clips;
    for (pugi::xml_node clip : doc.child("Project").child("Arrangement").child("Lanes")
                                   .find_child_by_attribute("Lanes", "track", "vt1")
                                   .child("Clips").children("Clip")) {
      clips.push_back({clip.attribute("time").as_double(), clip.attribute("duration").as_double(),
                       clip.attribute("playStart").as_double()});
    }
    ASSERT_EQ(clips.size(), c.clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(clips[i][k], c.clips[i][k], 1e-9) << i << " " << k;
    }
    bool warned = false;
    for (const std::string& w : report.warnings)
      warned |= w == "Some scope references name no slot of their nested scope and were skipped";
    EXPECT_EQ(warned, c.warned);
  }
}

// A composition played from inside a layer has scopes of its own: a scope
// reference in it names none of the layers around the clip that plays it.
TEST(PictureTrack, ScopesEndAtTheComposition) {
  AafFixture f;
  const velm::MobId a = MasterWithVideo(f, "file:///elsewhere/a.mxf", "Shot A");
  const velm::MobId innerId = f.NewMobId();
  const int ref = f.w.Create(aaf::ScopeReference::kClass);
  f.w.SetWeakRef(ref, aaf::Component::DataDefinition, aaf::kDataDefPicture);
  f.w.SetInt(ref, aaf::Component::Length, 50);
  f.w.SetInt(ref, aaf::ScopeReference::RelativeScope, 0);
  f.w.SetInt(ref, aaf::ScopeReference::RelativeSlot, 1);
  f.Slot(f.Composition(innerId, "inner"), 1, k25, f.Sequence({ref}, 50, aaf::kDataDefPicture));
  const int scope = f.w.Create(aaf::NestedScope::kClass);
  f.w.SetWeakRef(scope, aaf::Component::DataDefinition, aaf::kDataDefPicture);
  f.w.SetInt(scope, aaf::Component::Length, 50);
  f.w.Append(scope, aaf::NestedScope::Slots, f.SourceClip(50, a, 1, 0, aaf::kDataDefPicture));
  f.w.Append(scope, aaf::NestedScope::Slots, f.SourceClip(50, innerId, 1, 0, aaf::kDataDefPicture));
  f.Slot(f.Composition(f.NewMobId(), "cut", aaf::UsageType::Usage_TopLevel), 1, k25, scope, "V1");
  const std::string path = velm::JoinPath(testsupport::ScratchDir("picture-scope-end"), "cut.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(path, error)) << error;
  velm::ConvertReport report;
  std::string xml;
  ASSERT_TRUE(velm::AafToProjectXml(path, velm::ConvertOptions(), velm::AafImportOptions(), xml,
                                    report, error))
      << error;
  EXPECT_EQ(xml.find("<Video"), std::string::npos) << xml;
  EXPECT_EQ(report.warnings, std::vector<std::string>{
                                 "Some scope references name no slot of their nested scope and were skipped"});
}

// Video is found by the same rules as audio: a folder the user names is
// searched, with its sub-folders, for both; the summary lists the folders
// that were searched when something is still missing.
TEST(PictureTrack, SearchFoldersHoldVideoAndAudio) {
  const std::string root = testsupport::ScratchDir("picture-search");
  const std::string media = velm::JoinPath(velm::JoinPath(root, "drive"), "reel 1");
  ASSERT_TRUE(velm::CreateDirectories(media));
  {
    velm::FilePtr file(velm::OpenFile(velm::JoinPath(media, "shot.mov"), "wb"));
    ASSERT_TRUE(file);
    std::fputs("not really a movie", file.get());
  }
  ASSERT_TRUE(testsupport::WriteWav16(velm::JoinPath(media, "dialog.wav"), 1, 48000,
                                      std::vector<int16_t>(48000)));
  AafFixture f;
  const velm::MobId shot = MasterWithVideo(f, "file:///elsewhere/shot.mov", "Shot 1");
  const velm::MobId sound = f.MasterWithFile("file:///elsewhere/dialog.wav", 1, 48000, "dialog");
  const int comp = f.Composition(f.NewMobId(), "cut");
  f.Slot(comp, 1, k25, f.SourceClip(25, shot, 1, 0, aaf::kDataDefPicture), "V1", 1);
  f.Slot(comp, 2, k25, f.SourceClip(25, sound, 1), "A1", 1);
  const std::string aafDir = velm::JoinPath(root, "project");
  ASSERT_TRUE(velm::CreateDirectories(aafDir));
  const std::string path = velm::JoinPath(aafDir, "cut.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(path, error)) << error;
  for (bool search : {true, false}) {
    SCOPED_TRACE(search ? "with the search folder" : "without");
    velm::ConvertOptions convertOptions;
    convertOptions.mediaFolder = velm::JoinPath(root, "media");
    velm::AafImportOptions options;
    if (search) options.searchFolders.push_back(velm::JoinPath(root, "drive"));
    velm::ConvertReport report;
    Lines rpp;
    ASSERT_TRUE(velm::ConvertAaf(path, rpp, convertOptions, report, error, options)) << error;
    std::vector<std::string> files;
    for (const std::string& line : rpp.lines) {
      const size_t at = line.find("FILE \"");
      if (at != std::string::npos) files.push_back(line.substr(at + 6, line.size() - at - 7));
    }
    if (search) {
      EXPECT_EQ(files, (std::vector<std::string>{velm::JoinPath(media, "shot.mov"),
                                                 velm::JoinPath(media, "dialog.wav")}));
      EXPECT_TRUE(report.missingMedia.empty());
    } else {
      EXPECT_EQ(report.missingMedia.size(), 2u);
      EXPECT_EQ(report.searchedFolders,
                std::vector<std::string>{aafDir + " (and 4 levels of sub-folders)"});
    }
  }
}

// Media Composer's picture media: MXF files in the Avid MediaFiles folder
// beside the AAF file, found by name or by the file package UMID, and played
// as they are (REAPER plays MXF video), not unwrapped.
TEST(PictureTrack, MxfVideoIsFoundInAvidMediaFilesByNameOrIdentity) {
  if (!mxftest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
  velm::MobId renamedId{};
  const velm::MobId named =
      MasterWithVideo(f, "file:///Volumes/Edit/Avid%20MediaFiles/MXF/1/shotV01.A1B2.mxf", "Shot 1");
  const velm::MobId renamed = MasterWithVideo(
      f, "file:///Volumes/Edit/Avid%20MediaFiles/MXF/1/shotV02.C3D4.mxf", "Shot 2", &renamedId);
  const int comp = f.Composition(f.NewMobId(), "cut");
  f.Slot(comp, 1, k25,
         f.Sequence({f.SourceClip(25, named, 1, 0, aaf::kDataDefPicture),
                     f.SourceClip(25, renamed, 1, 0, aaf::kDataDefPicture)},
                    50, aaf::kDataDefPicture),
         "V1", 1);
  const std::string dir = testsupport::ScratchDir("picture-mxf");
  const std::string path = velm::JoinPath(dir, "cut.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(path, error)) << error;
  const std::string mxfDir = velm::JoinPath(dir, "Avid MediaFiles/MXF/1");
  ASSERT_TRUE(velm::CreateDirectories(mxfDir));
  const auto makeVideo = [](const std::string& file) {
    return mxftest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=25", "-t", "1", "-c:v",
                            "mpeg2video", "-f", "mxf", file});
  };
  const std::string byName = velm::JoinPath(mxfDir, "shotV01.A1B2.mxf");
  const std::string byUmid = velm::JoinPath(mxfDir, "reindexed.mxf");
  ASSERT_TRUE(makeVideo(byName));
  ASSERT_TRUE(makeVideo(byUmid));
  velm::mxf::Umid stored;
  std::copy(renamedId.begin(), renamedId.end(), stored.begin());
  ASSERT_TRUE(mxftest::SetFilePackageUid(byUmid, velm::mxf::UmidsForMobId(stored)[1]));

  velm::ConvertOptions options;
  options.mediaFolder = velm::JoinPath(dir, "media");
  velm::ConvertReport report;
  Lines rpp;
  ASSERT_TRUE(velm::ConvertAaf(path, rpp, options, report, error)) << error;
  std::vector<std::string> files;
  for (const std::string& line : rpp.lines) {
    if (line.rfind("FILE \"", 0) == 0) files.push_back(line.substr(6, line.size() - 7));
  }
  EXPECT_EQ(files, (std::vector<std::string>{byName, byUmid}));
  EXPECT_EQ(report.mxfUnwrapped, 0);
  EXPECT_TRUE(report.missingMedia.empty());
  EXPECT_EQ(report.videoItemCount, 2);
}

// Editing applications write an empty picture track into every sequence:
// importing video must leave those projects exactly as they were.
TEST(PictureTrack, CorpusFilesWithEmptyPictureTracksAreUnchanged) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available";
  for (const char* name : {"MC_Markers.aaf", "MC_Fades.aaf", "PR_Fades.aaf", "DR_Markers.aaf"}) {
    SCOPED_TRACE(name);
    const std::string path = velm::JoinPath(velm::JoinPath(corpus, "aaf"), name);
    std::string xml[2];
    for (int video = 0; video < 2; ++video) {
      velm::ConvertOptions options;
      options.mediaFolder = testsupport::ScratchDir(std::string("picture-corpus-") + name);
      velm::AafImportOptions importOptions;
      importOptions.importVideo = video == 1;
      velm::ConvertReport report;
      std::string error;
      ASSERT_TRUE(velm::AafToProjectXml(path, options, importOptions, xml[video], report, error))
          << error;
    }
    EXPECT_EQ(xml[0], xml[1]);
  }
}

}  // namespace
