// Bytes -> the AAF import with extraction into a scratch media folder emptied
// on every run, then the project XML through the converter. A failed import
// says why and leaves no media file; a successful one gives clips with
// finite times and lengths that start within the composition, and a
// document the converter turns into one whole project.
#include <cmath>
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "import/importer.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzAafImport(const uint8_t* data, size_t size) {
  static const char* const kTarget = "aaf_import";
  const std::string folder = ScratchFolder("import");
  const std::string path = velm::JoinPath(folder, "in.aaf");
  const std::string media = ScratchFolder("import-media");
  EmptyFolder(media);
  if (!WriteBytes(path, data, size)) return 0;

  velm::ConvertOptions options;
  options.mediaFolder = media;
  velm::ConvertReport report;
  std::string xml, error;
  velm::aafimport::Importer importer(path, options, velm::AafImportOptions(), report);
  if (!importer.Build(xml, error)) {
    if (error.empty()) return Broken(kTarget, "a failed import gives no error");
    if (!FolderIsEmpty(media)) return Broken(kTarget, "a failed import left media files");
    return 0;
  }
  for (const auto* tracks : {&importer.tracks, &importer.videoTracks}) {
    for (const velm::aafimport::Track& track : *tracks) {
      for (const velm::aafimport::Clip& clip : track.clips) {
        if (!std::isfinite(clip.position) || !std::isfinite(clip.sourceOffset) ||
            !std::isfinite(clip.length) || !std::isfinite(clip.fadeIn) ||
            !std::isfinite(clip.fadeOut))
          return Broken(kTarget, "a clip time is not a finite number");
        if (clip.length <= 0) return Broken(kTarget, "a clip has no length");
        if (clip.position < 0) return Broken(kTarget, "a clip starts before the composition");
      }
    }
  }
  ProjectLines sink;
  velm::ConvertReport convertReport;
  if (!velm::ConvertProjectXml(xml, path, sink, options, convertReport, error))
    return Broken(kTarget, "the converter refuses the import's own document");
  if (const char* problem = ProjectShapeProblem(sink.lines)) return Broken(kTarget, problem);
  EmptyFolder(media);
  return 0;
}

}  // namespace velm_fuzz
