// Trimming clip lists and the Pro Tools clean-up of rendered fades and
// sample-accurate edits.
#include <gtest/gtest.h>

#include "import/clip_trim.h"
#include "import/importer.h"
#include "import/protools_cleanup.h"
#include "test_support.h"

namespace {

using namespace velm::aafimport;
using velm::AafImportOptions;
using velm::aafimport::Importer;

Clip MakeClip(double position, double length, double sourceOffset, double mediaLength,
              const std::string& sourceName = "take") {
  Clip clip;
  clip.position = position;
  clip.length = length;
  clip.sourceOffset = sourceOffset;
  clip.mediaLength = mediaLength;
  clip.sourceName = sourceName;
  clip.sources.push_back(Source{0, -1});
  return clip;
}

TEST(TrimClips, CutsStartEndFadesAndEnvelope) {
  Clip clip = MakeClip(0, 10, 1, 20);
  clip.rate = 2;
  clip.fadeIn = 2;
  clip.fadeOut = 4;
  clip.gainEnvelope = {{5, 1, false}};
  std::vector<Clip> clips = {clip, MakeClip(9, 0.5, 0, 20), MakeClip(8, 1, 0, 20)};
  TrimClips(clips, 3, 8);
  ASSERT_EQ(clips.size(), 1u);  // the others lie outside or shrink to nothing
  EXPECT_DOUBLE_EQ(clips[0].position, 3);
  EXPECT_DOUBLE_EQ(clips[0].length, 5);
  EXPECT_DOUBLE_EQ(clips[0].sourceOffset, 1 + 2 * 3);
  EXPECT_DOUBLE_EQ(clips[0].fadeIn, 0);
  EXPECT_DOUBLE_EQ(clips[0].fadeOut, 2);
  EXPECT_DOUBLE_EQ(clips[0].gainEnvelope[0].time, 2);
}

TEST(ProToolsCleanup, RenderedFadeBecomesCrossfade) {
  std::vector<Clip> clips = {MakeClip(0, 10, 0, 20), MakeClip(10, 1, 0, 1, "Fade "),
                             MakeClip(11, 9, 5, 20)};
  int warnings = 0;
  ProToolsCleanup(clips, AafImportOptions(), [&](const std::string&) { ++warnings; });
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(warnings, 0);
  EXPECT_DOUBLE_EQ(clips[0].length, 11);
  EXPECT_DOUBLE_EQ(clips[0].fadeOut, 1);
  EXPECT_DOUBLE_EQ(clips[1].position, 10);
  EXPECT_DOUBLE_EQ(clips[1].length, 10);
  EXPECT_DOUBLE_EQ(clips[1].sourceOffset, 4);
  EXPECT_DOUBLE_EQ(clips[1].fadeIn, 1);
  EXPECT_EQ(clips[1].fadeInCurve, FadeCurve::kLinear);
}

TEST(ProToolsCleanup, FadesThatStay) {
  const struct {
    const char* label;
    std::vector<Clip> clips;
    int warnings;
  } cases[] = {
      {"no head handle",
       {MakeClip(0, 10, 0, 20), MakeClip(10, 1, 0, 1, "Fade "), MakeClip(11, 9, 0.5, 20)},
       1},
      {"no media length",
       {MakeClip(0, 10, 0, 0), MakeClip(10, 1, 0, 1, "Fade ")},
       1},
      {"gaps on both sides",
       {MakeClip(0, 9, 0, 20), MakeClip(10, 1, 0, 1, "Fade "), MakeClip(12, 9, 5, 20)},
       0},
      {"not a fade name",
       {MakeClip(0, 10, 0, 20), MakeClip(10, 1, 0, 1, "Fade 1"), MakeClip(11, 9, 5, 20)},
       0},
      {"lower-case name",
       {MakeClip(0, 10, 0, 20), MakeClip(10, 1, 0, 1, "fade "), MakeClip(11, 9, 5, 20)},
       0},
  };
  for (const auto& c : cases) {
    std::vector<Clip> clips = c.clips;
    int warnings = 0;
    ProToolsCleanup(clips, AafImportOptions(), [&](const std::string&) { ++warnings; });
    EXPECT_EQ(clips.size(), c.clips.size()) << c.label;
    EXPECT_EQ(warnings, c.warnings) << c.label;
    EXPECT_DOUBLE_EQ(clips[0].length, c.clips[0].length) << c.label;
  }
}

// Pro Tools names its rendered fades and sample-accurate edits in the language
// of its interface. The corpus holds one session exported from Pro Tools in
// several languages: after the clean-up every language must give the clips
// of the English export, so a localised name the clean-up misses shows. (The
// English export plays its media from another offset, so offsets differ.)
TEST(ProToolsCleanup, LocalisedExportsOfOneSessionGiveTheSameClips) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available at " << testsupport::CorpusDirName();
  const auto import = [&](const std::string& language, std::vector<Clip>& clips) {
    const std::string file = velm::JoinPath(corpus, "aaf/PT_lang_" + language + ".aaf");
    ASSERT_TRUE(velm::FileExists(file)) << file;
    velm::ConvertOptions convertOptions;
    convertOptions.mediaFolder = testsupport::ScratchDir("lang-" + language);
    velm::ConvertReport report;
    Importer importer(file, convertOptions, AafImportOptions(), report);
    std::string xml, error;
    ASSERT_TRUE(importer.Build(xml, error)) << error;
    for (const Track& track : importer.tracks)
      clips.insert(clips.end(), track.clips.begin(), track.clips.end());
  };
  std::vector<Clip> english;
  import("en", english);
  ASSERT_EQ(english.size(), 1u);  // two fades and an edit folded into one clip
  for (const char* language : {"de", "es", "ko", "zh_CN"}) {
    std::vector<Clip> clips;
    import(language, clips);
    ASSERT_EQ(clips.size(), english.size()) << language;
    for (size_t i = 0; i < clips.size(); ++i) {
      EXPECT_DOUBLE_EQ(clips[i].position, english[i].position) << language;
      EXPECT_DOUBLE_EQ(clips[i].length, english[i].length) << language;
      EXPECT_DOUBLE_EQ(clips[i].fadeIn, english[i].fadeIn) << language;
      EXPECT_DOUBLE_EQ(clips[i].fadeOut, english[i].fadeOut) << language;
    }
  }
}

TEST(ProToolsCleanup, SampleAccurateEditMergesIntoANeighbour) {
  const std::string edit = "Sample accurate edit";
  // Earlier neighbour with tail handle takes it.
  std::vector<Clip> clips = {MakeClip(0, 5, 0, 20), MakeClip(5, 0.01, 0, 1, edit),
                             MakeClip(5.01, 5, 2, 20)};
  EXPECT_TRUE(RemoveSampleAccurateEdit(clips, 1));
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[0].length, 5.01);
  // Without a media length the later neighbour takes it.
  clips = {MakeClip(0, 5, 0, 0), MakeClip(5, 0.01, 0, 1, edit), MakeClip(5.01, 5, 2, 20)};
  EXPECT_TRUE(RemoveSampleAccurateEdit(clips, 1));
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[1].position, 5);
  EXPECT_DOUBLE_EQ(clips[1].sourceOffset, 1.99);
  // Neither can: the list stays.
  clips = {MakeClip(0, 5, 0, 0), MakeClip(5, 0.01, 0, 1, edit), MakeClip(5.01, 5, 0, 20)};
  EXPECT_FALSE(RemoveSampleAccurateEdit(clips, 1));
  EXPECT_EQ(clips.size(), 3u);
}

TEST(ProToolsCleanup, EditNextToAFadeMergesEvenWhenEditsAreKept) {
  const std::string edit = "Sample accurate edit";
  AafImportOptions options;
  options.removeSampleAccurateEdits = false;
  std::vector<Clip> clips = {MakeClip(0, 10, 0, 20), MakeClip(10, 0.01, 0, 1, edit),
                             MakeClip(10.01, 1, 0, 1, "Fade "), MakeClip(11.01, 9, 5, 20),
                             MakeClip(30, 1, 0, 20), MakeClip(31, 0.01, 0, 1, edit),
                             MakeClip(31.01, 1, 5, 20)};
  ProToolsCleanup(clips, options, [](const std::string&) {});
  ASSERT_EQ(clips.size(), 5u);
  EXPECT_NEAR(clips[0].length, 11.01, 1e-9);
  EXPECT_DOUBLE_EQ(clips[0].fadeOut, 1);
  EXPECT_EQ(clips[3].sourceName, edit);  // the one away from a fade stays
}

TEST(ProToolsCleanup, FailedFadeAfterMergedEditCountsTwice) {
  const std::string edit = "Sample accurate edit";
  AafImportOptions options;
  options.removeSampleAccurateEdits = false;
  std::vector<Clip> clips = {MakeClip(0, 10, 0, 20), MakeClip(10, 0.01, 0, 1, edit),
                             MakeClip(10.01, 1, 0, 1, "Fade "), MakeClip(11.01, 9, 0, 20)};
  int warnings = 0;
  ProToolsCleanup(clips, options, [&](const std::string&) { ++warnings; });
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(clips.size(), 3u);
}

}  // namespace
