// Export with converted and consolidated media: every source ends up a WAV
// at the project rate, a consolidated export plays the same samples at the
// same places once imported again, and nothing existing is overwritten.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "export/aaf_view.h"
#include "rpp/rpp.h"
#include "run_velmora.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct Folder : testsupport::TempFolder {
  Folder() : TempFolder("velm-exportmedia-") {}
};

// Whether an encoder is installed: it runs and reports its version.
bool Have(const char* tool) { return testsupport::ToolWorks({tool, "--version"}); }
bool Encode(const std::vector<std::string>& command) { return testsupport::ToolWorks(command); }

// Tones and noise, different per channel; noise makes every frame distinct.
void WriteAudio(const std::string& path, int format, int rate, int channels, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  const int64_t frames = static_cast<int64_t>(seconds * rate);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<double> block;
  for (int64_t i = 0; i < frames;) {
    const int64_t n = std::min<int64_t>(frames - i, 65536);
    block.resize(static_cast<size_t>(n * channels));
    for (int64_t k = 0; k < n; ++k)
      for (int c = 0; c < channels; ++c)
        block[k * channels + c] = 0.3 * std::sin(2 * kPi * (220.0 * (c + 1)) * (i + k) / rate) +
                                  noise(rng);
    sf_writef_double(f, block.data(), n);
    i += n;
  }
  sf_close(f);
}

std::string ItemText(double position, double length, double offset, const std::string& file,
                     const std::string& type = "WAVE") {
  char head[200];
  std::snprintf(head, sizeof head,
                "    <ITEM\n      POSITION %.17g\n      LENGTH %.17g\n      SOFFS %.17g\n", position,
                length, offset);
  return std::string(head) + "      <SOURCE " + type + "\n        FILE \"" + file +
         "\"\n      >\n    >\n";
}

std::string TrackText(const std::string& name, const std::string& items) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + items + "  >\n";
}

std::string ProjectText(const std::string& tracks) {
  return "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1734300000\n  SAMPLERATE 48000 0 0\n" +
         tracks + ">\n";
}

void WriteText(const std::string& path, const std::string& text) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f.get());
}

// What an item plays: its track, position and the frames under it, read from
// its file at its source offset (silence before the file's start).
struct Played {
  std::string track;
  int64_t position = 0;
  std::vector<int> frames;
};

std::vector<Played> PlayedBy(const std::string& rppPath) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(velm::ReadFileBytes(rppPath, bytes));
  velm::RppTree project;
  std::string error;
  EXPECT_TRUE(velm::ParseRpp(std::string(bytes.begin(), bytes.end()), project, error)) << error;
  std::vector<Played> out;
  for (const velm::RppNode* track : project.Root().Children("TRACK")) {
    const velm::RppNode* name = track->Child("NAME");
    for (const velm::RppNode* item : track->Children("ITEM")) {
      Played p;
      p.track = name ? name->Token(1) : "";
      const double position = item->Child("POSITION")->Num(1, 0);
      const double length = item->Child("LENGTH")->Num(1, 0);
      const velm::RppNode* soffs = item->Child("SOFFS");
      const double offset = soffs ? soffs->Num(1, 0) : 0;
      std::string file(item->Child("SOURCE")->Child("FILE")->Token(1));
      if (!velm::IsAbsolutePath(file)) file = velm::JoinPath(velm::DirName(rppPath), file);
      SF_INFO info{};
      SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
      EXPECT_NE(f, nullptr) << file;
      if (!f) continue;
      p.position = std::llround(position * 48000);
      const int64_t start = std::llround(offset * info.samplerate);
      const int64_t count = std::llround(length * info.samplerate);
      p.frames.assign(static_cast<size_t>(count * info.channels), 0);
      const int64_t skip = std::max<int64_t>(-start, 0);
      if (skip < count) {
        sf_seek(f, start + skip, SEEK_SET);
        sf_readf_int(f, p.frames.data() + skip * info.channels, count - skip);
      }
      sf_close(f);
      out.push_back(std::move(p));
    }
  }
  return out;
}

// Every source mob's descriptor, as (class, sample rate).
std::vector<std::pair<std::string, int>> Descriptors(const std::string& aafPath) {
  velm_test::AafView view;
  std::vector<std::pair<std::string, int>> out;
  if (!view.Open(aafPath)) return out;
  for (auto mob : view.MobsOf("SourceMob")) {
    auto d = view.Ref(mob, "SourceMob", "EssenceDescription");
    if (!d) continue;
    const velm::AafRational r = view.reader.Rational(d, view.Pid("FileDescriptor", "SampleRate"));
    out.emplace_back(view.Class(d), r.denominator ? r.numerator / r.denominator : 0);
  }
  return out;
}

TEST(ExportMedia, ConvertedExportsDescribeOnlyWavFilesAtTheProjectRate) {
  Folder dir;
  std::string items;
  WriteAudio(dir / "a96.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2, 3);
  WriteAudio(dir / "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 1, 3);
  WriteAudio(dir / "a44.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 3);
  WriteAudio(dir / "src44.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3);
  WriteAudio(dir / "src48.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 3);
  items += ItemText(0, 1, 0.5, "a96.wav") + ItemText(2, 1, 0, "a.aiff") +
           ItemText(4, 1, 1, "a44.aiff");
  std::vector<std::string> encoded;
  if (Have("flac")) {
    ASSERT_TRUE(Encode({"flac", "-s", "-f", "-o", dir / "a48.flac", dir / "src48.wav"}));
    ASSERT_TRUE(Encode({"flac", "-s", "-f", "-o", dir / "a44.flac", dir / "src44.wav"}));
    encoded.insert(encoded.end(), {"a48.flac", "a44.flac"});
  }
  if (Have("lame") && Encode({"lame", "--quiet", dir / "src44.wav", dir / "a.mp3"}))
    encoded.push_back("a.mp3");
  if (Have("oggenc") && Encode({"oggenc", "-Q", "-o", dir / "a.ogg", dir / "src44.wav"}))
    encoded.push_back("a.ogg");
  if (Have("opusenc") && Encode({"opusenc", "--quiet", dir / "src44.wav", dir / "a.opus"}))
    encoded.push_back("a.opus");
  double position = 6;
  for (const std::string& name : encoded) {
    items += ItemText(position, 1, 0.25, name, "MP3");
    position += 2;
  }
  WriteText(dir / "p.rpp", ProjectText(TrackText("Mixed", items)));
  const size_t sources = 3 + encoded.size();

  for (bool embed : {false, true}) {
    SCOPED_TRACE(embed ? "embedded" : "referenced");
    const std::string aaf = dir / (embed ? "e.aaf" : "r.aaf");
    std::vector<std::string> args = {"export", dir / "p.rpp", "-o", aaf, "--convert"};
    if (embed) args.push_back("--embed");
    const CommandRun run = Velmora(args);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("referenced as PCM"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a96.wav (WAV to WAV, 96000 Hz to 48000 Hz, 24-bit kept)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::to_string(sources) + " media files (" +
                           std::to_string(embed ? sources : 0) + " embedded)"),
              std::string::npos)
        << run.out;
    const auto descriptors = Descriptors(aaf);
    EXPECT_EQ(descriptors.size(), sources);
    for (const auto& [cls, rate] : descriptors) {
      EXPECT_EQ(cls, "WAVEDescriptor");
      EXPECT_EQ(rate, 48000);
    }
    // An AIFF file at the project rate becomes a WAV file too, sample for sample.
    EXPECT_NE(run.out.find("a.aiff (AIFF to WAV, 16-bit kept)"), std::string::npos) << run.out;
    EXPECT_TRUE(velm::FileExists(dir / (std::string(embed ? "e" : "r") + "-media/a96.wav")));
  }
}

TEST(ExportMedia, ConsolidatedExportsPlayTheSameSamplesAtTheSamePlaces) {
  Folder dir;
  // A long file used by short clips: near its start and end (handles clamp),
  // twice close together (merged), and far apart; a same-rate AIFF; a
  // same-rate FLAC (converted, then consolidated).
  WriteAudio(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 120);
  WriteAudio(dir / "b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 2, 20);
  std::string longItems = ItemText(0, 2, 0.3, "long.wav") + ItemText(3, 1.5, 60, "long.wav") +
                          ItemText(5, 1, 61.7, "long.wav") + ItemText(7, 2.5, 117.8, "long.wav");
  std::string otherItems = ItemText(1, 3, 10.25, "b.aiff");
  const bool flac = Have("flac");
  if (flac) {
    WriteAudio(dir / "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 30);
    ASSERT_TRUE(Encode({"flac", "-s", "-f", "-o", dir / "c.flac", dir / "c.wav"}));
    otherItems += ItemText(6, 2, 20, "c.flac", "FLAC");
  }
  WriteText(dir / "p.rpp", ProjectText(TrackText("Long", longItems) + TrackText("Other", otherItems)));
  const std::vector<Played> original = PlayedBy(dir / "p.rpp");

  for (bool embed : {false, true}) {
    SCOPED_TRACE(embed ? "embedded" : "referenced");
    const std::string tag = embed ? "e" : "r";
    const std::string aaf = dir / (tag + ".aaf");
    std::vector<std::string> args = {"export", dir / "p.rpp", "-o", aaf, "--consolidate",
                                      "--handles", "0.5"};
    if (flac) args.push_back("--convert");
    if (embed) args.push_back("--embed");
    const CommandRun run = Velmora(args);
    ASSERT_EQ(run.status, 0) << run.out;
    // long.wav: [0, 2.8], [59.5, 62.2] merged from two clips, [117.3, 120].
    EXPECT_NE(run.out.find("long.wav -> long_3"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("long_4"), std::string::npos) << run.out;
    if (embed) {
      // Embedded WAV parts go straight into the AAF file, and so do those of
      // converted sources (--convert, when flac is there to make one): the
      // converted files are gone with the folder they were written to.
      // Without --convert the AIFF file's part is a new WAV file there.
      if (flac) {
        EXPECT_FALSE(fs::exists(dir / (tag + "-media"))) << run.out;
      } else {
        std::vector<std::string> names;
        std::vector<bool> folders;
        velm::ListDirectory(dir / (tag + "-media"), names, folders);
        EXPECT_EQ(names, std::vector<std::string>{"b.wav"}) << run.out;
      }
      EXPECT_LT(velm::FileSize(aaf), 6 * 1000 * 1000);  // 4 MB kept of 44 MB of sources
    } else {
      // 2.8 s kept; a JUNK chunk puts the samples where they are in the
      // source's pages (after its 44-byte header), so the kernel copies them.
      const int64_t header = velm::FileSize(dir / (tag + "-media/long_1.wav")) - 134400 * 6;
      EXPECT_GE(header, 44 + 610);
      EXPECT_EQ(header % 4096, 44);
      EXPECT_FALSE(velm::FileExists(dir / (tag + "-media/c.full.wav")));
    }

    const std::string back = dir / (tag + "-back.rpp");
    const CommandRun imported =
        Velmora({"import", aaf, "-o", back, "--media-folder", dir / (tag + "-back-media")});
    ASSERT_EQ(imported.status, 0) << imported.out;
    const std::vector<Played> again = PlayedBy(back);
    ASSERT_EQ(again.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(again[i].track, original[i].track);
      EXPECT_EQ(again[i].position, original[i].position);
      ASSERT_EQ(again[i].frames.size(), original[i].frames.size());
      EXPECT_TRUE(again[i].frames == original[i].frames);
    }
  }
}

TEST(ExportMedia, NewFilesNeverReplaceExistingOnesAndUndecodableSourcesWarn) {
  Folder dir;
  WriteAudio(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2);
  WriteText(dir / "junk.mp3", "no audio in here, only text that no decoder accepts as a frame");
  fs::create_directories(dir / "out");
  WriteText(dir / "out/a.wav", "keep");
  WriteText(dir / "p.rpp", ProjectText(TrackText(
                               "T", ItemText(0, 1, 0, "a.wav") + ItemText(2, 1, 0, "junk.mp3", "MP3"))));
  const CommandRun run = Velmora(
      {"export", dir / "p.rpp", "-o", dir / "p.aaf", "--convert", "--media-out", dir / "out"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(velm::FileSize(dir / "out/a.wav"), 4);
  EXPECT_TRUE(velm::FileExists(dir / "out/a (2).wav"));
  EXPECT_NE(run.out.find("Could not read the format of junk.mp3 (assumed stereo)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("- a.wav -> a (2).wav"), std::string::npos) << run.out;
}

}  // namespace
