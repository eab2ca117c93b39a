// velmora probe FILE... — the format, rate, channels and length of audio files.
#include "commands.h"

#include "media/probe.h"
#include "util/files.h"
#include "util/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

const char kUsage[] =
    "usage: velmora probe [--] FILE...\n"
    "\n"
    "Reads the header of each audio file (WAV, RF64, AIFF, AIFC, FLAC) and prints\n"
    "one line per file: its format, sample rate, channel count and length.\n"
    "Exits with 1 when any file is not a readable audio file.\n";

// The container named by the file's first bytes; the probe has already
// accepted the file, so one of these matches.
std::string FormatName(const std::string& path) {
  velm::FilePtr f(velm::OpenFile(path, "rb"));
  char head[12] = {};
  if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head) return "audio";
  if (std::memcmp(head, "RIFF", 4) == 0) return "WAV";
  if (std::memcmp(head, "RF64", 4) == 0) return "RF64";
  if (std::memcmp(head, "fLaC", 4) == 0) return "FLAC";
  if (std::memcmp(head, "FORM", 4) == 0) return std::memcmp(head + 8, "AIFC", 4) == 0 ? "AIFC" : "AIFF";
  return "audio";
}

}  // namespace

int RunProbe(const Args& args) {
  std::vector<std::string> files;
  bool optionsDone = false;
  for (const auto& a : args) {
    if (!optionsDone && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      PrintError("probe: unknown option '" + a + "'");
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    PrintError("probe: no files given");
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  for (const auto& path : files) {
    velm::MediaInfo info;
    if (!velm::ProbeAudioFile(path, info)) {
      std::printf("%s: not a readable audio file\n", path.c_str());
      status = 1;
      continue;
    }
    // Milliseconds are plenty for a listing.
    const std::string length = velm::FormatDouble(std::round(info.lengthSeconds * 1000) / 1000);
    std::printf("%s: %s, %d Hz, %d ch, %s s\n", path.c_str(), FormatName(path).c_str(),
                static_cast<int>(info.sampleRate), static_cast<int>(info.channels),
                length.c_str());
  }
  return status;
}

}  // namespace cli
