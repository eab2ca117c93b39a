// Merging a clip's channels from several files (or a subset or reordering of
// one file's channels) into one interleaved WAV file in the media folder.
#include <algorithm>
#include <map>

#include "import/importer.h"
#include "import/media_names.h"
#include "import/pcm_merge.h"
#include "util/files.h"

namespace velm {
namespace aafimport {

// Returns the path of the merged file, or an empty string when the channels cannot be merged. The
// order of sources becomes the order of channels in the result.
std::string Importer::MergeChannels(const std::vector<Source>& sources,
                                    const std::string& sourceName) {
  if (sources.empty()) return std::string();
  std::vector<PcmFile> files;
  std::map<int, int> fileOfEssence;
  std::vector<MergeChannel> channels;
  for (const Source& source : sources) {
    // Each essence is materialized and opened once; further channels from it refer to the same
    // index in files.
    auto known = fileOfEssence.find(source.essence);
    if (known == fileOfEssence.end()) {
      const std::string mediaPath = MaterializeEssence(source.essence);
      PcmFile file;
      if (mediaPath.empty() || !FileExists(mediaPath) || !OpenPcmFile(mediaPath, file)) {
        return std::string();
      }
      files.push_back(std::move(file));
      known = fileOfEssence.emplace(source.essence, static_cast<int>(files.size()) - 1).first;
    }
    // A negative channel selects the first one.
    const int channel = source.channel < 0 ? 0 : source.channel;
    if (channel >= files[static_cast<size_t>(known->second)].channels) return std::string();
    channels.push_back(MergeChannel{known->second, channel});
  }
  const PcmFile& first = files.front();
  uint64_t frames = 0;
  // Samples are not converted, so all files must agree in rate, bit depth and number format. The
  // longest file sets the length.
  for (const PcmFile& file : files) {
    if (file.sampleRate != first.sampleRate || file.bits != first.bits ||
        file.isFloat != first.isFloat) {
      return std::string();
    }
    frames = std::max(frames, file.frames);
  }
  // Two channels of 24 bits and 48000 frames need 2 * 3 * 48000 = 288000 bytes.
  const uint64_t dataSize = channels.size() * static_cast<uint64_t>(first.bits / 8) * frames;
  if (dataSize >= 0xFFFFFFF1ull) {
    Warn("A multichannel clip is too long to be merged into one WAV file");
    return std::string();
  }
  if (!EnsureMediaDir()) return std::string();
  std::string base = sourceName;
  if (base.empty()) base = essences[static_cast<size_t>(sources.front().essence)]->name;
  base = StripShortExtension(base);
  const std::string fileName = base + " (" + std::to_string(channels.size()) + "ch)";
  const std::string target = UniqueMediaPath(fileName, "wav", 44 + dataSize);
  // A file already at the target with the expected size, 44 header bytes plus the samples, is
  // returned without writing it again.
  if (FileExists(target) && FileSize(target) == static_cast<int64_t>(44 + dataSize)) {
    return target;
  }
  return WriteMergedWav(files, channels, frames, target) ? target : std::string();
}

}  // namespace aafimport
}  // namespace velm
