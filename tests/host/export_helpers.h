// Small projects and media files for the export tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/sparse_file.h"
#include "util/files.h"

namespace {

// A mono 16-bit WAV file of the given length in samples at 48 kHz.
inline void WriteWav(const std::string& path, uint32_t frames) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  std::string d = "RIFF";
  u32(d, 36 + frames * 2);
  d += "WAVEfmt ";
  u32(d, 16);
  u16(d, 1);
  u16(d, 1);
  u32(d, 48000);
  u32(d, 96000);
  u16(d, 2);
  u16(d, 16);
  d += "data";
  u32(d, frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16(d, static_cast<uint16_t>(i * 97));
  velm::FilePtr f(velm::OpenFile(path, "wb"));  // UTF-8 paths on every system
  if (f) std::fwrite(d.data(), 1, d.size(), f.get());
}

// One track with one half-second item playing the given file.
inline std::string Project(const std::string& mediaFile, const std::string& itemExtra = "") {
  return "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n"
         "  SAMPLERATE 48000 0 0\n"
         "  <TRACK\n"
         "    NAME Dialog\n"
         "    <ITEM\n"
         "      POSITION 1\n"
         "      LENGTH 0.5\n" +
         itemExtra +
         "      <SOURCE WAVE\n"
         "        FILE \"" + mediaFile + "\"\n"
         "      >\n"
         "    >\n"
         "  >\n"
         ">\n";
}

inline std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  std::sort(names.begin(), names.end());
  return names;
}

// A mono 16-bit WAV of silence at 48 kHz, stored sparse so that a large one
// costs no disk until it is copied.
inline void WriteSilentWav(const std::string& path, uint32_t frames) {
  WriteWav(path, 0);
  std::string header;
  {
    std::ifstream in(path, std::ios::binary);
    header.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(4, 36 + frames * 2);
  put32(40, frames * 2);
  std::ofstream(path, std::ios::binary) << header;
  testsupport::GrowFile(path, 44 + static_cast<uint64_t>(frames) * 2);
}

}  // namespace
