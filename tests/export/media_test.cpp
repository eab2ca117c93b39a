// Media registration: header scans of WAV, RF64, AIFF and AIFC files, probe
// fallbacks, missing files, one record per file, and file URLs.
#include "export/media_header.h"

#include "export_fixtures.h"

namespace velm_test {
namespace {

using velm::ExportMedia;

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t n) {
  return std::vector<uint8_t>(b.begin() + from, b.begin() + from + n);
}

TEST(ExportMedia, WavAndRf64HeadersGiveTheirFormatAndARiffSummary) {
  ScratchFolder dir;
  const std::vector<uint8_t> wav = WavBytes(44100, 2, 24, 1000);
  const std::vector<uint8_t> rf64 = WavBytes(96000, 1, 16, 1500, true);
  WriteBytes(dir / "a.wav", wav);
  WriteBytes(dir / "b.wav", rf64);

  velm::MediaHeader h;
  velm::ScanMediaHeader(dir / "a.wav", h);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.sampleRate, 44100);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.bits, 24);
  EXPECT_EQ(h.length, 1000);
  EXPECT_EQ(h.summary, Slice(wav, 0, 44));  // the file's own header

  velm::ScanMediaHeader(dir / "b.wav", h);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.length, 1500);  // from ds64, data size 0xFFFFFFFF
  std::vector<uint8_t> want;
  PutTag(want, "RIFF");
  PutLe(want, 16 + 3000 + 20, 4);
  PutTag(want, "WAVE");
  want.insert(want.end(), rf64.begin() + 48, rf64.begin() + 72);  // fmt chunk
  PutTag(want, "data");
  PutLe(want, 3000, 4);
  EXPECT_EQ(h.summary, want);
}

TEST(ExportMedia, AiffAndAifcHeaders) {
  ScratchFolder dir;
  for (bool aifc : {false, true}) {
    const std::vector<uint8_t> file = AiffBytes(48000, 2, 16, 700, aifc);
    WriteBytes(dir / "a.aif", file);
    velm::MediaHeader h;
    velm::ScanMediaHeader(dir / "a.aif", h);
    SCOPED_TRACE(aifc);
    EXPECT_EQ(h.format, 2);
    EXPECT_EQ(h.sampleRate, 48000);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.length, 700);
    // The summary is the file's header up to the SSND offset and block size,
    // with the FORM size counting the audio data.
    size_t headerSize = file.size() - 700 * 4;
    EXPECT_EQ(h.summary, Slice(file, 0, headerSize));
  }
}

TEST(ExportMedia, TruncatedAndForeignFilesHaveNoFormat) {
  ScratchFolder dir;
  std::vector<uint8_t> wav = WavBytes(48000, 1, 16, 100);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> noData = Slice(wav, 0, 36);
  std::vector<uint8_t> zeroAlign = wav;
  zeroAlign[32] = zeroAlign[33] = 0;
  const Case cases[] = {
      {"empty", {}},
      {"eleven bytes", Slice(wav, 0, 11)},
      {"no data chunk", noData},
      {"block align 0", zeroAlign},
      {"text", std::vector<uint8_t>(100, 'x')},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "x.wav", c.bytes);
    velm::MediaHeader h;
    velm::ScanMediaHeader(dir / "x.wav", h);
    EXPECT_EQ(h.format, 0) << c.what;
    EXPECT_TRUE(h.summary.empty()) << c.what;
  }
  // A data chunk that claims more than the file holds counts what is there.
  std::vector<uint8_t> cut = Slice(wav, 0, 44 + 50);
  WriteBytes(dir / "cut.wav", cut);
  velm::MediaHeader h;
  velm::ScanMediaHeader(dir / "cut.wav", h);
  EXPECT_EQ(h.length, 25);
}

TEST(ExportMedia, RegistrationFallsBackToProbesAndWarns) {
  ScratchFolder dir;
  WriteWav(dir / "a.wav", 44100, 2, 16, 44100);
  WriteBytes(dir / "song.mp3", std::vector<uint8_t>(2000, 0x55));
  WriteBytes(dir / "junk.bin", std::vector<uint8_t>(2000, 0x00));
  int hostCalls = 0;
  ReadResult r;
  r.options.embedMedia = true;
  r.options.probe = [&](const std::string& path, velm::MediaInfo& out) {
    ++hostCalls;
    if (path.find("song.mp3") == std::string::npos) return false;
    out.lengthSeconds = 2.5;
    out.sampleRate = 32000;
    out.channels = 0;
    return true;
  };
  velm::ReadContext ctx{r.options, r.warnings, r.ids, r.report, r.session};
  EXPECT_EQ(velm::FindOrAddMedia(dir / "a.wav", ctx), 0);
  EXPECT_EQ(velm::FindOrAddMedia(dir / "song.mp3", ctx), 1);
  EXPECT_EQ(velm::FindOrAddMedia(dir / "song.mp3", ctx), 1);
  EXPECT_EQ(velm::FindOrAddMedia(dir / "junk.bin", ctx), 2);
  EXPECT_EQ(velm::FindOrAddMedia(dir / "gone.wav", ctx), 3);
  EXPECT_EQ(hostCalls, 2);

  const auto& m = r.session.media;
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m[0].embed);
  EXPECT_EQ(m[0].length, 44100);
  EXPECT_NE(m[0].masterMobId, m[0].sourceMobId);

  EXPECT_EQ(m[1].format, 0);
  EXPECT_FALSE(m[1].embed);  // only WAV and AIFF are embedded
  EXPECT_EQ(m[1].sampleRate, 32000);
  EXPECT_EQ(m[1].channels, 1);
  EXPECT_EQ(m[1].bits, 16);
  EXPECT_EQ(m[1].length, 80000);

  EXPECT_EQ(m[2].sampleRate, 48000);  // the project rate
  EXPECT_EQ(m[2].channels, 2);
  EXPECT_FALSE(m[3].exists);
  EXPECT_EQ(m[3].channels, 2);
  EXPECT_FALSE(m[3].embed);
  EXPECT_EQ(r.warnings.Lines(),
            (std::vector<std::string>{
                "Could not read the format of junk.bin (assumed stereo)",
                "Media at another sample rate than the project's was written as it is (other "
                "applications may refuse it or play it at another speed; converting writes it "
                "at the project rate): a.wav (44100 Hz)",
                "Media file not found, referenced by path only: " + dir / "gone.wav",
                "Not a WAV/AIFF file, referenced as PCM (other applications may not open it): song.mp3"}));
}

TEST(ExportMedia, MissingFilesTakeTheirLengthFromTheClips) {
  ScratchFolder dir;
  ReadResult r;
  r.options.searchFolders = {dir.path()};
  r.Read(Project(Track("T", Item(0, 2, "gone.wav", "", "      SOFFS 1\n") +
                                Item(5, 1, "gone.wav", "", "      PLAYRATE 2 1 0 -1 0 0.0025\n"))));
  ASSERT_EQ(r.session.media.size(), 1u);
  EXPECT_EQ(r.session.media[0].maxExtent, 3 * 48000);  // 2 s from 1 s into the file
}

TEST(ExportMedia, FileUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"/media/a b/Take 1.wav", "file:///media/a%20b/Take%201.wav"},
      {"/m\xC3\xBCsic/x.wav", "file:///m%C3%BCsic/x.wav"},
      {"C:\\Audio\\x.wav", "file:///C:/Audio/x.wav"},
      {"\\\\server\\share\\x.wav", "file://server/share/x.wav"},
      {"rel/a-b_c.~d", "file:///rel/a-b_c.~d"},
      {"", "file:///"},
      {"/a#b%c?.wav", "file:///a%23b%25c%3F.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(velm::FileUrl(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace velm_test
