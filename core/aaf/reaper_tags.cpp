#include "aaf/reaper_tags.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velm {

const char kTagReaperFadeIn[] = "VelmoraFadeIn";
const char kTagReaperFadeOut[] = "VelmoraFadeOut";
const char kTagReaperRegion[] = "VelmoraRegion";

std::string FormatReaperFade(const ReaperFade& fade) {
  char text[96];
  // 17 significant digits: the curvature comes back bit for bit.
  std::snprintf(text, sizeof text, "shape=%d curvature=%.17g length=%lld", fade.shape,
                fade.curvature, static_cast<long long>(fade.length));
  return text;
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
  const double c = std::strtod(curvature, &end);
  if (end == curvature || !std::isfinite(c)) return false;
  const long long n = std::strtoll(length, &end, 10);
  if (end == length || n < 0) return false;
  fade.shape = static_cast<int>(s);
  fade.curvature = std::fmax(-1.0, std::fmin(1.0, c));
  fade.length = n;
  return true;
}

}  // namespace velm
