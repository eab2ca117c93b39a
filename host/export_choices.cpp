#include "export_choices.h"

#include <algorithm>
#include <vector>

#include "host_api.h"
#include "util/numbers.h"
#include "util/paths.h"

namespace rext {

namespace {

const char kStateSection[] = "velmora";
const char kStateKey[] = "export_choices";
constexpr int kFieldCount = 6;
// The captions; extrawidth widens the fields so that the captions stay readable.
const char kCaptions[] =
    "Media (referenced/embedded),Convert to project rate (yes/no),"
    "Consolidate: handles in seconds (empty: off),Multi-mono (yes/no),"
    "Range (project/selection),Tracks (all/selected),extrawidth=120";
constexpr int kAnswerSize = 1024;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  for (std::string& field : fields) field = Trimmed(field);
  return fields;
}

// One of two words, or a first part of one ("e" for "embedded").
bool PickWord(const std::string& field, const char* no, const char* yes, bool& out) {
  const std::string word = velm::ToLower(field);
  if (word.empty()) return false;
  const bool isNo = std::string(no).compare(0, word.size(), word) == 0;
  const bool isYes = std::string(yes).compare(0, word.size(), word) == 0;
  if (isNo == isYes) return false;
  out = isYes;
  return true;
}

}  // namespace

std::string FormatChoices(const ExportChoices& c) {
  return std::string(c.embed ? "embedded" : "referenced") + "," + (c.convert ? "yes" : "no") +
         "," + (c.consolidate ? velm::FormatDouble(c.handleSeconds) : "") + "," +
         (c.multiMono ? "yes" : "no") + "," + (c.timeSelection ? "selection" : "project") +
         "," + (c.selectedTracks ? "selected" : "all");
}

bool ParseChoices(const std::string& text, ExportChoices& out, std::string& error) {
  const std::vector<std::string> f = SplitFields(text);
  if (f.size() != kFieldCount) {
    error = "expected " + std::to_string(kFieldCount) + " fields";
    return false;
  }
  ExportChoices c;
  if (!PickWord(f[0], "referenced", "embedded", c.embed)) {
    error = "media must be referenced or embedded";
    return false;
  }
  if (!PickWord(f[1], "no", "yes", c.convert)) {
    error = "convert must be yes or no";
    return false;
  }
  if (!f[2].empty()) {
    double seconds = 0;
    if (!velm::ParseDouble(f[2].c_str(), seconds) || !(seconds >= 0) || seconds > 3600) {
      error = "handles must be seconds from 0 to 3600, or empty";
      return false;
    }
    c.consolidate = true;
    c.handleSeconds = seconds;
  }
  if (!PickWord(f[3], "no", "yes", c.multiMono)) {
    error = "multi-mono must be yes or no";
    return false;
  }
  if (!PickWord(f[4], "project", "selection", c.timeSelection)) {
    error = "range must be project or selection";
    return false;
  }
  if (!PickWord(f[5], "all", "selected", c.selectedTracks)) {
    error = "tracks must be all or selected";
    return false;
  }
  out = c;
  return true;
}

bool AskExportChoices(const std::string& title, ExportChoices& choices) {
  ExportChoices remembered;
  std::string unused;
  const char* stored = GetExtState ? GetExtState(kStateSection, kStateKey) : nullptr;
  if (stored && *stored) ParseChoices(stored, remembered, unused);
  std::string answer = FormatChoices(remembered);
  std::string dialogTitle = title;
  for (;;) {
    std::vector<char> buffer(kAnswerSize, 0);
    answer.copy(buffer.data(), std::min(answer.size(), buffer.size() - 1));
    if (!GetUserInputs(dialogTitle.c_str(), kFieldCount, kCaptions, buffer.data(),
                       kAnswerSize))
      return false;
    buffer.back() = 0;
    answer = buffer.data();
    std::string error;
    if (ParseChoices(answer, choices, error)) return true;
    // Shown again with what the user typed, so only the wrong field needs fixing.
    dialogTitle = title + " - " + error;
  }
}

void RememberChoices(const ExportChoices& choices) {
  if (SetExtState) SetExtState(kStateSection, kStateKey, FormatChoices(choices).c_str(), true);
}

}  // namespace rext
