// The AAF file summary as text and as JSON, in the layout `velmora info` prints.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "import/aaf_summary.h"
#include "util/numbers.h"

namespace velm {

namespace {

// Appends printf-formatted text.
void Append(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, args);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(args);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// JSON string with the escapes JSON requires; other bytes (UTF-8) pass.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatAafSummary(const AafSummary& info) {
  std::string out;
  Append(out, "File:        %s\n", info.file.c_str());
  const std::string product = info.version.empty() ? info.product : info.product + " " + info.version;
  Append(out, "Written by:  %s, %s\n", info.company.c_str(), product.c_str());
  Append(out, "Date:        %s\n", info.date.c_str());
  Append(out, "\nCompositions: %zu\n", info.compositions.size());
  for (size_t i = 0; i < info.compositions.size(); ++i) {
    const AafCompositionSummary& c = info.compositions[i];
    Append(out, "  %s %s  usage: %s  slots: %zu\n", int(i) == info.chosen ? "*" : " ", Quoted(c.name).c_str(),
                c.usage.empty() ? "none" : c.usage.c_str(), c.slots);
  }
  bool listed = false;
  for (size_t i = 0; i < info.compositions.size(); ++i) {
    const AafCompositionSummary& c = info.compositions[i];
    if (c.number == 0) continue;
    if (!listed) Append(out, "\nTop-level compositions (import --composition NUMBER):\n");
    listed = true;
    Append(out, "  %s %d. %s\n", int(i) == info.chosen ? "*" : " ", c.number, c.facts.c_str());
  }
  const auto masters = info.mobsByClass.find("MasterMob");
  if (info.chosen < 0 && masters != info.mobsByClass.end()) {
    Append(out,
           "\nNo composition: an import takes the %d master clip%s, at their timecode "
           "(end to end without)\n",
           masters->second, masters->second == 1 ? "" : "s");
  }
  if (info.chosen >= 0) {
    Append(out, "\nImported composition: %s\n", Quoted(info.compositions[size_t(info.chosen)].name).c_str());
    for (const AafSlotSummary& s : info.slots)
      Append(out, "  slot %-4lld %-12s %-24s rate %-10s %d source clip%s\n", (long long)s.id, s.kind.c_str(),
                  Quoted(s.name).c_str(), s.rate.empty() ? "-" : s.rate.c_str(), s.sourceClips,
                  s.sourceClips == 1 ? "" : "s");
  }
  Append(out, "\nMobs: %zu\n", info.mobCount);
  for (const auto& m : info.mobsByClass) Append(out, "  %-20s %d\n", m.first.c_str(), m.second);
  Append(out, "\nMedia sources: %zu\n", info.media.size());
  for (const AafMediaSummary& m : info.media) {
    std::string where = m.embedded ? "embedded, " + std::to_string(m.embeddedBytes) + " bytes"
                                   : (m.location.empty() ? "no location" : m.location);
    Append(out, "  %s  %s  %llu ch  rate %s  length %lld  %s\n", Quoted(m.mob).c_str(), m.descriptor.c_str(),
                (unsigned long long)m.channels, m.rate.empty() ? "-" : m.rate.c_str(), (long long)m.length,
                where.c_str());
  }
  return out;
}

std::string FormatAafSummaryJson(const AafSummary& info) {
  std::string j = "{\n";
  j += "  \"file\": " + Json(info.file) + ",\n";
  j += "  \"identification\": {\"company\": " + Json(info.company) + ", \"product\": " + Json(info.product) +
       ", \"version\": " + Json(info.version) + ", \"date\": " + Json(info.date) + "},\n";
  j += "  \"compositions\": [";
  for (size_t i = 0; i < info.compositions.size(); ++i) {
    const AafCompositionSummary& c = info.compositions[i];
    j += std::string(i ? "," : "") + "\n    {\"name\": " + Json(c.name) + ", \"usage\": " + Json(c.usage) +
         ", \"slots\": " + std::to_string(c.slots);
    if (c.number > 0) {
      j += ", \"number\": " + std::to_string(c.number) + ", \"length\": " + FormatDouble(c.length) +
           ", \"audioTracks\": " + std::to_string(c.audioTracks) +
           ", \"videoTracks\": " + std::to_string(c.videoTracks) +
           ", \"audioClips\": " + std::to_string(c.audioClips) +
           ", \"missingClips\": " + std::to_string(c.missingClips);
    }
    j += "}";
  }
  j += info.compositions.empty() ? "],\n" : "\n  ],\n";
  if (info.chosen < 0) {
    j += "  \"composition\": null,\n";
  } else {
    j += "  \"composition\": {\"name\": " + Json(info.compositions[size_t(info.chosen)].name) +
         ", \"index\": " + std::to_string(info.chosen) + ", \"slots\": [";
    for (size_t i = 0; i < info.slots.size(); ++i) {
      const AafSlotSummary& s = info.slots[i];
      j += std::string(i ? "," : "") + "\n    {\"id\": " + std::to_string(s.id) + ", \"kind\": " + Json(s.kind) +
           ", \"name\": " + Json(s.name) + ", \"editRate\": " + Json(s.rate) +
           ", \"sourceClips\": " + std::to_string(s.sourceClips) + "}";
    }
    j += info.slots.empty() ? "]},\n" : "\n  ]},\n";
  }
  j += "  \"mobCount\": " + std::to_string(info.mobCount) + ",\n  \"mobs\": {";
  bool first = true;
  for (const auto& m : info.mobsByClass) {
    j += std::string(first ? "" : ", ") + Json(m.first) + ": " + std::to_string(m.second);
    first = false;
  }
  j += "},\n  \"media\": [";
  for (size_t i = 0; i < info.media.size(); ++i) {
    const AafMediaSummary& m = info.media[i];
    j += std::string(i ? "," : "") + "\n    {\"name\": " + Json(m.mob) + ", \"descriptor\": " + Json(m.descriptor) +
         ", \"channels\": " + std::to_string(m.channels) + ", \"sampleRate\": " + Json(m.rate) +
         ", \"length\": " + std::to_string(m.length) + ", ";
    j += m.embedded ? "\"embedded\": " + std::to_string(m.embeddedBytes) : "\"url\": " + Json(m.location);
    j += "}";
  }
  j += info.media.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return j;
}


}  // namespace velm
