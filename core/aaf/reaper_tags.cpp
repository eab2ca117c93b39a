#include "aaf/reaper_tags.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "util/numbers.h"

namespace velm {

const char kTagReaperFadeIn[] = "VelmoraFadeIn";
const char kTagReaperFadeOut[] = "VelmoraFadeOut";
const char kTagReaperRegion[] = "VelmoraRegion";
const char kTagReaperMarkerTime[] = "VelmoraMarkerTime";

std::string FormatReaperFade(const ReaperFade& fade) {
  // The shortest text that reads back to the same curvature, in any locale.
  return "shape=" + std::to_string(fade.shape) + " curvature=" + FormatDouble(fade.curvature) +
         " length=" + std::to_string(fade.length);
}

namespace {

// The text after "key=" up to the next space, or null.
const char* ValueOf(const std::string& text, const char* key) {
  const std::string wanted = std::string(key) + "=";
  for (size_t at = 0; (at = text.find(wanted, at)) != std::string::npos; at += wanted.size())
    if (at == 0 || text[at - 1] == ' ') return text.c_str() + at + wanted.size();
  return nullptr;
}

}  // namespace

bool ParseReaperFade(const std::string& text, ReaperFade& fade) {
  const char* shape = ValueOf(text, "shape");
  const char* curvature = ValueOf(text, "curvature");
  const char* length = ValueOf(text, "length");
  if (!shape || !curvature || !length) return false;
  char* end = nullptr;
  const long s = std::strtol(shape, &end, 10);
  if (end == shape || s < 0 || s > 6) return false;
  double c = 0;
  if (!ParseDouble(curvature, c) || !std::isfinite(c)) return false;
  const long long n = std::strtoll(length, &end, 10);
  if (end == length || n < 0) return false;
  fade.shape = static_cast<int>(s);
  fade.curvature = std::fmax(-1.0, std::fmin(1.0, c));
  fade.length = n;
  return true;
}

std::string FormatReaperMarkerTime(const ReaperMarkerTime& time) {
  return "position=" + std::to_string(time.position) + " length=" + std::to_string(time.length);
}

bool ParseReaperMarkerTime(const std::string& text, ReaperMarkerTime& time) {
  const char* position = ValueOf(text, "position");
  const char* length = ValueOf(text, "length");
  if (!position || !length) return false;
  char* end = nullptr;
  errno = 0;
  const long long p = std::strtoll(position, &end, 10);
  if (end == position || errno != 0) return false;
  const long long n = std::strtoll(length, &end, 10);
  if (end == length || errno != 0 || n < 0) return false;
  time.position = p;
  time.length = n;
  return true;
}

}  // namespace velm
