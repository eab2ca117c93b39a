// Imports every file of the AAF corpus and compares the clips of each sound
// track with the independent reader's listing of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "import/importer.h"
#include "listing.h"
#include "corpus_cases.h"
#include "test_support.h"

namespace {

using velm::aafimport::Clip;
using velm::aafimport::FadeCurve;
using velm::aafimport::Importer;

// The clean-up switches each listing was made with.
velm::AafImportOptions OptionsFor(const std::string& name) {
  velm::AafImportOptions options;
  const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("PT_Fades_A")) {
    options.convertProToolsFades = false;
  } else if (starts("PT_Fades_B") || starts("PT_lang_")) {
    options.removeSampleAccurateEdits = false;
  } else if (starts("PT_Multichannel_")) {
    options.convertProToolsFades = false;
  } else if (starts("PT_Fades")) {
    options.convertProToolsFades = false;
    options.removeSampleAccurateEdits = false;
  }
  return options;
}

FadeCurve CurveOf(const std::string& curve) {
  return curve == "CURV_LIN" ? FadeCurve::kLinear : FadeCurve::kCurved;
}

class CorpusListing : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusListing, ClipsAgreeWithListing) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available at " << testsupport::CorpusDirName();
  const std::string name = GetParam();
  if (name == testsupport::kCorpusAbsentAtBuild)
    GTEST_SKIP() << "the corpus was absent when the tests were built; build again to list it";
  const std::string aaf = velm::JoinPath(velm::JoinPath(corpus, "aaf"), name);
  ASSERT_TRUE(velm::FileExists(aaf)) << aaf << " was listed at build time and is gone";
  listing::Listing expected;
  ASSERT_TRUE(listing::ReadListing(
      velm::JoinPath(velm::JoinPath(corpus, "expected"), name + ".expected"), expected));

  velm::ConvertOptions convertOptions;
  convertOptions.mediaFolder = testsupport::ScratchDir("listing-" + name);
  velm::ConvertReport report;
  Importer importer(aaf, convertOptions, OptionsFor(name), report);
  std::string xml, error;
  ASSERT_TRUE(importer.Build(xml, error)) << error;

  // Empty compositions give no rate; their listings hold no clips anyway.
  const double rate = expected.sampleRate > 0 ? std::round(expected.sampleRate) : 48000;
  std::ostringstream diffs;
  const auto diff = [&](const std::string& where, const std::string& what, double ours,
                        double theirs) {
    diffs << where << ": " << what << " ours " << ours << " listing " << theirs << "\n";
  };
  // Positions in the listing are absolute: composition start plus position.
  const double offsetSamples = importer.timecodeOffset * rate;
  const bool timecodeOnly = name.rfind("MC_TC_", 0) == 0;  // exact to one frame
  if (expected.hasSampleNumbers) {
    EXPECT_NEAR(offsetSamples, expected.compositionStart, timecodeOnly ? rate / 24 : 1.0 + 1e-6)
        << "timecode start";
  } else {
    EXPECT_NEAR(importer.timecodeOffset, expected.compositionStartSeconds, 0.05)
        << "timecode start";
  }

  ASSERT_EQ(importer.tracks.size(), expected.tracks.size()) << "sound tracks";
  for (size_t t = 0; t < expected.tracks.size(); ++t) {
    const listing::Track& want = expected.tracks[t];
    const velm::aafimport::Track& got = importer.tracks[t];
    const std::string where = name + " track " + std::to_string(t + 1);
    const double tolerance = timecodeOnly ? rate / want.editRate + 1 : 1.0 + 1e-6;
    if (!want.name.empty() && want.name != got.name) {
      diffs << where << ": name ours '" << got.name << "' listing '" << want.name << "'\n";
    }
    if (want.solo != got.solo) diff(where, "solo", got.solo, want.solo);
    if (want.mute != got.mute) diff(where, "mute", got.mute, want.mute);
    const double pan = want.hasPan ? want.pan : 0.5;
    if (std::fabs(pan - got.mix.pan) > 1e-6) diff(where, "pan", got.mix.pan, pan);
    if (got.clips.size() != want.clips.size()) {
      diff(where, "clip count", got.clips.size(), want.clips.size());
      continue;
    }
    for (size_t c = 0; c < want.clips.size(); ++c) {
      const listing::Clip& wc = want.clips[c];
      const Clip& gc = got.clips[c];
      const std::string at = where + " clip " + std::to_string(c + 1);
      const auto near = [&](const char* what, double ours, double theirs, double tol) {
        if (std::fabs(ours - theirs) > tol) diff(at, what, ours, theirs);
      };
      near("start", gc.position * rate + offsetSamples, wc.start, tolerance);
      near("length", gc.length * rate, wc.length, tolerance);
      // The listing gives clips that play a sub-clip (it names them) source
      // offset 0 wherever the sub-clip starts in its media.
      if (wc.clipName.empty()) {
        near("source offset", gc.sourceOffset * rate, wc.sourceOffset, tolerance);
      }
      int channels = static_cast<int>(gc.sources.size());
      if (channels == 1 && gc.sources[0].channel < 0) {
        channels = std::max(1, importer.essences[static_cast<size_t>(gc.sources[0].essence)]->channels);
      }
      near("channels", channels, wc.channels, 0);
      near("fade in", gc.fadeIn * rate, wc.fadeIn, tolerance);
      near("fade out", gc.fadeOut * rate, wc.fadeOut, tolerance);
      const auto sameCurve = [&](const char* what, FadeCurve ours, FadeCurve theirs) {
        if (ours != theirs) diff(at, what, static_cast<int>(ours), static_cast<int>(theirs));
      };
      if (wc.fadeIn > 0) sameCurve("fade in curve", gc.fadeInCurve, CurveOf(wc.fadeInCurve));
      if (wc.fadeOut > 0) sameCurve("fade out curve", gc.fadeOutCurve, CurveOf(wc.fadeOutCurve));
      // An envelope whose points all have one value is a constant gain.
      const bool constant =
          !wc.volume.empty() &&
          std::all_of(wc.volume.begin(), wc.volume.end(), [&](const listing::AutomationPoint& p) {
            return p.value == wc.volume[0].value;
          });
      const double wantDb = (wc.hasGain ? wc.gainDb : 0.0) +
                            (constant ? 20 * std::log10(wc.volume[0].value) : 0.0);
      near("gain dB", 20 * std::log10(gc.gain), wantDb, 0.051);
      if (!constant) {
        // Envelope times in the listing are fractions of the clip.
        near("envelope points", gc.gainEnvelope.size(), wc.volume.size(), 0);
        for (size_t p = 0; p < std::min(wc.volume.size(), gc.gainEnvelope.size()); ++p) {
          near("envelope time", gc.gainEnvelope[p].time / gc.length, wc.volume[p].time, 0.002);
          near("envelope value", gc.gainEnvelope[p].value, wc.volume[p].value, 1e-5);
        }
      }
    }
  }
  ASSERT_EQ(importer.markers.size(), expected.markers.size()) << "markers";
  for (size_t m = 0; m < expected.markers.size(); ++m) {
    const listing::Marker& want = expected.markers[m];
    const velm::aafimport::MarkerInfo& got = importer.markers[m];
    const std::string at = name + " marker " + std::to_string(m + 1);
    // Without audio the listing has no sample numbers (all 0).
    if (expected.hasSampleNumbers &&
        std::fabs(got.position * rate + offsetSamples - want.start) > 1.0 + 1e-6) {
      diff(at, "start", got.position * rate + offsetSamples, want.start);
    }
    if (expected.hasSampleNumbers && std::fabs(got.length * rate - want.length) > 1.0 + 1e-6) {
      diff(at, "length", got.length * rate, want.length);
    }
    // 16-bit colour components in the listing; the import keeps their high bytes.
    std::string color = want.color;
    // The listing prints the raw bytes of three little-endian 16-bit components.
    if (color.size() == 13) color = "#" + color.substr(3, 2) + color.substr(7, 2) + color.substr(11, 2);
    if (color != got.color) diffs << at << ": color ours " << got.color << " listing " << color << "\n";
    const std::string label = want.label.empty() ? want.comment : want.label;
    if (got.name != want.comment && got.name != want.label) {
      diffs << at << ": name ours '" << got.name << "' listing '" << label << "'\n";
    }
  }
  EXPECT_TRUE(diffs.str().empty()) << diffs.str();
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusListing, ::testing::ValuesIn(testsupport::CorpusCases(corpuscases::kListings)), TestName);

}  // namespace
