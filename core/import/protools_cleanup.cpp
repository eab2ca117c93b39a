#include "import/protools_cleanup.h"

#include <algorithm>
#include <cmath>

namespace velm {
namespace aafimport {
namespace {

bool Adjacent(const Clip& earlier, const Clip& later) {
  return std::fabs(earlier.position + earlier.length - later.position) < 1e-6;
}

double TailHandle(const Clip& clip) {
  return clip.mediaLength - clip.sourceOffset - clip.length * clip.rate;
}

bool CanExtendEnd(const Clip& clip, double span) {
  return clip.mediaLength > 0 && TailHandle(clip) >= clip.rate * span - 1e-6;
}

bool CanExtendStart(const Clip& clip, double span) {
  return clip.sourceOffset >= clip.rate * span - 1e-6;
}

void ExtendStart(Clip& clip, double span) {
  clip.position -= span;
  clip.length += span;
  clip.sourceOffset = std::max(0.0, clip.sourceOffset - clip.rate * span);
}

bool IsEditClip(const Clip& clip) {
  return IsSampleAccurateEditName(clip.sourceName);
}

// Turns the rendered fade at index f into fades of its neighbours.
void ConvertFade(std::vector<Clip>& clips, size_t f,
                 const std::function<void(const std::string&)>& warn) {
  bool hasPrev = false;
  if (f > 0 && Adjacent(clips[f - 1], clips[f])) {
    if (IsEditClip(clips[f - 1])) {
      if (RemoveSampleAccurateEdit(clips, f - 1)) {
        f -= 1;
        hasPrev = f > 0 && Adjacent(clips[f - 1], clips[f]);
      }
    } else {
      hasPrev = true;
    }
  }
  bool hasNext = false;
  if (f + 1 < clips.size() && Adjacent(clips[f], clips[f + 1])) {
    if (IsEditClip(clips[f + 1])) {
      if (RemoveSampleAccurateEdit(clips, f + 1)) {
        hasNext = f + 1 < clips.size() && Adjacent(clips[f], clips[f + 1]);
      }
    } else {
      hasNext = true;
    }
  }
  if (!hasPrev && !hasNext) return;
  const double span = clips[f].length;
  if ((hasPrev && !CanExtendEnd(clips[f - 1], span)) ||
      (hasNext && !CanExtendStart(clips[f + 1], span))) {
    warn("Some Pro Tools fades were kept as rendered clips (not enough handle "
         "to make a real fade)");
    return;
  }
  if (hasPrev) {
    Clip& prev = clips[f - 1];
    prev.length += span;
    prev.fadeOut = span;
    prev.fadeOutCurve = FadeCurve::kLinear;
    prev.fadeOutShape = -1;
  }
  if (hasNext) {
    Clip& next = clips[f + 1];
    ExtendStart(next, span);
    next.fadeIn = span;
    next.fadeInCurve = FadeCurve::kLinear;
    next.fadeInShape = -1;
  }
  clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(f));
}

}  // namespace

bool IsRenderedFadeName(const std::string& name) {
  // Every name but the Korean one ends in a space.
  static const char* const kNames[] = {"Fade ",    "Fondu ",    "淡变 ",
                                       "淡變 ",    "Fundido ",  "페이드"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool IsSampleAccurateEditName(const std::string& name) {
  static const char* const kNames[] = {
      "Sample accurate edit",
      "Samplegenaue Bearbeitung",
      "Edición con precisión de muestra",
      "Modification à l'échantillon près",
      "サンプル精度編集",
      "샘플 단위 정밀 편집",
      "精确采样编辑",
      "精確取樣編輯"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool RemoveSampleAccurateEdit(std::vector<Clip>& clips, size_t index) {
  if (index >= clips.size()) return false;
  const double span = clips[index].length;
  const auto erase = [&] {
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(index));
  };
  if (index > 0 && Adjacent(clips[index - 1], clips[index]) &&
      CanExtendEnd(clips[index - 1], span)) {
    clips[index - 1].length += span;
    erase();
    return true;
  }
  if (index + 1 < clips.size() && Adjacent(clips[index], clips[index + 1]) &&
      CanExtendStart(clips[index + 1], span)) {
    ExtendStart(clips[index + 1], span);
    erase();
    return true;
  }
  return false;
}

void ProToolsCleanup(std::vector<Clip>& clips, const AafImportOptions& options,
                     const std::function<void(const std::string&)>& warn) {
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
    return a.position < b.position;
  });
  size_t i = 0;
  while (i < clips.size()) {
    const size_t before = clips.size();
    if (options.convertProToolsFades && IsRenderedFadeName(clips[i].sourceName)) {
      ConvertFade(clips, i, warn);
    } else if (options.removeSampleAccurateEdits && IsEditClip(clips[i])) {
      RemoveSampleAccurateEdit(clips, i);
    }
    i = clips.size() != before ? 0 : i + 1;
  }
}

}  // namespace aafimport
}  // namespace velm
