// Text and byte rules of media handling: locator URLs, file names, WAV
// headers and the channel count in descriptor summaries.
#include <gtest/gtest.h>

#include "import/media_names.h"
#include "import/riff_chunks.h"

namespace {

using namespace velm::aafimport;

// The scheme is matched in any letter case. An empty host or localhost is dropped, and another
// host becomes a leading "//". Broken percent escapes stay as written, and only a letter before
// the colon counts as a drive, so "/1:/x" keeps its slash.
TEST(UrlToPath, DecodesAndMapsHostsAndDrives) {
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"file:///Users/a/My%20Song/kick.wav", "/Users/a/My Song/kick.wav"},
      {"file://localhost/Volumes/x.wav", "/Volumes/x.wav"},
      {"FILE:///C:/x.wav", "C:/x.wav"},
      {"file://nas/share/x.wav", "//nas/share/x.wav"},
      {"kick.wav", "kick.wav"},
      {"file:///a%2", "/a%2"},
      {"file:///a%zz", "/a%zz"},
      {"file://", ""},
      {"file:///1:/x", "/1:/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlToPath(c.url), c.path) << c.url;
}

TEST(MediaNames, SanitiseAndStripExtension) {
  EXPECT_EQ(SanitiseMediaName("a/b:c"), "a_b_c");
  EXPECT_EQ(SanitiseMediaName(". . ."), "audio");
  // The control character and the seven reserved ones each become an underscore, while the
  // trailing space and dot are trimmed.
  EXPECT_EQ(SanitiseMediaName("x\x01y*?\"<>|\\ ."), "x_y_______");
  EXPECT_EQ(SanitiseMediaName("Caf\xC3\xA9"), "Caf\xC3\xA9");
  EXPECT_EQ(StripShortExtension("Dialog.wav"), "Dialog");
  // Five letters are too many for an extension, so this counts as part of the name.
  EXPECT_EQ(StripShortExtension("Mix.final"), "Mix.final");
  EXPECT_EQ(StripShortExtension(".wav"), ".wav");
  EXPECT_EQ(StripShortExtension("a.b.aif"), "a.b");
}

TEST(WavHeader, LayoutAndClamping) {
  const std::vector<uint8_t> h = WavHeader(2, 48000, 24, false, 600);
  ASSERT_EQ(h.size(), 44u);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  // 600 data bytes plus the 44-byte header, less the 8 bytes of the RIFF tag and size field: 636.
  EXPECT_EQ(ReadLe32(&h[4]), 636u);
  EXPECT_EQ(ReadLe16(&h[20]), 1);
  EXPECT_EQ(ReadLe16(&h[22]), 2);
  EXPECT_EQ(ReadLe32(&h[24]), 48000u);
  EXPECT_EQ(ReadLe32(&h[28]), 6u * 48000u);
  EXPECT_EQ(ReadLe16(&h[32]), 6);
  EXPECT_EQ(ReadLe16(&h[34]), 24);
  EXPECT_EQ(ReadLe32(&h[40]), 600u);
  // This length needs 33 bits. Both size fields must stop at the 32-bit maximum instead of
  // wrapping.
  const std::vector<uint8_t> big = WavHeader(1, 44100, 32, true, 0x1FFFFFFFFull);
  EXPECT_EQ(ReadLe16(&big[20]), 3);
  EXPECT_EQ(ReadLe32(&big[4]), 0xFFFFFFFFu);
  EXPECT_EQ(ReadLe32(&big[40]), 0xFFFFFFFFu);
}

TEST(HeaderChannelCount, ReadsWavAndAiffSummaries) {
  std::vector<uint8_t> wav = WavHeader(2, 48000, 16, false, 0);
  EXPECT_EQ(HeaderChannelCount(wav), 2);
  // An odd-sized chunk before "fmt " is padded.
  std::vector<uint8_t> padded(wav.begin(), wav.begin() + 12);
  padded.insert(padded.end(), {'j', 'u', 'n', 'k', 1, 0, 0, 0, 0x55, 0});
  padded.insert(padded.end(), wav.begin() + 12, wav.end());
  EXPECT_EQ(HeaderChannelCount(padded), 2);
  // AIFF numbers are big-endian, so 0, 6 means 6 channels. The count is read even though the chunk
  // ends right after it.
  std::vector<uint8_t> aiff = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F',
                               'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 6};
  EXPECT_EQ(HeaderChannelCount(aiff), 6);
  std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 24);  // fmt data cut short
  EXPECT_EQ(HeaderChannelCount(truncated), -1);
  EXPECT_EQ(HeaderChannelCount(std::vector<uint8_t>(19, 0)), -1);
  // A chunk size near 4 GiB must not wrap the walk around.
  std::vector<uint8_t> huge(wav.begin(), wav.begin() + 12);
  // The size is 0xFFFFFFF8; adding the 8-byte chunk header in 32 bits gives 0, which would leave
  // the walk on the same chunk for ever.
  huge.insert(huge.end(), {'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF});
  huge.insert(huge.end(), wav.begin() + 12, wav.end());
  EXPECT_EQ(HeaderChannelCount(huge), -1);
}

}  // namespace
