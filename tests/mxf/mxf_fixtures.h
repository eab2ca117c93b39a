// MXF files made by an outside writer (ffmpeg) for the tests, and small
// byte-level helpers to damage or re-identify them. Tests skip when ffmpeg is
// not installed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "util/files.h"
#include "util/paths.h"

namespace mxftest {

using Args = std::vector<std::string>;

inline Args operator+(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline bool HaveFfmpeg() { return testsupport::ToolWorks({"ffmpeg", "-hide_banner", "-version"}); }

inline bool Ffmpeg(const Args& args) {
  return testsupport::ToolWorks(Args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"} +
                                args);
}

// A sine of the given length at 48 kHz; `codec` is pcm_s16le or pcm_s24le.
inline Args SineInput(double seconds, int frequency = 440) {
  return {"-f", "lavfi", "-i",
          "sine=f=" + std::to_string(frequency) + ":r=48000:d=" + std::to_string(seconds)};
}

// Raw little-endian PCM of the same sine as the MXF writers get.
inline bool RawPcm(const std::string& path, const std::string& codec, double seconds,
                   int frequency = 440, int channels = 1) {
  const std::string format = codec == "pcm_s24le" ? "s24le" : "s16le";
  return Ffmpeg(SineInput(seconds, frequency) +
                Args{"-ac", std::to_string(channels), "-c:a", codec, "-f", format, path});
}

// Avid-style OP-Atom with one mono sound track, clip-wrapped.
inline bool OpAtom(const std::string& path, const std::string& codec, double seconds, int frequency = 440) {
  return Ffmpeg(SineInput(seconds, frequency) + Args{"-c:a", codec, "-f", "mxf_opatom", path});
}

// OP1a with a small MPEG-2 picture track and the sound frame-wrapped beside it.
inline bool Op1a(const std::string& path, const std::string& codec, double seconds,
                 int channels = 1) {
  return Ffmpeg(Args{"-f", "lavfi", "-i", "color=c=black:s=32x32:r=25"} + SineInput(seconds) +
                Args{"-t", std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-c:v",
                     "mpeg2video", "-ac", std::to_string(channels), "-c:a", codec, "-f", "mxf",
                     path});
}

// D-10 (IMX): the sound is an AES3 element of eight 32-bit subframes per sample.
inline bool D10(const std::string& path, double seconds) {
  return Ffmpeg(Args{"-f", "lavfi", "-i", "color=c=black:s=720x608:r=25"} + SineInput(seconds) +
                Args{"-t", std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-c:v",
                     "mpeg2video", "-pix_fmt", "yuv422p", "-intra_vlc", "1", "-non_linear_quant",
                     "1", "-b:v", "30000k", "-minrate", "30000k", "-maxrate", "30000k", "-bufsize",
                     "1200000", "-rc_init_occupancy", "1200000", "-g", "1", "-flags",
                     "+ildct+low_delay", "-dc", "10", "-ps", "1", "-qmin", "1", "-qmax", "12",
                     "-top", "1", "-rc_max_vbv_use", "1", "-rc_min_vbv_use", "1", "-c:a",
                     "pcm_s16le", "-f", "mxf_d10", path});
}

inline std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> b;
  velm::ReadFileBytes(path, b);
  return b;
}

inline bool Store(const std::string& path, const std::vector<uint8_t>& bytes) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size());
}

// Offset of the first occurrence of needle at or after from; npos when none.
inline size_t Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from = 0) {
  auto it = std::search(hay.begin() + static_cast<long>(std::min(from, hay.size())), hay.end(),
                        needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

// The UMID of the file (source) package, and every place it occurs.
inline std::array<uint8_t, 32> FilePackageUid(const std::vector<uint8_t>& bytes) {
  std::array<uint8_t, 32> u{};
  const std::vector<uint8_t> sourcePackage = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                              0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x37, 0x00};
  const size_t set = Find(bytes, sourcePackage);
  const size_t tag = Find(bytes, {0x44, 0x01, 0x00, 0x20}, set);
  if (set == std::string::npos || tag == std::string::npos || tag + 36 > bytes.size()) return u;
  std::copy(bytes.begin() + static_cast<long>(tag + 4), bytes.begin() + static_cast<long>(tag + 36), u.begin());
  return u;
}

// Replaces every occurrence of the file package UMID with umid.
inline bool SetFilePackageUid(const std::string& path, const std::array<uint8_t, 32>& umid) {
  std::vector<uint8_t> bytes = Bytes(path);
  const auto old = FilePackageUid(bytes);
  const std::vector<uint8_t> needle(old.begin(), old.end());
  int replaced = 0;
  for (size_t at = Find(bytes, needle); at != std::string::npos; at = Find(bytes, needle, at + 32)) {
    std::copy(umid.begin(), umid.end(), bytes.begin() + static_cast<long>(at));
    ++replaced;
  }
  return replaced > 0 && Store(path, bytes);
}

// The data chunk of a canonical 44-byte-header WAV file.
inline std::vector<uint8_t> WavData(const std::string& path) {
  std::vector<uint8_t> b = Bytes(path);
  if (b.size() < 44) return {};
  return std::vector<uint8_t>(b.begin() + 44, b.end());
}

}  // namespace mxftest
