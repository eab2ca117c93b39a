// Shared fixtures of the export tests: a scratch folder, small WAV and AIFF
// files written on the spot, and REAPER project text the way REAPER saves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/aaf_export.h"
#include "export/export_ids.h"
#include "export/project_reader.h"
#include "rpp/rpp.h"
#include "support/temp_folder.h"
#include "util/files.h"

namespace velm_test {

// A fresh folder, removed with everything in it at the end of the test.
struct ScratchFolder : testsupport::TempFolder {
  ScratchFolder() : TempFolder("velm-export-") {}
};

inline void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Sample bytes that differ from frame to frame, so copies can be compared.
inline void PutSamples(std::vector<uint8_t>& b, int64_t frames, int channels, int bits) {
  int64_t count = frames * channels * ((bits + 7) / 8);
  for (int64_t i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>((i * 7 + 3) & 0xFF));
}

// A PCM WAV file; rf64 writes the RF64 form with a ds64 chunk and 0xFFFFFFFF sizes.
inline std::vector<uint8_t> WavBytes(int rate, int channels, int bits, int64_t frames,
                                     bool rf64 = false) {
  int blockAlign = channels * ((bits + 7) / 8);
  uint64_t dataSize = static_cast<uint64_t>(frames) * blockAlign;
  std::vector<uint8_t> b;
  PutTag(b, rf64 ? "RF64" : "RIFF");
  PutLe(b, rf64 ? 0xFFFFFFFFu : 36 + dataSize, 4);
  PutTag(b, "WAVE");
  if (rf64) {
    PutTag(b, "ds64");
    PutLe(b, 28, 4);
    PutLe(b, 36 + 28 + 8 + dataSize, 8);  // RIFF size
    PutLe(b, dataSize, 8);
    PutLe(b, frames, 8);
    PutLe(b, 0, 4);
  }
  PutTag(b, "fmt ");
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);
  PutLe(b, channels, 2);
  PutLe(b, rate, 4);
  PutLe(b, static_cast<uint64_t>(rate) * blockAlign, 4);
  PutLe(b, blockAlign, 2);
  PutLe(b, bits, 2);
  PutTag(b, "data");
  PutLe(b, rf64 ? 0xFFFFFFFFu : dataSize, 4);
  PutSamples(b, frames, channels, bits);
  return b;
}

inline void WriteWav(const std::string& path, int rate, int channels, int bits, int64_t frames) {
  WriteBytes(path, WavBytes(rate, channels, bits, frames));
}

// The 80-bit extended float of an AIFF "COMM" chunk for a whole-number rate.
inline void PutExtended(std::vector<uint8_t>& b, uint32_t rate) {
  int exponent = 16383 + 31;
  uint64_t mantissa = static_cast<uint64_t>(rate) << 32;
  while (!(mantissa & 0x8000000000000000ull)) {
    mantissa <<= 1;
    --exponent;
  }
  PutBe(b, exponent, 2);
  PutBe(b, mantissa, 8);
}

inline std::vector<uint8_t> AiffBytes(int rate, int channels, int bits, int64_t frames, bool aifc) {
  uint64_t dataSize = static_cast<uint64_t>(frames) * channels * ((bits + 7) / 8);
  std::vector<uint8_t> body;
  PutTag(body, aifc ? "AIFC" : "AIFF");
  if (aifc) {
    PutTag(body, "FVER");
    PutBe(body, 4, 4);
    PutBe(body, 0xA2805140u, 4);
  }
  PutTag(body, "COMM");
  PutBe(body, aifc ? 24 : 18, 4);
  PutBe(body, channels, 2);
  PutBe(body, frames, 4);
  PutBe(body, bits, 2);
  PutExtended(body, rate);
  if (aifc) {
    PutTag(body, "NONE");
    body.push_back(0);  // empty Pascal string, padded to an even size
    body.push_back(0);
  }
  PutTag(body, "SSND");
  PutBe(body, dataSize + 8, 4);
  PutBe(body, 0, 4);
  PutBe(body, 0, 4);
  PutSamples(body, frames, channels, bits);
  std::vector<uint8_t> b;
  PutTag(b, "FORM");
  PutBe(b, body.size(), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A project chunk the way REAPER saves it, around the given lines.
inline std::string Project(const std::string& body, int sampleRate = 48000) {
  return "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1734300000\n"
         "  RIPPLE 0\n  GROUPOVERRIDE 0 0 0\n  AUTOXFADE 129\n"
         "  SAMPLERATE " + std::to_string(sampleRate) + " 0 0\n"
         "  <RECORD_CFG\n    ZXZhdxgAAQ==\n  >\n" + body + ">\n";
}

inline std::string Track(const std::string& name, const std::string& body,
                         const std::string& mix = "    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n") {
  return "  <TRACK {6F5A1C2B-3D4E-4F60-8A9B-0C1D2E3F4A5B}\n"
         "    NAME \"" + name + "\"\n    PEAKCOL 16576\n    BEAT -1\n    AUTOMODE 0\n" + mix +
         "    IPHASE 0\n    NCHAN 2\n"
         "    TRACKID {6F5A1C2B-3D4E-4F60-8A9B-0C1D2E3F4A5B}\n    MAINSEND 1 0\n" +
         body + "  >\n";
}

// An audio item over a file. itemLines go first (the item's own values are
// read from the first line of each name), takeLines after the take's defaults
// (take values are read in order); source replaces the take's source chunk.
inline std::string Item(double position, double length, const std::string& file,
                        const std::string& itemLines = "", const std::string& takeLines = "",
                        const std::string& source = "") {
  char head[160];
  std::snprintf(head, sizeof head, "    <ITEM\n      POSITION %.17g\n      SNAPOFFS 0\n      LENGTH %.17g\n",
                position, length);
  return std::string(head) + itemLines +
         "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n"
         "      MUTE 0 0\n      SEL 0\n      IGUID {11111111-2222-3333-4444-555555555555}\n"
         "      IID 1\n      NAME \"" + file + "\"\n      VOLPAN 1 0 1 -1\n      SOFFS 0\n"
         "      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n"
         "      GUID {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\n" + takeLines +
         (source.empty() ? "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n" : source) +
         "    >\n";
}

// Reads a project text the way the exporter does and keeps the results.
struct ReadResult {
  velm::AafExportOptions options;
  velm::ExportWarnings warnings;
  velm::ExportIds ids{42};
  velm::AafExportReport report;
  velm::ExportSession session;

  void Read(const std::string& text) {
    velm::RppTree project;
    std::string error;
    ASSERT_TRUE(velm::ParseRpp(text, project, error)) << error;
    velm::ReadContext ctx{options, warnings, ids, report, session};
    velm::ReadProject(project.Root(), ctx);
  }
  const std::vector<velm::ClipOut>& Clips(size_t track = 0) const {
    return session.tracks.at(track).clips;
  }
};

}  // namespace velm_test
