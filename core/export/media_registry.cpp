// Registration of the media files that items play: one record per resolved
// path, with the format read once from the file's header (or a probe).
#include <algorithm>
#include <cmath>

#include "export/media_header.h"
#include "export/project_reader.h"
#include "export/wave_embedding.h"
#include "media/probe.h"
#include "transcode/sound_file.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {

namespace {

// Reads the format through the built-in probe, then the caller's probe; true
// with info filled when either gives a sample rate.
bool ProbeFormat(const std::string& path, const AafExportOptions& options, MediaInfo& info) {
  info = MediaInfo();
  if (ProbeAudioFile(path, info)) return info.sampleRate > 0;
  info = MediaInfo();
  if (options.probe && options.probe(path, info) && info.sampleRate > 0) return true;
  // A file that is to be converted is decoded anyway: its decoder knows it.
  SourceFormat decoded;
  std::string error;
  if (!options.convertMedia || !ReadSourceFormat(path, decoded, error)) return false;
  info.sampleRate = decoded.sampleRate;
  info.channels = decoded.channels;
  info.lengthSeconds = static_cast<double>(decoded.frames) / decoded.sampleRate;
  return true;
}

}  // namespace

int32_t FindOrAddMedia(const std::string& path, ReadContext& ctx) {
  ExportSession& s = ctx.session;
  auto known = s.mediaIndex.find(path);
  if (known != s.mediaIndex.end()) return known->second;

  ExportMedia m;
  m.path = path;
  m.exists = FileExists(path);
  m.fileSize = std::max<int64_t>(FileSize(path), 0);
  MediaHeader header;
  ScanMediaHeader(path, header);
  TakeMediaHeader(std::move(header), m);
  if (m.format == kMediaPcm && m.exists) {
    MediaInfo info;
    if (ProbeFormat(path, ctx.options, info)) {
      m.sampleRate = info.sampleRate;
      m.channels = std::max(info.channels, 1);
      m.length = RoundToSamples(info.sampleRate * info.lengthSeconds);
      const std::string warning =
          "Not a WAV/AIFF file, referenced as PCM (other applications may not open it): " +
          FileName(path);
      // With conversion the warning stands only for a file that cannot be decoded.
      if (ctx.options.convertMedia)
        m.deferredWarning = warning;
      else
        ctx.warnings.Add(warning);
    } else {
      m.sampleRate = s.sampleRate;
      m.channels = 2;
      ctx.warnings.Add("Could not read the format of " + FileName(path) + " (assumed stereo)");
    }
  } else if (m.format == kMediaPcm) {
    m.sampleRate = s.sampleRate;
    m.channels = 2;
    ctx.warnings.Add("Media file not found, referenced by path only: " + path);
  }
  if (m.exists && m.format != kMediaPcm && !ctx.options.convertMedia && m.sampleRate > 0 &&
      m.sampleRate != s.sampleRate)
    ctx.warnings.Add("Media at another sample rate than the project's was written as it is "
                     "(other applications may refuse it or play it at another speed; converting "
                     "writes it at the project rate): " + FileName(path) + " (" +
                     std::to_string(m.sampleRate) + " Hz)");
  m.masterMobId = ctx.ids.NewMobId();
  m.sourceMobId = ctx.ids.NewMobId();
  m.embed = m.exists && ctx.options.embedMedia && m.format != kMediaPcm;
  UseWaveEmbedding(m);
  s.media.push_back(std::move(m));
  int32_t index = static_cast<int32_t>(s.media.size() - 1);
  s.mediaIndex[path] = index;
  return index;
}

}  // namespace velm
