// Fixture projects that together use every kind of object the export writes:
// constant and varying gains, fades and crossfades, speed changes, pan,
// channel combiners, markers and regions, a timecode start, placeholders for
// missing and unreadable media, and WAV, AIFF and PCM (FLAC) media at sample
// rates other than the project's. Media files are written beside the project.
#pragma once

#include <string>
#include <vector>

#include "export_fixtures.h"

namespace velm_test {

struct FixtureProject {
  std::string name;
  std::string text;
  bool roundTrips = true;  // every clip's media is a file our import reads
};

// A FLAC file with only its STREAMINFO block: enough for the format probe.
inline std::vector<uint8_t> FlacHeaderBytes(int rate, int channels, int bits, int64_t frames) {
  std::vector<uint8_t> b = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  PutBe(b, 4096, 2);
  PutBe(b, 4096, 2);
  PutBe(b, 0, 3);
  PutBe(b, 0, 3);
  const uint64_t packed = (uint64_t(rate) << 44) | (uint64_t(channels - 1) << 41) |
                          (uint64_t(bits - 1) << 36) | uint64_t(frames);
  PutBe(b, packed, 8);
  b.resize(b.size() + 16, 0);  // MD5
  return b;
}

// An audio item the way REAPER saves it, each value given once.
struct FixtureItem {
  double position = 0, length = 1;
  std::string file;
  double offset = 0, volume = 1, playrate = 1;
  int chanmode = 0;
  bool mute = false;
  std::string fadeIn = "1 0 0 1 0 0 0", fadeOut = "1 0 0 1 0 0 0";
  std::string takeExtra{};  // envelopes

  std::string Text() const {
    char numbers[1024];
    std::snprintf(numbers, sizeof numbers,
                  "    <ITEM\n      POSITION %.17g\n      SNAPOFFS 0\n      LENGTH %.17g\n"
                  "      LOOP 0\n      ALLTAKES 0\n      FADEIN %s\n      FADEOUT %s\n"
                  "      MUTE %d 0\n      SEL 0\n      IID 1\n      NAME \"%s\"\n"
                  "      VOLPAN 1 0 %.17g -1\n      SOFFS %.17g\n      PLAYRATE %.17g 1 0 -1 0 0.0025\n"
                  "      CHANMODE %d\n",
                  position, length, fadeIn.c_str(), fadeOut.c_str(), mute ? 1 : 0, file.c_str(), volume, offset,
                  playrate, chanmode);
    const bool flac = file.size() > 5 && file.substr(file.size() - 5) == ".flac";
    return std::string(numbers) + takeExtra + "      <SOURCE " + (flac ? "FLAC" : "WAVE") +
           "\n        FILE \"" + file + "\"\n      >\n    >\n";
  }
};

inline std::vector<FixtureProject> WriteFixtureProjects(const ScratchFolder& dir) {
  WriteWav(dir / "dialog44.wav", 44100, 1, 16, 44100 * 5 + 17);
  WriteWav(dir / "music96.wav", 96000, 2, 24, 96000 * 4 + 5);
  WriteBytes(dir / "fx48.aif", AiffBytes(48000, 2, 16, 48000 * 3, false));
  WriteBytes(dir / "room88.aifc", AiffBytes(88200, 1, 16, 88200 * 3 + 1, true));
  WriteBytes(dir / "score.flac", FlacHeaderBytes(44100, 2, 16, 44100 * 6));
  WriteBytes(dir / "broken.wav", {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A', 'V', 'E'});

  const std::string rampEnv =
      "      <VOLENV\n        EGUID {E2}\n        ACT 1 -1\n        PT 0 0.25 0\n        PT 1 1 0\n"
      "        PT 2 0.5 0\n      >\n";
  const std::string trackEnvelopes =
      "    <VOLENV2\n      EGUID {V}\n      ACT 1 -1\n      PT 0 1 0\n      PT 3 0.5 0\n    >\n"
      "    <PANENV2\n      EGUID {P}\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 -1 0\n    >\n";
  const std::string markers =
      "  MARKER 1 0.5 \"Start\" 0 0 1 B {M1} 0\n  MARKER 2 2 \"Verse\" 1 0 1 R {M2} 0\n"
      "  MARKER 2 4.5 \"\" 1\n";

  // Mixed rates in a 48 kHz project: odd offsets and lengths, fades, a
  // crossfade, clip gains, a speed change, stereo clips, track pan and gain
  // automation, two tracks of the same name, markers and a start offset.
  FixtureItem first{0.5, 1.2345, "dialog44.wav", 0.3731};
  first.fadeIn = "1 0.25 0 1 0 0 0";
  first.fadeOut = "1 0.2345 0 1 0 0 0";
  FixtureItem second{1.5, 1.5, "dialog44.wav", 2.01, 0.5};
  second.fadeIn = "1 0.2345 0 1 0 0 0";
  FixtureItem room{3.25, 1.0007, "room88.aifc", 0.1111};
  room.takeExtra = rampEnv;
  room.mute = true;
  FixtureItem music{0.1, 3.3, "music96.wav", 0.4321};
  music.chanmode = 3;  // left channel only
  FixtureItem fast{0.25, 1, "fx48.aif"};
  fast.playrate = 2;
  FixtureItem stereo{2, 1.75, "music96.wav", 1.5};
  stereo.fadeOut = "1 0.5 0 1 0 0 0";
  const std::string mixed =
      "  PROJOFFS 3600 0 0\n  TIMEMODE 5 0 -1 25 0 0 -1\n" +
      Track("Dialog", first.Text() + second.Text() + room.Text()) +
      Track("Music", trackEnvelopes + music.Text()) +
      Track("Dialog", fast.Text() + stereo.Text(), "    VOLPAN 0.7 0.3 -1 -1 1\n    MUTESOLO 1 0 0\n") +
      markers;

  // Media that cannot be read or found: placeholders, a FLAC referenced as PCM.
  FixtureItem gone{0, 2, "gone.wav", 0.5};
  FixtureItem broken{2.5, 1, "broken.wav"};
  FixtureItem score{1, 2, "score.flac"};
  const std::string placeholders =
      Track("Missing", gone.Text() + broken.Text()) + Track("Score", score.Text());

  return {{"mixed_rates", Project(mixed), true}, {"placeholders", Project(placeholders), false}};
}

// Every fixture project exported with media referenced and embedded, into
// dir: the paths of the AAF files.
inline std::vector<std::string> ExportFixtureProjects(const ScratchFolder& dir) {
  std::vector<std::string> paths;
  for (const FixtureProject& fixture : WriteFixtureProjects(dir)) {
    for (bool embed : {false, true}) {
      velm::AafExportOptions options;
      options.searchFolders = {dir.path()};
      options.embedMedia = embed;
      velm::AafExportReport report;
      std::string error;
      const std::string path = dir / (fixture.name + (embed ? "-embedded.aaf" : ".aaf"));
      EXPECT_TRUE(velm::ExportAaf(fixture.text, path, options, report, error)) << error;
      paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace velm_test
