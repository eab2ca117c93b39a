#include "export/media_preparation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "export/media_header.h"
#include "transcode/new_file.h"
#include "transcode/range_copy.h"
#include "transcode/range_plan.h"
#include "transcode/wav_convert.h"
#include "transcode/wav_layout.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace velm {

namespace {

// Reads a new WAV file into a media record the way registration does.
ExportMedia DescribeNewFile(const std::string& path, bool embed, ExportIds& ids) {
  ExportMedia m;
  m.path = path;
  m.exists = true;
  m.fileSize = std::max<int64_t>(FileSize(path), 0);
  MediaHeader header;
  ScanMediaHeader(path, header);
  TakeMediaHeader(std::move(header), m);
  m.masterMobId = ids.NewMobId();
  m.sourceMobId = ids.NewMobId();
  m.embed = embed && m.format != kMediaPcm;
  return m;
}

TranscodeProgress ProgressFor(const MediaPreparation& prep, const std::string& what) {
  if (!prep.options.progress) return nullptr;
  const auto& report = prep.options.progress;
  return [&report, what](uint64_t done, uint64_t total) { report(what, done, total); };
}

bool EnsureFolder(MediaPreparation& prep, std::string& error) {
  if (!prep.createdFolder && !platform::Status(prep.folder).exists) prep.createdFolder = true;
  if (CreateDirectories(prep.folder)) return true;
  error = "Could not create the media folder " + prep.folder;
  return false;
}

// Frames of the file that a clip reads, at the file's rate.
FrameRange UsedFrames(const ClipOut& c, double projectRate, double fileRate) {
  const double seconds = static_cast<double>(c.end - c.start) / projectRate * c.speed;
  FrameRange r;
  r.start = static_cast<int64_t>(std::floor(c.sourceOffset * fileRate));
  r.end = static_cast<int64_t>(std::ceil((c.sourceOffset + std::max(seconds, 0.0)) * fileRate));
  return r;
}

std::vector<ClipOut*> ClipsOf(ExportSession& s, int32_t index) {
  std::vector<ClipOut*> clips;
  for (TrackIn& t : s.tracks)
    for (ClipOut& c : t.clips)
      if (c.mediaIndex == index) clips.push_back(&c);
  return clips;
}

std::string Hz(int32_t rate) { return std::to_string(rate) + " Hz"; }

// Converts record m to a WAV file at the project rate in the media folder.
// True with m replaced on success; false with error set only when writing
// failed (a source that does not decode keeps its record and warning).
bool Convert(MediaPreparation& prep, ExportMedia& m, const std::string& targetStem,
             bool intermediate, std::string& error) {
  SourceFormat format;
  std::string decodeError;
  const int32_t rate = prep.session.sampleRate;
  if (!ReadSourceFormat(m.path, format, decodeError)) {
    if (!m.deferredWarning.empty()) prep.warnings.Add(m.deferredWarning);
    return true;
  }
  // AIFF is rewritten as WAV too (sample for sample): not every receiver
  // reads AIFF essence, every one reads WAV.
  if (format.pcmWavOrAiff && format.formatName == "WAV" && format.sampleRate == rate) return true;
  if (!EnsureFolder(prep, error)) return false;
  ConvertRequest request;
  request.source = m.path;
  request.target = UniqueFilePath(prep.folder, targetStem, ".wav");
  request.targetRate = rate;
  request.progress = ProgressFor(prep, "Converting " + FileName(m.path));
  ConvertResult result;
  if (!ConvertToWav(request, result, error)) {
    error = "Could not convert " + m.path + ": " + error;
    return false;
  }
  prep.newFiles.push_back(request.target);

  std::string changes = format.formatName + " to WAV";
  if (format.sampleRate != rate) changes += ", " + Hz(format.sampleRate) + " to " + Hz(rate);
  changes += format.lossy ? std::string(", decoded to ") + EncodingName(result.encoding)
                          : std::string(", ") + EncodingName(result.encoding) + " kept";
  prep.warnings.Add("Converted to WAV at the project rate: " + FileName(m.path) + " (" + changes +
                    ")");
  if (!intermediate)
    prep.report.newMedia.push_back(FileName(m.path) + " -> " + FileName(request.target) + " (" +
                                   changes + ")");
  prep.report.convertedFiles++;
  const std::string original = m.path;
  m = DescribeNewFile(request.target, prep.options.embedMedia, prep.ids);
  m.convertedFrom = original;
  return true;
}

// The ranges of record m that its clips use, or none when it is kept whole
// as it is.
std::vector<FrameRange> PlanConsolidation(MediaPreparation& prep, int32_t index) {
  ExportMedia& m = prep.session.media[index];
  const std::string shownName = FileName(m.convertedFrom.empty() ? m.path : m.convertedFrom);
  if (!m.exists) return {};
  if (m.format == kMediaPcm) {
    prep.warnings.Add("Not consolidated, not a WAV or AIFF file (referenced whole): " + shownName);
    return {};
  }
  std::vector<FrameRange> used;
  for (const ClipOut* c : ClipsOf(prep.session, index))
    used.push_back(UsedFrames(*c, prep.session.sampleRate, m.sampleRate));
  const int64_t handles =
      RoundToSamples(std::max(prep.options.handleSeconds, 0.0) * m.sampleRate);
  std::vector<FrameRange> ranges = PlanRanges(used, handles, m.length >= 1 ? m.length : -1);
  // A range starting at an odd byte cannot be lined up with its new file's
  // data chunk for the kernel copy: one frame more of handle fixes that.
  const uint64_t frameBytes = static_cast<uint64_t>(std::max(m.channels, 1)) * ((m.bits + 7) / 8);
  for (size_t k = 0; k < ranges.size(); ++k)
    ranges[k].start = EvenOffsetFrame(ranges[k].start, k == 0 ? -1 : ranges[k - 1].end, frameBytes);
  const bool wholeFile = ranges.size() == 1 && ranges[0].start == 0 && ranges[0].end >= m.length;
  if (wholeFile && !m.convertedFrom.empty()) return {};  // the converted file is new already
  return ranges;
}

// A range of a WAV file embedded straight from it: a new header followed by
// the range's bytes, so that the samples are copied once, file to file.
ExportMedia EmbeddedRange(MediaPreparation& prep, const ExportMedia& m, const WavLayout& layout,
                          const FrameRange& r, const std::string& name) {
  const uint64_t align = static_cast<uint64_t>(layout.blockAlign);
  const uint64_t frames = static_cast<uint64_t>(r.end - r.start);
  const uint64_t bytes = frames * align;
  ExportMedia e;
  e.path = m.path;
  e.exists = true;
  MediaHeader header;
  DescribeWav(layout.fmt, bytes, header);
  TakeMediaHeader(std::move(header), e);
  e.masterMobId = prep.ids.NewMobId();
  e.sourceMobId = prep.ids.NewMobId();
  e.embed = true;
  e.embedRange = true;
  e.embedOffset = layout.dataOffset + static_cast<uint64_t>(r.start) * align;
  e.fileSize = static_cast<int64_t>(bytes);
  e.embedPrefix = WavHeader(layout.fmt, bytes, frames,
                            (layout.hasTimeReference ? layout.timeReference : 0) +
                                static_cast<uint64_t>(r.start),
                            e.embedOffset);
  e.mobName = name;
  return e;
}

// Copies each range of record m into a new file (or, when embedding a WAV
// file, straight into the AAF file), appending its record to out.
bool CopyRanges(MediaPreparation& prep, const ExportMedia& m, const std::vector<FrameRange>& ranges,
                std::vector<ExportMedia>& out, std::string& error) {
  const std::string shownName = FileName(m.convertedFrom.empty() ? m.path : m.convertedFrom);
  const std::string stem = FileStem(shownName);
  WavLayout layout;
  const bool direct = prep.options.embedMedia && m.format == kMediaWav &&
                      ReadWavLayout(m.path, layout) && layout.sampleRate == m.sampleRate;
  for (size_t k = 0; k < ranges.size(); ++k) {
    const FrameRange& r = ranges[k];
    const std::string name = ranges.size() == 1 ? stem : stem + "_" + std::to_string(k + 1);
    const uint64_t bytes = static_cast<uint64_t>(r.end - r.start) * (direct ? layout.blockAlign : 0);
    // An odd byte count would need a pad byte the source does not have.
    if (direct && bytes % 2 == 0 && r.start >= 0 &&
        static_cast<uint64_t>(r.end) * layout.blockAlign <= layout.dataSize) {
      out.push_back(EmbeddedRange(prep, m, layout, r, name));
      prep.report.newMedia.push_back(shownName + " -> " + name + " (consolidated, embedded, " +
                                     std::to_string(r.end - r.start) + " of " +
                                     std::to_string(m.length) + " frames)");
      continue;
    }
    if (!EnsureFolder(prep, error)) return false;
    const std::string target = UniqueFilePath(prep.folder, name, ".wav");
    RangeCopyResult result;
    if (!CopyPcmRange(m.path, target, r.start, r.end - r.start,
                      ProgressFor(prep, "Consolidating " + shownName), result, error)) {
      error = "Could not consolidate " + m.path + ": " + error;
      return false;
    }
    prep.newFiles.push_back(target);
    prep.report.newMedia.push_back(shownName + " -> " + FileName(target) + " (consolidated, " +
                                   std::to_string(r.end - r.start) + " of " +
                                   std::to_string(m.length) + " frames)");
    out.push_back(DescribeNewFile(target, prep.options.embedMedia, prep.ids));
  }
  prep.report.consolidatedFiles++;
  return true;
}

// A converted file kept whole under its step name gets the source's name.
bool KeepConverted(MediaPreparation& prep, ExportMedia& m, std::string& error) {
  const std::string target = UniqueFilePath(prep.folder, FileStem(m.convertedFrom), ".wav");
  if (!RenameFile(m.path, target)) {
    error = "Could not write " + target;
    return false;
  }
  std::replace(prep.newFiles.begin(), prep.newFiles.end(), m.path, target);
  m.path = target;
  prep.report.newMedia.push_back(FileName(m.convertedFrom) + " -> " + FileName(target) +
                                 " (converted)");
  return true;
}

bool ConsolidateAll(MediaPreparation& prep, std::string& error) {
  ExportSession& s = prep.session;
  struct Plan {
    std::vector<FrameRange> ranges;  // empty: the record is kept
    int32_t first = -1;              // its first record in out
  };
  std::vector<Plan> plans(s.media.size());
  std::vector<ExportMedia> out;
  std::vector<std::string> dropped;
  for (size_t i = 0; i < s.media.size(); ++i) {
    Plan& p = plans[i];
    p.ranges = PlanConsolidation(prep, static_cast<int32_t>(i));
    p.first = static_cast<int32_t>(out.size());
    ExportMedia& m = s.media[i];
    if (p.ranges.empty()) {
      if (!m.convertedFrom.empty() && !KeepConverted(prep, m, error)) return false;
      out.push_back(std::move(m));
      continue;
    }
    if (!CopyRanges(prep, m, p.ranges, out, error)) return false;
    if (!m.convertedFrom.empty()) dropped.push_back(m.path);
  }
  for (TrackIn& t : s.tracks)
    for (ClipOut& c : t.clips) {
      const Plan& p = plans[c.mediaIndex];
      if (p.ranges.empty()) {
        c.mediaIndex = p.first;
        continue;
      }
      const double fileRate = s.media[c.mediaIndex].sampleRate;
      const FrameRange u = UsedFrames(c, s.sampleRate, fileRate);
      const int k = std::max(FindRange(p.ranges, u.start, u.end), 0);
      c.sourceOffset -= static_cast<double>(p.ranges[k].start) / fileRate;
      c.mediaIndex = p.first + k;
    }
  s.media = std::move(out);
  s.mediaIndex.clear();
  for (size_t i = 0; i < s.media.size(); ++i) s.mediaIndex[s.media[i].path] = static_cast<int32_t>(i);
  // Converted files that were consolidated were only a step on the way; they
  // go once the AAF file is written (parts may be embedded from them).
  for (const std::string& path : dropped) {
    prep.stepFiles.push_back(path);
    prep.newFiles.erase(std::remove(prep.newFiles.begin(), prep.newFiles.end(), path),
                        prep.newFiles.end());
  }
  return true;
}

}  // namespace

std::string MediaFolderFor(const std::string& targetPath, const AafExportOptions& options) {
  if (!options.mediaFolder.empty()) return options.mediaFolder;
  return JoinPath(DirName(targetPath), FileStem(targetPath) + "-media");
}

bool PrepareMedia(MediaPreparation& prep, std::string& error) {
  const AafExportOptions& o = prep.options;
  if (o.convertMedia) {
    for (ExportMedia& m : prep.session.media) {
      if (!m.exists) continue;
      // A converted file that is then consolidated is only a step on the way.
      const std::string stem = FileStem(m.path) + (o.consolidateMedia ? ".full" : "");
      if (!Convert(prep, m, stem, o.consolidateMedia, error)) return false;
    }
  }
  return !o.consolidateMedia || ConsolidateAll(prep, error);
}

}  // namespace velm
