#include "archive/zip_reader.h"

#include <algorithm>

#include "archive/entry_extractor.h"
#include "archive/entry_names.h"
#include "archive/zip_writer.h"
#include "archive/archive_fixture.h"
#include "archive/zip_bytes.h"

namespace velm {
namespace {

using ziptest::BuildZip;
using ziptest::RawEntry;

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

class ZipReaderTest : public ArchiveFixture {};

TEST_F(ZipReaderTest, WrittenArchiveReadsBackAndExtractsByteIdentical) {
  const std::string audio = Noise(3 << 20, 7);  // several read blocks
  Write(Path("in/take.wav"), audio);
  const std::string xml = "<Project version=\"1.0\"/>\n";
  std::string error;
  {
    ZipWriter writer;
    ASSERT_TRUE(writer.Create(Path("song.dawproject"), error)) << error;
    ASSERT_TRUE(writer.AddBytes("project.xml", xml, error)) << error;
    ASSERT_TRUE(writer.AddFile("audio/take.wav", Path("in/take.wav"), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  EXPECT_FALSE(FileExists(Path("song.dawproject.tmp")));

  ZipReader reader;
  ASSERT_TRUE(reader.Open(Path("song.dawproject"), error)) << error;
  ASSERT_EQ(reader.Entries().size(), 2u);
  const ZipEntry* project = reader.Find("project.xml");
  const ZipEntry* take = reader.Find("audio/take.wav");
  ASSERT_TRUE(project && take);
  EXPECT_EQ(reader.Find("take.wav"), nullptr);
  std::string text;
  ASSERT_TRUE(reader.ReadEntry(*project, 1 << 20, text, error)) << error;
  EXPECT_EQ(text, xml);
  EXPECT_FALSE(reader.ReadEntry(*take, 1000, text, error));  // over the caller's bound
  EXPECT_NE(error.find("too large"), std::string::npos);

  EntryExtractor extractor(reader, Path("media"));
  ASSERT_TRUE(extractor.Prepare({take}, error)) << error;
  std::string path;
  ASSERT_TRUE(extractor.Extract(*take, path, error)) << error;
  EXPECT_EQ(path, Path("media/take.wav"));
  EXPECT_TRUE(Read(path) == audio);
}

TEST_F(ZipReaderTest, ExtractionNeverOverwritesAndReusesIdenticalFiles) {
  Write(Path("media/kick.wav"), "someone else's kick");
  Write(Path("media/snare.wav"), "SNARE");
  Write(Path("media/hat-2.wav"), "old hat");
  Write(Path("a.zip"), BuildZip({{"audio/kick.wav", "KICK"},
                                 {"audio/snare.wav", "SNARE"},
                                 {"audio/hat.wav", "HAT 1"},
                                 {"other/hat.wav", "HAT 2"}}));
  std::string error;
  ZipReader reader;
  ASSERT_TRUE(reader.Open(Path("a.zip"), error)) << error;
  EntryExtractor extractor(reader, Path("media"));
  std::string kick, kickAgain, snare, hat1, hat2;
  ASSERT_TRUE(extractor.Extract(*reader.Find("audio/kick.wav"), kick, error)) << error;
  ASSERT_TRUE(extractor.Extract(*reader.Find("audio/kick.wav"), kickAgain, error)) << error;
  ASSERT_TRUE(extractor.Extract(*reader.Find("audio/snare.wav"), snare, error)) << error;
  ASSERT_TRUE(extractor.Extract(*reader.Find("audio/hat.wav"), hat1, error)) << error;
  ASSERT_TRUE(extractor.Extract(*reader.Find("other/hat.wav"), hat2, error)) << error;
  EXPECT_EQ(kick, Path("media/kick-2.wav"));
  EXPECT_EQ(kickAgain, kick);
  EXPECT_EQ(snare, Path("media/snare.wav"));  // identical: reused
  EXPECT_EQ(hat1, Path("media/hat.wav"));
  EXPECT_EQ(hat2, Path("media/hat-3.wav"));   // hat-2.wav is someone else's
  EXPECT_EQ(Read(Path("media/kick.wav")), "someone else's kick");
  EXPECT_EQ(Read(Path("media/hat-2.wav")), "old hat");
  EXPECT_EQ(Read(kick), "KICK");
  EXPECT_EQ(Read(hat2), "HAT 2");
  const std::vector<std::string> expected = {"a.zip",           "media/hat-2.wav",
                                             "media/hat-3.wav", "media/hat.wav",
                                             "media/kick-2.wav", "media/kick.wav",
                                             "media/snare.wav"};
  EXPECT_EQ(FilesUnderRoot(), expected);  // no temporary file left
}

// Entry names that are Windows devices (as a name or a stem, in any case)
// would write to the console, the printer or a serial port there: each
// becomes a file of its own, on every system, so that a project converted
// here opens there.
TEST_F(ZipReaderTest, EntriesNamedAfterDevicesBecomeFiles) {
  Write(Path("a.zip"), BuildZip({{"audio/CON.wav", "CON"},
                                 {"audio/nul", "NUL"},
                                 {"audio/Com1.flac", "COM1"},
                                 {"audio/lpt9.tar.gz", "LPT9"},
                                 {"audio/AUX .wav", "AUX"}}));
  std::string error;
  ZipReader reader;
  ASSERT_TRUE(reader.Open(Path("a.zip"), error)) << error;
  EntryExtractor extractor(reader, Path("media"));
  const struct {
    const char* entry;
    const char* file;
    const char* bytes;
  } cases[] = {
      {"audio/CON.wav", "media/CON_.wav", "CON"},
      {"audio/nul", "media/nul_", "NUL"},
      {"audio/Com1.flac", "media/Com1_.flac", "COM1"},
      {"audio/lpt9.tar.gz", "media/lpt9_.tar.gz", "LPT9"},
      {"audio/AUX .wav", "media/AUX _.wav", "AUX"},
  };
  for (const auto& c : cases) {
    std::string path;
    ASSERT_TRUE(extractor.Extract(*reader.Find(c.entry), path, error)) << c.entry << ": " << error;
    EXPECT_EQ(path, Path(c.file));
    EXPECT_EQ(Read(path), c.bytes) << c.entry;
  }
  EXPECT_EQ(FilesUnderRoot(),
            (std::vector<std::string>{"a.zip", "media/AUX _.wav", "media/CON_.wav",
                                      "media/Com1_.flac", "media/lpt9_.tar.gz", "media/nul_"}));
}

// Archives no honest writer makes. Each is refused with its own message, at
// opening or when the entry is extracted, and nothing is written anywhere but
// the media folder.
TEST_F(ZipReaderTest, HostileArchivesAreRefusedWithAMessageEach) {
  const std::string good = BuildZip({{"project.xml", "<Project/>"}, {"a.wav", "AAAA"}});
  RawEntry encrypted{"a.wav", "AAAA"};
  encrypted.flags |= 1;
  RawEntry bomb{"a.wav", Noise(100, 3)};
  bomb.method = 8;
  bomb.declaredSize = 0xFFFFFF00;
  RawEntry badCrc{"a.wav", Noise(5000, 4)};
  badCrc.crc = 1234;
  RawEntry latin1{"caf\xe9.wav", "X"};
  latin1.flags = 0;  // a name in the DOS code page
  // The first entry's data spans the second entry: both expand the same
  // bytes, the build of the densest zip bombs.
  const std::string shared = Noise(4000, 5);
  RawEntry outer{"a.wav", "AAAA"};
  outer.declaredCompressed = outer.declaredSize = 4 + 30 + 5 + 4000;
  outer.crc = ziptest::Crc32("AAAA" + std::string(30 + 5, 'x') + shared);
  struct Case {
    const char* what;
    std::string bytes;
    const char* entry;     // entry to extract once opened
    const char* message;   // part of the error
  };
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), nullptr, "not a ZIP archive"},
      {"not a zip", "RIFF....WAVEfmt ", nullptr, "not a ZIP archive"},
      {"empty file", "", nullptr, "not a ZIP archive"},
      {"duplicate", BuildZip({{"a.wav", "A"}, {"a.wav", "B"}}), nullptr, "two entries"},
      {"overlapping", BuildZip({outer, {"b.wav", shared}}), nullptr, "more data than it holds"},
      {"encrypted", BuildZip({encrypted}), "a.wav", "encrypted"},
      {"bomb", BuildZip({bomb}), "a.wav", "compression ratio"},
      {"damaged data", BuildZip({badCrc}), "a.wav", "damaged"},
      {"parent path", BuildZip({{"../../escape.wav", "X"}}), "../../escape.wav", "unsafe"},
      {"absolute path", BuildZip({{"/tmp/escape.wav", "X"}}), "/tmp/escape.wav", "unsafe"},
      {"backslash path", BuildZip({{"..\\escape.wav", "X"}}), "..\\escape.wav", "unsafe"},
      {"non-UTF-8 name", BuildZip({latin1}), "caf\xe9.wav", "unsafe"},
      {"name flagged UTF-8 but not", BuildZip({{"caf\xe9.wav", "X"}}), nullptr, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = Path(std::string(c.what) + ".zip");
    Write(zip, c.bytes);
    ZipReader reader;
    std::string error;
    const bool opened = reader.Open(zip, error);
    if (!c.entry) {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(opened) << error;
    const ZipEntry* entry = reader.Find(c.entry);
    ASSERT_NE(entry, nullptr);
    EntryExtractor extractor(reader, Path("media"));
    std::string path;
    EXPECT_FALSE(extractor.Extract(*entry, path, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  for (const std::string& f : FilesUnderRoot())
    EXPECT_TRUE(LowerExtension(f) == "zip") << "stray file " << f;
}

TEST(EntryNames, SafePathsAndUtf8) {
  for (const char* ok : {"a.wav", "audio/a b.wav", "audio/\xc3\xa9t\xc3\xa9.wav", "x/y/z.flac"})
    EXPECT_TRUE(IsSafeEntryPath(ok)) << ok;
  for (const char* bad : {"", "/a.wav", "../a.wav", "a/../../b.wav", "a/./b.wav", "a//b.wav",
                          "a\\b.wav", "C:/a.wav", "c:a.wav", "a/\x01.wav", "a/", "\xc0\xaf.wav",
                          "\xed\xa0\x80.wav", "\xe9t\xe9.wav"})
    EXPECT_FALSE(IsSafeEntryPath(bad)) << bad;
  EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x8e\xb5"));
  EXPECT_FALSE(IsValidUtf8("\xf0\x9f\x8e"));  // cut short
  EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
}

}  // namespace
}  // namespace velm
