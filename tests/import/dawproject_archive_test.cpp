// AAF imports written as DAWproject archives for other applications. Every
// corpus file gives an archive that Python's zipfile opens, whose documents
// validate against the published schemas, and that converts back to the RPP
// of the import itself, short of what the summary lists as left out.
#include "import/dawproject_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <pugixml.hpp>

#include "convert/convert.h"
#include "convert/dawproject.h"
#include "import/aaf_import.h"
#include "corpus_cases.h"
#include "support/run_program.h"
#include "test_support.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/xml_text.h"
#include "wav_files.h"

namespace {

const std::string kSchemas = std::string(VELM_SOURCE_DIR) + "/../shared/dawproject";

class Lines : public velm::RppSink {
 public:
  void Line(const std::string& line) override { text += line + "\n"; }
  std::string text;
};

bool Tool(const std::vector<std::string>& command) { return testsupport::ToolWorks(command); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The import's document without the extensions the archive cannot carry
// (its metadata stays: the archive carries it in metadata.xml).
std::string WithoutExtensions(const std::string& xml) {
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  std::vector<pugi::xml_node> todo = {doc.child("Project")};
  while (!todo.empty()) {
    pugi::xml_node node = todo.back();
    todo.pop_back();
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
      pugi::xml_attribute next = a.next_attribute();
      if (a.name()[0] == 'x') node.remove_attribute(a);
      a = next;
    }
    for (pugi::xml_node c = node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (c.type() == pugi::node_element && c.name()[0] == 'x' &&
          std::string(c.name()) != "xMetaData")
        node.remove_child(c);
      else if (c.type() == pugi::node_element)
        todo.push_back(c);
      c = next;
    }
  }
  return velm::XmlText(doc);
}

class CorpusDawProject : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDawProject, ArchiveIsValidAndConvertsBackToTheImport) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available at " << testsupport::CorpusDirName();
  const std::string name = GetParam();
  if (name == testsupport::kCorpusAbsentAtBuild)
    GTEST_SKIP() << "the corpus was absent when the tests were built; build again to list it";
  if (!Tool({"xmllint", "--version"}) || !Tool({"python3", "--version"}))
    GTEST_SKIP() << "no xmllint/python3";
  const std::string aaf = velm::JoinPath(velm::JoinPath(corpus, "aaf"), name);
  ASSERT_TRUE(velm::FileExists(aaf)) << aaf << " was listed at build time and is gone";
  const std::string dir = testsupport::ScratchDir("dawproject-" + name);

  velm::ConvertOptions options;
  options.mediaFolder = velm::JoinPath(dir, "import-media");
  velm::ConvertReport importReport;
  std::string xml, error;
  ASSERT_TRUE(velm::AafToProjectXml(aaf, options, velm::AafImportOptions(), xml, importReport, error))
      << error;
  velm::DawProjectDocuments documents;
  ASSERT_TRUE(velm::MakeDawProjectDocuments(xml, importReport.extractedMediaFolder, documents, error));
  const std::string archive = velm::JoinPath(dir, "song.dawproject");
  ASSERT_TRUE(velm::WriteDawProjectArchive(documents, archive, error)) << error;
  if (!importReport.extractedMediaFolder.empty()) {
    EXPECT_FALSE(documents.embedded.empty());
  }

  // An independent reader and the published schemas.
  const std::string unpacked = velm::JoinPath(dir, "unpacked");
  EXPECT_TRUE(Tool({"python3", "-c",
                   "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                   "assert z.testzip() is None; z.extractall(sys.argv[2])",
                   archive, unpacked}));
  EXPECT_TRUE(Tool({"xmllint", "--noout", "--schema", kSchemas + "/Project.xsd",
                   unpacked + "/project.xml"}));
  EXPECT_TRUE(Tool({"xmllint", "--noout", "--schema", kSchemas + "/MetaData.xsd",
                   unpacked + "/metadata.xml"}));
  for (const auto& [entry, file] : documents.embedded) {
    std::vector<uint8_t> stored, original;
    EXPECT_TRUE(velm::ReadFileBytes(velm::JoinPath(unpacked, entry), stored) &&
                velm::ReadFileBytes(file, original) && stored == original)
        << entry;
  }

  // Back to RPP: the same as the import without what was left out, with the
  // embedded audio now extracted from the archive.
  Lines expected, got;
  velm::ConvertReport expectedReport, gotReport;
  ASSERT_TRUE(velm::ConvertProjectXml(WithoutExtensions(xml), aaf, expected, {}, expectedReport, error))
      << error;
  velm::ConvertOptions archiveOptions;
  archiveOptions.mediaFolder = velm::JoinPath(dir, "archive-media");
  ASSERT_TRUE(velm::ConvertDawProject(archive, got, archiveOptions, gotReport, error)) << error;
  std::string want = expected.text;
  for (const auto& [entry, file] : documents.embedded)
    want = ReplaceAll(want, "\"" + file + "\"",
                      "\"" + velm::JoinPath(archiveOptions.mediaFolder, velm::FileName(entry)) + "\"");
  EXPECT_EQ(got.text, want);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDawProject, ::testing::ValuesIn(testsupport::CorpusCases(corpuscases::kAafFiles)), TestName);

// What the format cannot carry is listed once per kind; embedded files go into
// the archive under names of their own, external ones stay where they are.
TEST(DawProjectDocuments, ListsWhatIsLeftOutAndEmbedsExtractedAudio) {
  const std::string dir = testsupport::ScratchDir("dawproject-documents");
  const std::string media = velm::JoinPath(dir, "media");
  velm::CreateDirectories(velm::JoinPath(media, "sub"));
  ASSERT_TRUE(testsupport::WriteWav16(velm::JoinPath(media, "a.wav"), 2, 48000,
                                     std::vector<int16_t>(2 * 96000, 7)));
  ASSERT_TRUE(testsupport::WriteWav16(velm::JoinPath(media, "sub/a.wav"), 1, 44100,
                                     std::vector<int16_t>(44100, 9)));
  const std::string xml =
      "<Project version=\"1.0\" xTimeOffset=\"3600\"><Application name=\"T\" version=\"1\"/>"
      "<xMetaData><Title>Reel 1</Title></xMetaData><Structure/><Arrangement><Lanes "
      "timeUnit=\"seconds\"><Lanes track=\"t1\"><Clips>"
      "<Clip time=\"0\" duration=\"1\" playStart=\"0.5\" xGain=\"0.5\" xFadeInShape=\"1\">"
      "<xGainEnvelope><Point time=\"0\" value=\"1\"/></xGainEnvelope>"
      "<Audio xChannel=\"1\"><File path=\"" + media + "/a.wav\" external=\"true\"/></Audio></Clip>"
      "<Clip time=\"1\" duration=\"1\" playStart=\"0\"><Audio><File path=\"" + media +
      "/sub/a.wav\" external=\"true\"/></Audio></Clip>"
      "<Clip time=\"2\" duration=\"9\" playStart=\"0\"><Audio><File path=\"/gone/b.wav\" "
      "external=\"true\"/></Audio></Clip>"
      "</Clips></Lanes></Lanes><Markers><Marker time=\"1\" name=\"m\" xDuration=\"2\"/></Markers>"
      "</Arrangement></Project>";
  velm::DawProjectDocuments out;
  std::string error;
  ASSERT_TRUE(velm::MakeDawProjectDocuments(xml, media, out, error)) << error;
  const std::vector<std::string> leftOut = {
      "Clip gain",
      "Clip gain envelopes",
      "Clips playing one channel of a multichannel file (they play every channel in the archive)",
      "Fade shapes (the archive's fades are linear)",
      "Format of media files that were not found (channels and rate are guesses)",
      "Marker lengths (regions became markers)",
      "Project start timecode (the archive starts at zero)",
  };
  EXPECT_EQ(out.leftOut, leftOut);
  EXPECT_EQ(out.project.find(" x"), std::string::npos) << out.project;
  EXPECT_NE(out.metadata.find("<Title>Reel 1</Title>"), std::string::npos);
  const std::vector<std::pair<std::string, std::string>> embedded = {
      {"audio/a.wav", media + "/a.wav"}, {"audio/a-2.wav", media + "/sub/a.wav"}};
  EXPECT_EQ(out.embedded, embedded);
  EXPECT_NE(out.project.find("<Audio channels=\"2\" sampleRate=\"48000\" duration=\"2\">"),
            std::string::npos) << out.project;
  EXPECT_NE(out.project.find("<File path=\"audio/a-2.wav\" external=\"false\""), std::string::npos);
  // A missing file covers what its clip plays.
  EXPECT_NE(out.project.find("duration=\"9.000001\">"), std::string::npos) << out.project;
  EXPECT_NE(out.project.find("<File path=\"/gone/b.wav\" external=\"true\""), std::string::npos);
}

}  // namespace
