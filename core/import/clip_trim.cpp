#include "import/clip_trim.h"

#include <algorithm>

namespace velm {
namespace aafimport {

void TrimClips(std::vector<Clip>& clips, double from, double to) {
  std::vector<Clip> kept;
  kept.reserve(clips.size());
  for (Clip& clip : clips) {
    if (clip.position < from) {
      const double cut = from - clip.position;
      clip.position = from;
      clip.length -= cut;
      clip.sourceOffset += clip.rate * cut;
      clip.fadeIn = std::max(0.0, clip.fadeIn - cut);
      for (EnvPt& point : clip.gainEnvelope) point.time -= cut;
    }
    const double end = clip.position + clip.length;
    if (end > to) {
      const double over = end - to;
      clip.length -= over;
      clip.fadeOut = std::max(0.0, clip.fadeOut - over);
    }
    if (clip.length > 1e-6) kept.push_back(std::move(clip));
  }
  clips = std::move(kept);
}

}  // namespace aafimport
}  // namespace velm
