// The media step of an import: between the timeline walk and the project
// XML, every media file the tracks need is made. Steps on an essence go in
// MaterializeEssence; steps on a clip's set of files go in MaterializeMedia.
#include <algorithm>
#include <set>

#include "aaf/model_ids.h"
#include "import/importer.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {

void Importer::MaterializeMedia() {
  if (options.progress) {
    std::set<int> counted;
    for (const Track& track : tracks)
      for (const Clip& clip : track.clips)
        for (const Source& source : clip.sources)
          if (source.essence >= 0 && static_cast<size_t>(source.essence) < essences.size() &&
              counted.insert(source.essence).second)
            mediaBytesTotal += MediaBytesOf(*essences[static_cast<size_t>(source.essence)]);
  }
  // In the order the project XML lists the clips, so that media file names
  // (numbered when taken) come out the same on every import.
  for (const Track& track : tracks) {
    for (const Clip& clip : track.clips) {
      const std::vector<Source>& sources = clip.sources;
      MaterializeEssence(sources.front().essence);
      if (ClipFilesOf(clip) != ClipFiles::kMerged) continue;
      auto merged = mergedFiles.find(sources);
      if (merged == mergedFiles.end()) {
        merged = mergedFiles.emplace(sources, MergeChannels(sources, clip.sourceName)).first;
      }
      // Channels that could not be merged become items of their own.
      if (merged->second.empty()) {
        for (const Source& source : sources) MaterializeEssence(source.essence);
      }
    }
  }
}

std::string Importer::MaterializeEssence(int index) {
  if (index < 0 || static_cast<size_t>(index) >= essences.size()) return std::string();
  Essence& e = *essences[static_cast<size_t>(index)];
  if (e.extractionTried) return e.path;
  if (!e.mxfPath.empty()) {
    const char kWhat[] = "Unwrapping MXF media";
    MediaProgress(kWhat, 0);
    const std::string path = UnwrapMxf(e);
    MediaProgress(kWhat, MediaBytesOf(e));
    return path;
  }
  if (e.embedded) return ExtractEmbedded(e);
  if (LowerExtension(e.path) == "mxf") {
    // Not found, so not unwrapped: only the items that play it learn of it.
    e.extractionTried = true;
    Warn("MXF media is referenced as is; REAPER may not be able to play it");
  }
  return e.path;
}

uint64_t Importer::MediaBytesOf(const Essence& e) {
  if (!e.mxfPath.empty()) return static_cast<uint64_t>(std::max<int64_t>(FileSize(e.mxfPath), 0));
  if (!e.embedded) return 0;
  const int stream = reader.StreamEntry(e.essenceData, aaf::EssenceData::Data);
  return stream < 0 ? 0 : reader.Cfb().StreamSize(stream);
}

void Importer::MediaProgress(const char* what, uint64_t bytes) {
  if (!options.progress) return;
  mediaBytesDone = std::min(mediaBytesTotal, mediaBytesDone + bytes);
  options.progress(what, mediaBytesDone, mediaBytesTotal);
}

const std::string& Importer::MediaPath(int index) const {
  static const std::string kNone;
  if (index < 0 || static_cast<size_t>(index) >= essences.size()) return kNone;
  return essences[static_cast<size_t>(index)]->path;
}

Importer::ClipFiles Importer::ClipFilesOf(const Clip& clip) const {
  const std::vector<Source>& sources = clip.sources;
  const int first = sources.front().essence;
  const int c = essences[static_cast<size_t>(first)]->channels;
  const int k = static_cast<int>(sources.size());
  bool wholeFile = k == c && c >= 2;
  for (int i = 0; wholeFile && i < k; ++i) {
    wholeFile = sources[static_cast<size_t>(i)].essence == first &&
                sources[static_cast<size_t>(i)].channel == i;
  }
  if (wholeFile) return ClipFiles::kWholeFile;
  return k == 1 ? ClipFiles::kOneSource : ClipFiles::kMerged;
}

}  // namespace aafimport
}  // namespace velm
