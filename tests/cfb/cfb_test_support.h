// Helpers shared by the compound file tests: temporary files, byte patterns,
// raw little-endian access and the olefile cross-check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cfb/cfb_writer.h"
#include "support/olefile.h"
#include "support/run_program.h"
#include "util/files.h"
#include "util/utf.h"
#include "util/platform.h"

namespace cfbtest {

inline std::string TempPath(const std::string& name) {
  return velm::TempDirectory() + "/velm_cfb_" + std::to_string(velm::platform::ProcessId()) + "_" + name;
}

// A temporary path that is deleted when the test ends.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& name) : path(TempPath(name)) { velm::RemoveFile(path); }
  ~TempFile() { velm::RemoveFile(path); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<uint8_t>(x);
  }
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (!f) return false;
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  velm::ReadFileBytes(path, out);
  return out;
}

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<uint32_t>(b.at(at + 2)) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void SetU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void SetU64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline std::u16string U(const std::string& utf8) { return velm::Utf8ToUtf16(utf8); }

inline velm::CfbWriter::Clsid MakeClsid(uint8_t seed) {
  velm::CfbWriter::Clsid c{};
  for (int i = 0; i < 16; ++i) c[i] = static_cast<uint8_t>(seed + 17 * i);
  return c;
}

// The directory order of sibling names, written out independently of the
// code: shorter names first, then by upper-cased units (a-z and Latin-1
// letters, but not the division sign U+00F7).
inline bool ExpectedBefore(const std::u16string& a, const std::u16string& b) {
  auto up = [](char16_t c) -> char16_t {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
  };
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]);
  return false;
}

inline bool HaveOlefile() { return !testsupport::PythonWithOlefile().empty(); }

inline std::string Hex(const velm::CfbWriter::Clsid& c) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : c) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

inline std::string JsonString(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t u : text) {
    if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
      out += static_cast<char>(u);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out + "\"";
}

// Describes what a writer is about to write, for olefile_check.py. In-memory
// stream content is saved to files named after contentPrefix. Call before
// Write, which loads small file-backed streams into memory.
inline std::string Manifest(const velm::CfbWriter& w, const std::string& contentPrefix,
                            std::vector<std::string>& contentFiles) {
  std::string json = "{\"header_clsid\": \"" + Hex(w.headerClsid) + "\", \"entries\": [";
  for (size_t i = 0; i < w.nodes.size(); ++i) {
    const velm::CfbWriter::Node& n = w.nodes[i];
    std::vector<std::u16string> path;
    for (int p = static_cast<int>(i); p > 0; p = w.nodes[static_cast<size_t>(p)].parent)
      path.insert(path.begin(), w.nodes[static_cast<size_t>(p)].name);
    json += i ? ", {" : "{";
    json += "\"path\": [";
    for (size_t k = 0; k < path.size(); ++k) json += (k ? ", " : "") + JsonString(path[k]);
    json += "], \"type\": ";
    json += n.type == 5 ? "\"root\"" : n.type == 1 ? "\"storage\"" : "\"stream\"";
    json += ", \"clsid\": \"" + Hex(n.clsid) + "\", \"size\": " + std::to_string(n.size);
    if (n.type == 2) {
      std::string file = n.sourcePath;
      uint64_t offset = n.sourceOffset;
      if (file.empty()) {
        file = contentPrefix + std::to_string(i);
        WriteBytes(file, n.data);
        contentFiles.push_back(file);
        offset = 0;
      }
      json += ", \"content_file\": \"" + file + "\", \"content_offset\": " + std::to_string(offset);
    }
    json += "}";
  }
  return json + "]}";
}

// Runs olefile_check.py on file against manifest; returns its output.
inline std::string RunOlefileCheck(const std::string& file, const std::string& manifestJson) {
  TempFile manifest("manifest.json");
  {
    velm::FilePtr f(velm::OpenFile(manifest.path, "wb"));
    std::fwrite(manifestJson.data(), 1, manifestJson.size(), f.get());
  }
  testsupport::RunOptions folded;
  folded.errors = testsupport::ErrorOutput::kFolded;
  return testsupport::UnixLines(
      testsupport::RunProgram({testsupport::PythonWithOlefile(),
                               VELM_SOURCE_DIR "/tests/cfb/olefile_check.py", file, manifest.path},
                              folded)
          .out);
}

}  // namespace cfbtest
