// How a WAV file that is not plain RIFF (RF64 or BW64) travels inside an AAF
// file: behind a new header, RIFF/WAVE whenever the data fits 32-bit sizes,
// so that every reader of the essence gets a WAV file it knows. The samples
// are still copied straight from the source file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_records.h"

namespace velm {

// The stream that replaces a 64-bit WAV file's bytes: header followed by
// length bytes of the file from offset.
struct WaveEmbedding {
  std::vector<uint8_t> header;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// False when the file is not an RF64/BW64 WAVE file with a format and a data
// chunk (a RIFF file is embedded as it is). The new header keeps the source's
// chunks before the sample data except "ds64"; it is "RIFF" when the whole
// file fits 4 GiB, else "RF64" with a new "ds64" chunk. Chunks after the
// sample data are left out.
bool PlanWaveEmbedding(const std::string& path, WaveEmbedding& out);

// Makes an embedded WAV record m use PlanWaveEmbedding when it applies.
void UseWaveEmbedding(ExportMedia& m);

}  // namespace velm
