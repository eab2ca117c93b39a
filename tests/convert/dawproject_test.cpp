// DAWproject archives: the project document with its metadata and embedded
// audio in a ZIP container. An archive must convert exactly like its plain
// document, with embedded media extracted byte for byte, and hostile archives
// must be refused without writing outside the media folder.
#include "convert/dawproject.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "archive/zip_bytes.h"
#include "archive/zip_writer.h"
#include "convert/convert.h"
#include "convert/convert_fixture.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/xml_text.h"

namespace velm {
namespace {

using convert_test::LineCollector;

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  CreateDirectories(DirName(path));
  FilePtr f(OpenFile(path, "wb"));
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f.get()), text.size());
}

std::string Fixture(const char* name) {
  return ReadText(std::string(VELM_SOURCE_DIR) + "/tests/convert/fixtures/" + name);
}

// Distinct bytes per file, so that a mix-up shows.
std::string MediaBytes(const std::string& path) {
  std::string s = "RIFF" + path;
  for (int i = 0; i < 5000; ++i) s += static_cast<char>((i * 131 + path.size()) & 0xFF);
  return s;
}

// The media paths a document refers to.
std::vector<std::string> MediaPaths(const std::string& xml) {
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  std::vector<std::string> out;
  for (const auto& x : doc.select_nodes("//File")) {
    const std::string p = x.node().attribute("path").value();
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

// The document with every File embedded and xMetaData moved out into a
// metadata document of its own.
std::string Embedded(const std::string& xml, std::string& metadata) {
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  for (const auto& x : doc.select_nodes("//File")) x.node().attribute("external").set_value("false");
  metadata.clear();
  if (pugi::xml_node meta = doc.child("Project").child("xMetaData")) {
    pugi::xml_document m;
    m.append_copy(meta).set_name("MetaData");
    metadata = XmlText(m);
    doc.child("Project").remove_child(meta);
  }
  return XmlText(doc);
}

std::string Join(const std::vector<std::string>& lines) {
  std::string t;
  for (const auto& l : lines) t += l + "\n";
  return t;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class DawProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::TempFolder>("velm-dawproject-");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    scratch_.reset();
  }
  std::string Path(const std::string& rel) const { return JoinPath(root_, rel); }

  struct Run {
    bool ok = false;
    std::string error, rpp;
    ConvertReport report;
  };
  Run ConvertArchive(const std::string& archive, const std::string& mediaFolder = "") {
    Run r;
    LineCollector sink;
    ConvertOptions options;
    options.mediaFolder = mediaFolder;
    r.ok = ConvertDawProject(archive, sink, options, r.report, r.error);
    r.rpp = Join(sink.lines);
    if (!r.ok) {
      EXPECT_TRUE(sink.lines.empty());
    }
    return r;
  }
  Run ConvertPlain(const std::string& xmlPath) {
    Run r;
    LineCollector sink;
    r.ok = ConvertProjectXml(ReadText(xmlPath), xmlPath, sink, {}, r.report, r.error);
    r.rpp = Join(sink.lines);
    return r;
  }
  void Zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts,
           const std::vector<std::pair<std::string, std::string>>& files) {
    ZipWriter zip;
    std::string error;
    CreateDirectories(DirName(path));
    ASSERT_TRUE(zip.Create(path, error)) << error;
    for (const auto& [name, text] : texts) ASSERT_TRUE(zip.AddBytes(name, text, error)) << error;
    for (const auto& [name, file] : files) ASSERT_TRUE(zip.AddFile(name, file, error)) << error;
    ASSERT_TRUE(zip.Commit(error)) << error;
  }

  std::unique_ptr<testsupport::TempFolder> scratch_;
  std::string root_;
};

// A CR LF written as character references survives the parse of a plain
// document but becomes a line feed when an archive's document is rewritten:
// both are one line break, one space in a project line.
TEST_F(DawProjectTest, LineBreaksConvertAlikePlainOrArchived) {
  const std::string xml =
      "<Project version=\"1.0\"><xMetaData><Title>a&#13;&#10;b</Title>"
      "<Comment>one&#13;&#10;two&#10;three&#13;four</Comment></xMetaData>"
      "<Arrangement><Lanes timeUnit=\"seconds\"/></Arrangement></Project>";
  WriteText(Path("plain/song.xml"), xml);
  const Run plain = ConvertPlain(Path("plain/song.xml"));
  ASSERT_TRUE(plain.ok) << plain.error;
  Zip(Path("song.dawproject"), {{"project.xml", xml}}, {});
  const Run archived = ConvertArchive(Path("song.dawproject"));
  ASSERT_TRUE(archived.ok) << archived.error;
  EXPECT_EQ(archived.rpp, plain.rpp);
  EXPECT_NE(plain.rpp.find("TAG ID3:TIT2 \"a b\"\n"), std::string::npos) << plain.rpp;
  EXPECT_NE(plain.rpp.find("TAG ID3:COMM \"one two three four\"\n"), std::string::npos) << plain.rpp;
}

TEST_F(DawProjectTest, ArchivesConvertLikeTheirPlainDocument) {
  for (const char* fixture : {"band_session.xml", "drums.xml"}) {
    SCOPED_TRACE(fixture);
    const std::string xml = Fixture(fixture);
    const std::string stem = FileStem(fixture);
    const std::vector<std::string> media = MediaPaths(xml);

    // The plain document, media beside it.
    const std::string plain = Path(stem + "/plain");
    WriteText(JoinPath(plain, "song.xml"), xml);
    for (const auto& m : media) WriteText(JoinPath(plain, m), MediaBytes(m));
    const Run reference = ConvertPlain(JoinPath(plain, "song.xml"));
    ASSERT_TRUE(reference.ok) << reference.error;

    // The same document in an archive, media external beside the archive.
    const std::string ext = Path(stem + "/external");
    for (const auto& m : media) WriteText(JoinPath(ext, m), MediaBytes(m));
    Zip(JoinPath(ext, "song.dawproject"), {{"project.xml", xml}}, {});
    const Run external = ConvertArchive(JoinPath(ext, "song.dawproject"));
    ASSERT_TRUE(external.ok) << external.error;
    EXPECT_EQ(external.rpp, ReplaceAll(reference.rpp, plain + "/", ext + "/"));
    EXPECT_EQ(external.report.warnings, reference.report.warnings);
    EXPECT_EQ(external.report.extractedMediaFolder, "");
    EXPECT_FALSE(FileExists(JoinPath(ext, "song-media")));

    // Embedded media and a metadata document of its own.
    const std::string emb = Path(stem + "/embedded");
    std::string metadata;
    const std::string embeddedXml = Embedded(xml, metadata);
    std::vector<std::pair<std::string, std::string>> texts = {{"project.xml", embeddedXml}};
    if (!metadata.empty()) texts.push_back({"metadata.xml", metadata});
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& m : media) {
      WriteText(Path(stem + "/stored/" + m), MediaBytes(m));
      files.push_back({m, Path(stem + "/stored/" + m)});
    }
    Zip(JoinPath(emb, "song.dawproject"), texts, files);
    const Run embedded = ConvertArchive(JoinPath(emb, "song.dawproject"));
    ASSERT_TRUE(embedded.ok) << embedded.error;
    std::string expected = reference.rpp;
    for (const auto& m : media)
      expected = ReplaceAll(expected, JoinPath(plain, m), JoinPath(emb, "song-media/" + FileName(m)));
    EXPECT_EQ(embedded.rpp, expected);
    EXPECT_EQ(embedded.report.warnings, reference.report.warnings);
    for (const auto& m : media)
      EXPECT_TRUE(ReadText(JoinPath(emb, "song-media/" + FileName(m))) == MediaBytes(m)) << m;
    if (!media.empty()) {
      EXPECT_EQ(embedded.report.extractedMediaFolder, JoinPath(emb, "song-media"));
    }

    // Converting again reuses the identical files; a chosen folder is honoured.
    const Run again = ConvertArchive(JoinPath(emb, "song.dawproject"));
    EXPECT_EQ(again.rpp, embedded.rpp);
    const Run chosen = ConvertArchive(JoinPath(emb, "song.dawproject"), Path(stem + "/chosen"));
    for (const auto& m : media)
      EXPECT_TRUE(ReadText(Path(stem + "/chosen/" + FileName(m))) == MediaBytes(m)) << m;

    // The plain embedded document still says it cannot find embedded media.
    if (!media.empty()) {
      WriteText(JoinPath(emb, "plain.xml"), embeddedXml);
      const Run plainEmbedded = ConvertPlain(JoinPath(emb, "plain.xml"));
      EXPECT_TRUE(plainEmbedded.ok);
      EXPECT_NE(Join(plainEmbedded.report.warnings).find("Media embedded in the project is not supported"),
                std::string::npos);
    }
  }
}

// Archive-level faults refuse the archive; a faulty embedded file skips its
// clips with a warning. Nothing is ever written outside the media folder.
TEST_F(DawProjectTest, HostileArchivesAreRefusedOrSkippedWithAMessage) {
  auto project = [](const std::string& path) {
    return "<Project><Structure><Track id=\"t\"><Channel id=\"c\"/></Track></Structure>"
           "<Arrangement><Lanes timeUnit=\"seconds\" track=\"t\"><Clips><Clip time=\"0\" "
           "duration=\"1\"><Audio duration=\"1\"><File path=\"" + path +
           "\"/></Audio></Clip></Clips></Lanes></Arrangement></Project>";
  };
  using ziptest::RawEntry;
  RawEntry encrypted{"a.wav", "AAAA"};
  encrypted.flags |= 1;
  RawEntry bomb{"a.wav", std::string(64, 'x')};
  bomb.method = 8;
  bomb.declaredSize = 0xFFFFFF00;
  const std::string good = ziptest::BuildZip({{"project.xml", project("a.wav")}, {"a.wav", "AAAA"}});
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;         // the conversion fails; otherwise it warns
    const char* message;  // part of the error or of a warning
  };
  const Case cases[] = {
      {"no project", ziptest::BuildZip({{"a.wav", "AAAA"}}), true, "no project.xml"},
      {"truncated", good.substr(0, good.size() - 30), true, "ZIP archive"},
      {"duplicate", ziptest::BuildZip({{"project.xml", project("a.wav")}, {"a.wav", "A"}, {"a.wav", "B"}}),
       true, "two entries"},
      {"encrypted project", ziptest::BuildZip({[&] { RawEntry e{"project.xml", project("a.wav")};
                                                      e.flags |= 1; return e; }()}),
       true, "encrypted"},
      {"bad project", ziptest::BuildZip({{"project.xml", "<Project"}}), true, "could not be parsed"},
      {"parent path", ziptest::BuildZip({{"project.xml", project("../a.wav")}, {"../a.wav", "AAAA"}}),
       false, "leads outside the archive"},
      {"absolute path", ziptest::BuildZip({{"project.xml", project(Path("x/a.wav"))}}), false,
       "leads outside the archive"},
      {"encrypted media", ziptest::BuildZip({{"project.xml", project("a.wav")}, encrypted}), false,
       "encrypted"},
      {"bomb", ziptest::BuildZip({{"project.xml", project("a.wav")}, bomb}), false, "ratio"},
      {"missing media", ziptest::BuildZip({{"project.xml", project("b.wav")}, {"a.wav", "A"}}), false,
       "does not hold it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Path(c.what);
    WriteText(JoinPath(folder, "in/song.dawproject"), c.bytes);
    const Run r = ConvertArchive(JoinPath(folder, "in/song.dawproject"), JoinPath(folder, "media"));
    EXPECT_EQ(r.ok, !c.refused) << r.error;
    const std::string said = r.ok ? Join(r.report.warnings) : r.error;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    if (r.ok) {
      EXPECT_EQ(r.report.itemCount, 0);
    }
    std::vector<std::string> names;
    std::vector<bool> isFolder;
    ListDirectory(JoinPath(folder, "in"), names, isFolder);
    EXPECT_EQ(names, std::vector<std::string>{"song.dawproject"});
    ListDirectory(JoinPath(folder, "media"), names, isFolder);
    EXPECT_TRUE(names.empty());
  }
  EXPECT_FALSE(FileExists(Path("x/a.wav")));
}

}  // namespace
}  // namespace velm
