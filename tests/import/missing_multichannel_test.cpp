// A multichannel clip whose mono files are missing becomes a folder with one
// child track per channel, each feeding its channel of the folder, so that
// relinking the files restores the layout.
#include <gtest/gtest.h>

#include <cstdio>

#include <pugixml.hpp>

#include "convert/convert.h"
#include "import/aaf_import.h"
#include "import/riff_chunks.h"
#include "rpp/rpp.h"
#include "aaf_fixture.h"
#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "support/file_url.h"
#include "support/temp_folder.h"
#include "test_support.h"
#include "util/platform.h"

namespace {

struct Lines : velm::RppSink {
  std::vector<std::string> lines;
  void Line(const std::string& line) override { lines.push_back(line); }
};

TEST(MissingMultichannelMedia, FiveOneBecomesAFolderOfSixRoutedChannels) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available";
  // Named per process: other checkouts may run this test at the same time.
  const std::string dir = testsupport::ScratchDir("missing-multichannel-" + std::to_string(velm::platform::ProcessId()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(velm::ReadFileBytes(
      velm::JoinPath(corpus, "aaf/PT_Multichannel_5.1_multi_source.aaf"), bytes));
  const std::string aaf = velm::JoinPath(dir, "session.aaf");  // away from its media
  {
    velm::FilePtr f(velm::OpenFile(aaf, "wb"));
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
  }
  velm::ConvertOptions options;
  options.mediaFolder = velm::JoinPath(dir, "media");
  velm::ConvertReport report;
  std::string xml, error;
  ASSERT_TRUE(velm::AafToProjectXml(aaf, options, velm::AafImportOptions(), xml, report, error))
      << error;

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  int folders = 0;
  for (pugi::xml_node track : doc.child("Project").child("Structure").children("Track")) {
    if (!track.child("Track")) continue;
    ++folders;
    EXPECT_EQ(track.child("Channel").attribute("audioChannels").as_int(), 6);
    int k = 0;
    for (pugi::xml_node child : track.children("Track")) {
      EXPECT_EQ(child.child("Channel").attribute("xParentChannel").as_int(-1), k);
      const std::string id = child.attribute("id").value();
      const auto lanes = doc.child("Project").child("Arrangement").child("Lanes")
                             .find_child_by_attribute("Lanes", "track", id.c_str());
      EXPECT_EQ(std::distance(lanes.child("Clips").children("Clip").begin(),
                              lanes.child("Clips").children("Clip").end()), 1) << id;
      ++k;
    }
    EXPECT_EQ(k, 6);
  }
  EXPECT_EQ(folders, 1);

  // In the project: a 6-channel folder whose children send to channels 1-6.
  Lines rpp;
  velm::ConvertReport convertReport;
  ASSERT_TRUE(velm::ConvertProjectXml(xml, aaf, rpp, options, convertReport, error)) << error;
  std::vector<std::string> sends;
  bool sixChannels = false;
  for (const std::string& line : rpp.lines) {
    if (line == "NCHAN 6") sixChannels = true;
    if (line.rfind("MAINSEND ", 0) == 0) sends.push_back(line);
  }
  EXPECT_TRUE(sixChannels);
  const std::vector<std::string> expected = {"MAINSEND 1 0", "MAINSEND 1 0", "MAINSEND 1 1", "MAINSEND 1 2",
                                             "MAINSEND 1 3", "MAINSEND 1 4", "MAINSEND 1 5"};
  EXPECT_EQ(sends, expected);
  testsupport::RemoveTree(dir);
}

// Per-channel source mobs over one interleaved file: each mob's one sound
// slot names its channel in PhysicalTrackNumber, and its descriptor may
// describe that channel alone. The channel must be chosen whether the file
// is there or not, so that each channel plays its own once relinked.
TEST(MissingMultichannelMedia, PerChannelSourceMobsKeepTheirChannelWithoutTheFile) {
  struct Case {
    const char* what;
    int descriptorChannels;   // what each descriptor's header says; 0: no header
    const char* fileBytes;    // nullptr: no file at the URL
  };
  const Case cases[] = {
      {"missing file, one-channel descriptors", 1, nullptr},
      {"missing file, descriptors without a header", 0, nullptr},
      {"unreadable file, one-channel descriptors", 1, "not a wave file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir =
        testsupport::ScratchDir("per-channel-" + std::to_string(velm::platform::ProcessId()));
    const std::string file = velm::JoinPath(dir, "stereo.wav");
    if (c.fileBytes) {
      velm::FilePtr f(velm::OpenFile(file, "wb"));
      std::fputs(c.fileBytes, f.get());
    }
    testsupport::AafFixture f;
    const velm::AafRational rate{48000, 1};
    const velm::MobId masterId = f.NewMobId();
    const int master = f.Mob(velm::aaf::MasterMob::kClass, masterId, "dialog");
    for (int channel = 1; channel <= 2; ++channel) {
      const velm::MobId sourceId = f.NewMobId();
      const int source = f.Mob(velm::aaf::SourceMob::kClass, sourceId, "stereo");
      const int descriptor = f.w.Create(velm::aaf::WAVEDescriptor::kClass);
      f.w.SetRational(descriptor, velm::aaf::FileDescriptor::SampleRate, rate);
      f.w.SetInt(descriptor, velm::aaf::FileDescriptor::Length, 48000);
      if (c.descriptorChannels > 0)
        f.w.SetBytes(descriptor, velm::aaf::WAVEDescriptor::Summary,
                     velm::aafimport::WavHeader(c.descriptorChannels, 48000, 16, false, 0));
      const int locator = f.w.Create(velm::aaf::NetworkLocator::kClass);
      f.w.SetString(locator, velm::aaf::NetworkLocator::URLString, testsupport::FileUrl(file));
      f.w.Append(descriptor, velm::aaf::EssenceDescriptor::Locator, locator);
      f.w.SetRef(source, velm::aaf::SourceMob::EssenceDescription, descriptor);
      f.Slot(source, 1, rate, f.SourceClip(48000, velm::MobId{}, 0), nullptr, channel);
      f.Slot(master, channel, rate, f.SourceClip(48000, sourceId, 1), nullptr, channel);
    }
    const int comp = f.Composition(f.NewMobId(), "per-channel");
    f.Slot(comp, 1, rate,
           f.OperationGroup(velm::aaf::kOpAudioChannelCombiner,
                            {f.SourceClip(48000, masterId, 1), f.SourceClip(48000, masterId, 2)},
                            48000),
           "Dialog");
    const std::string aaf = velm::JoinPath(dir, "session.aaf");
    std::string error;
    ASSERT_TRUE(f.Write(aaf, error)) << error;

    velm::ConvertOptions options;
    options.mediaFolder = velm::JoinPath(dir, "media");
    velm::ConvertReport report;
    std::string xml;
    ASSERT_TRUE(velm::AafToProjectXml(aaf, options, velm::AafImportOptions(), xml, report, error))
        << error;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    // Either one item of the whole file or one item per channel, each
    // choosing its channel: never two items that both play everything.
    std::vector<int> played;
    for (pugi::xpath_node audio : doc.select_nodes("//Clip//Audio"))
      played.push_back(audio.node().attribute("xChannel").as_int(-1));
    const bool wholeFile = played == std::vector<int>{-1} &&
                           doc.select_node("//Track/Channel[@audioChannels='2']");
    EXPECT_TRUE(wholeFile || played == (std::vector<int>{0, 1})) << xml;
    testsupport::RemoveTree(dir);
  }
}

}  // namespace
