// A multichannel clip whose mono files are missing becomes a folder with one
// child track per channel, each feeding its channel of the folder, so that
// relinking the files restores the layout.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "convert/convert.h"
#include "import/aaf_import.h"
#include "rpp/rpp.h"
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

}  // namespace
