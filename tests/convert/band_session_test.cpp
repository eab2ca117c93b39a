// The hand-written band session: tempo changes, a folder, a send, faded and
// looped audio clips, markers and a region, checked value by value.
#include <algorithm>
#include <cmath>

#include "convert_fixture.h"
#include "util/files.h"
#include "util/numbers.h"

using convert_test::Convert;
using convert_test::Num;

namespace {

std::string Fixture() {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(velm::ReadFileBytes(std::string(VELM_SOURCE_DIR) +
                                      "/tests/convert/fixtures/band_session.xml",
                                  bytes));
  return std::string(bytes.begin(), bytes.end());
}

std::string Db(double db) { return velm::FormatDouble(std::pow(10.0, db / 20)); }

}  // namespace

TEST(ConvertBandSession, ValuesFollowTheDocument) {
  auto r = Convert(Fixture(), "/sessions/band/band_session.xml");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.report.application, "Handwritten 1.0");
  EXPECT_EQ(r.report.trackCount, 4);
  EXPECT_EQ(r.report.itemCount, 6);
  EXPECT_EQ(r.report.warnings, std::vector<std::string>{});
  // Each missing file once, however many items play it.
  std::vector<std::string> missing = r.report.missingMedia;
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(missing, (std::vector<std::string>{"/sessions/band/media/bass.flac",
                                               "/sessions/band/media/guitar.wav",
                                               "/sessions/band/media/riff.wav"}));

  // 120 BPM for 16 beats (8 s), 90 BPM for 16 beats (10.67 s), then 140.
  const double chorus = 8 + 16 * 60.0 / 90;
  EXPECT_TRUE(r.Has("TEMPO 120 4 4"));
  EXPECT_EQ(r.With("PT "),
            (std::vector<std::string>{"PT 0 120 1", "PT 8 90 1",
                                      "PT " + velm::FormatDouble(chorus) + " 140 1", "PT 0 1 0",
                                      "PT 4 " + Db(-12) + " 0"}));
  EXPECT_EQ(r.With("MARKER "),
            (std::vector<std::string>{
                "MARKER 1 0 \"Intro\" 0 0", "MARKER 2 8 \"Verse\" 0 16842496",
                "MARKER 1 " + velm::FormatDouble(chorus) + " \"Chorus\" 1 0",
                "MARKER 1 " + velm::FormatDouble(chorus + 10) + " \"\" 1"}));

  auto tracks = r.Tracks();
  ASSERT_EQ(tracks.size(), 4u);
  const char* names[] = {"Band", "Guitar", "Bass", "Reverb"};
  const char* isbus[] = {"ISBUS 1 1", "ISBUS 0 0", "ISBUS 2 -1", "ISBUS 0 0"};
  const std::string volpan[] = {"VOLPAN " + Db(-3) + " 0 -1 -1 1", "VOLPAN 1 -0.5 -1 -1 1",
                                "VOLPAN " + Db(-1.5) + " 0 -1 -1 1", "VOLPAN 0.8 0 -1 -1 1"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tracks[i]->Child("NAME")->Token(1), names[i]);
    EXPECT_EQ(tracks[i]->Child("ISBUS")->Text(), isbus[i]);
    EXPECT_EQ(tracks[i]->Child("VOLPAN")->Text(), volpan[i]);
  }
  // The guitar's send arrives at the reverb, 6 dB down.
  EXPECT_EQ(tracks[3]->Child("AUXRECV")->Text(),
            "AUXRECV 1 0 " + Db(-6) + " 0 0 0 0 0 0 -1:U 0 -1 ''");

  // Guitar: beats 0..8 with fades of one beat and half a beat.
  auto guitar = r.Items(1);
  ASSERT_EQ(guitar.size(), 1u);
  EXPECT_EQ(guitar[0]->Child("LENGTH")->Text(), "LENGTH 4");
  EXPECT_EQ(guitar[0]->Child("FADEIN")->Text(), "FADEIN 0 0.5 0 0 0 0 0");
  EXPECT_EQ(guitar[0]->Child("FADEOUT")->Text(), "FADEOUT 0 0.25 0 0 0 0 0");

  // Bass: one faded clip at half gain, then the riff looped four times at 90 BPM.
  auto bass = r.Items(2);
  ASSERT_EQ(bass.size(), 5u);
  EXPECT_EQ(bass[0]->Child("POSITION")->Text(), "POSITION 4");
  EXPECT_EQ(bass[0]->Child("FADEIN")->Text(), "FADEIN 0 0.25 0 0 0 0 0");
  EXPECT_EQ(bass[0]->Child("VOLPAN")->Text(), "VOLPAN 0.5 0 1 -1");
  EXPECT_EQ(bass[0]->Child("SOURCE")->Token(1), "FLAC");
  for (size_t pass = 0; pass < 4; ++pass) {
    EXPECT_NEAR(Num(bass[pass + 1], "POSITION", 1), 8 + pass * 4 * 60.0 / 90, 1e-9);
    EXPECT_NEAR(Num(bass[pass + 1], "LENGTH", 1), 4 * 60.0 / 90, 1e-9);
    EXPECT_EQ(bass[pass + 1]->Child("NAME")->Text(), "NAME \"Riff\"");
  }
}
