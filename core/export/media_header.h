// Reads the format of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file from its
// chunk headers, and builds the header bytes that an AAF descriptor carries as
// its summary. Audio data is never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_records.h"

namespace velm {

struct MediaHeader {
  int32_t format = 0;  // 1 WAV family, 2 AIFF family, 0 neither
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bits = 16;
  int64_t length = 0;  // sample frames
  std::vector<uint8_t> summary;
};

// Fills out from the file's header; out.format stays 0 when the file is not a
// readable WAV or AIFF file (channels and bits may still have been read).
void ScanMediaHeader(const std::string& path, MediaHeader& out);

// Copies what a header tells (format, rate, channels, bits, length and the
// descriptor summary) into a media record.
void TakeMediaHeader(MediaHeader&& header, ExportMedia& m);

// Fills out as for a WAV file with this "fmt " chunk and dataSize bytes of
// samples (format stays 0 when the chunk does not describe audio).
void DescribeWav(const std::vector<uint8_t>& format, uint64_t dataSize, MediaHeader& out);

// The file:// URL of a path, with every byte outside [A-Za-z0-9-._~/:]
// percent-encoded.
std::string FileUrl(const std::string& path);

}  // namespace velm
