// Extraction of embedded audio essence into WAV or AIFF files in the media
// folder, copied in bounded pieces and reused by later imports.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "aaf/model_ids.h"
#include "import/importer.h"
#include "import/media_names.h"
#include "import/riff_chunks.h"
#include "media/probe.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/pending_file.h"

namespace velm {
namespace aafimport {
namespace {

constexpr size_t kCopyPiece = 1048576;
// Bytes copied between two progress reports.
constexpr uint64_t kProgressPiece = uint64_t{64} << 20;
const char kExtracting[] = "Extracting embedded media";

// What precedes the stored essence in the extracted file.
enum class HeaderResult { kOk, kSkip, kUnsupported };

// "FORM", size, form type, the summary's "COMM" chunk, "SSND" with offset 0.
HeaderResult AiffHeaderFromSummary(const std::vector<uint8_t>& summary, uint64_t size,
                                   std::vector<uint8_t>& header) {
  ChunkRef comm;
  if (summary.size() < 20 || !FindChunk(summary, "COMM", true, -1, comm)) {
    return HeaderResult::kUnsupported;
  }
  header.assign({'F', 'O', 'R', 'M', 0, 0, 0, 0});
  header.insert(header.end(), summary.begin() + 8, summary.begin() + 12);
  header.insert(header.end(), summary.begin() + static_cast<std::ptrdiff_t>(comm.start),
                summary.begin() + static_cast<std::ptrdiff_t>(comm.start + 8 + comm.size));
  if (comm.size & 1u) header.push_back(0);
  header.insert(header.end(), {'S', 'S', 'N', 'D'});
  PutBe32(header, static_cast<uint32_t>(size + 8));
  header.insert(header.end(), 8, 0);
  const uint32_t formSize = static_cast<uint32_t>(header.size() + size - 8);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(formSize >> (24 - 8 * i));
  return HeaderResult::kOk;
}

}  // namespace

bool Importer::EnsureMediaDir() {
  if (!mediaDir.empty()) return true;
  if (mediaDirFailed) return false;
  const std::string stem = FileStem(path);
  std::vector<std::string> candidates;
  if (!convertOptions.mediaFolder.empty()) candidates.push_back(convertOptions.mediaFolder);
  candidates.push_back(JoinPath(DirName(path), stem + "-media"));
  candidates.push_back(JoinPath(JoinPath(TempDirectory(), "aaf-import"), stem));
  for (const std::string& candidate : candidates) {
    const std::string dir = NativeSeparators(candidate);
    if (CreateDirectories(dir)) {
      mediaDir = dir;
      report.extractedMediaFolder = dir;
      return true;
    }
  }
  mediaDirFailed = true;
  Warn("Could not create a folder for the extracted audio files");
  return false;
}

std::string Importer::UniqueMediaPath(const std::string& name, const std::string& ext,
                                      uint64_t size) {
  std::string base = SanitiseMediaName(name);
  // Premiere names embedded audio after its file ("take.wav"): no "take.wav.wav".
  const std::string dotExt = "." + ToLower(ext);
  if (base.size() > dotExt.size() && ToLower(base).compare(base.size() - dotExt.size(), dotExt.size(), dotExt) == 0)
    base.erase(base.size() - dotExt.size());
  for (int n = 1;; ++n) {
    const std::string fileName =
        n == 1 ? base + "." + ext : base + "_" + std::to_string(n) + "." + ext;
    const std::string lower = ToLower(fileName);
    if (usedMediaNames.count(lower)) continue;
    const std::string candidate = NativeSeparators(JoinPath(mediaDir, fileName));
    if (FileExists(candidate) && FileSize(candidate) != static_cast<int64_t>(size)) continue;
    usedMediaNames.insert(lower);
    return candidate;
  }
}

std::string Importer::ExtractEmbedded(Essence& e) {
  e.extractionTried = true;
  const int stream = reader.StreamEntry(e.essenceData, aaf::EssenceData::Data);
  if (stream < 0) {
    Warn("Embedded audio data is missing");
    return std::string();
  }
  if (!EnsureMediaDir()) return std::string();
  CfbReader& cfb = reader.Cfb();
  const uint64_t size = cfb.StreamSize(stream);
  uint8_t start[12] = {};
  const bool haveStart = size >= 12 && cfb.ReadStreamRange(stream, 0, 12, start);

  std::vector<uint8_t> header;
  std::string ext;
  HeaderResult result = HeaderResult::kOk;
  const bool wave = haveStart && std::memcmp(start + 8, "WAVE", 4) == 0 &&
                    (std::memcmp(start, "RIFF", 4) == 0 || std::memcmp(start, "RF64", 4) == 0 ||
                     std::memcmp(start, "BW64", 4) == 0);
  if (wave) {
    ext = "wav";  // a complete WAV file, 64-bit sizes included
  } else if (haveStart && std::memcmp(start, "FORM", 4) == 0) {
    ext = "aif";
  } else if (reader.IsA(e.descriptor, aaf::WAVEDescriptor::kClass)) {
    // WAVE essence is a whole WAV file. Anything else behind a WAVE
    // descriptor (the header of a format we do not know, or no header) would
    // play its first bytes as samples: a click at best.
    Warn("Embedded WAVE audio without a RIFF or RF64 header was skipped");
    return std::string();
  } else if (reader.IsA(e.descriptor, aaf::AIFCDescriptor::kClass)) {
    const AafReader::Prop* summary = reader.Find(e.descriptor, aaf::AIFCDescriptor::Summary);
    if (!summary) return std::string();
    result = AiffHeaderFromSummary(summary->data.ToVector(), size, header);
    ext = "aif";
  } else if (reader.IsA(e.descriptor, aaf::SoundDescriptor::kClass)) {
    const int64_t channels =
        static_cast<int64_t>(reader.UInt(e.descriptor, aaf::SoundDescriptor::Channels, 1));
    const int64_t bits =
        static_cast<int64_t>(reader.UInt(e.descriptor, aaf::SoundDescriptor::QuantizationBits, 16));
    AafRational rate = reader.Rational(e.descriptor, aaf::SoundDescriptor::AudioSamplingRate);
    if (rate.numerator <= 0) rate = reader.Rational(e.descriptor, aaf::FileDescriptor::SampleRate);
    if (channels <= 0 || bits <= 0 || channels > 0xFFFF || bits > 0xFFFF ||
        rate.numerator <= 0 || rate.denominator <= 0) {
      return std::string();
    }
    const long sampleRate =
        std::lround(static_cast<double>(rate.numerator) / rate.denominator);
    header = WavHeader(static_cast<int>(channels), static_cast<int>(sampleRate),
                       static_cast<int>(bits), false, size);
    ext = "wav";
  } else {
    result = HeaderResult::kUnsupported;
  }
  if (result == HeaderResult::kUnsupported) {
    Warn("Embedded audio in an unsupported format was skipped");
    return std::string();
  }

  const uint64_t total = header.size() + size;
  const std::string target = UniqueMediaPath(e.name, ext, total);
  if (FileExists(target) && FileSize(target) == static_cast<int64_t>(total)) {
    MediaProgress(kExtracting, size);  // extracted by an earlier import
  } else {
    // Written under a temporary name: an interrupted run must not leave a
    // file of the final name that a later import would reuse.
    PendingFile pending(target, ".part");
    std::FILE* out = pending.Open();
    if (!out) {
      Warn("Could not write extracted audio: " + target);
      return std::string();
    }
    bool ok = header.empty() || std::fwrite(header.data(), 1, header.size(), out) == header.size();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, size)));
    // In parts, so that a long extraction shows its progress and can stop.
    for (uint64_t done = 0; ok && done < size;) {
      MediaProgress(kExtracting, 0);
      const uint64_t part = std::min<uint64_t>(kProgressPiece, size - done);
      ok = cfb.CopyStreamRange(stream, done, part, out, buffer);
      done += part;
      MediaProgress(kExtracting, part);
    }
    if (ok) ok = pending.Commit();
    if (!ok) {
      Warn("Could not extract embedded audio: " + e.name);
      return std::string();
    }
  }
  e.path = target;
  MediaInfo info;
  if (ProbeAudioFile(target, info) && info.channels > 0) {
    e.channels = info.channels;
    e.sampleRate = info.sampleRate;
    e.length = info.lengthSeconds;
  }
  return target;
}

}  // namespace aafimport
}  // namespace velm
