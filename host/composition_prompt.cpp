#include "composition_prompt.h"

#include <vector>

#include "host_api.h"
#include "import/aaf_summary.h"

namespace rext {

namespace {

constexpr int kYesNoCancel = 3;
constexpr int kYes = 6;
constexpr int kNo = 7;

}  // namespace

bool AskForComposition(const std::string& path, std::string& composition) {
  composition.clear();
  if (!ShowMessageBox) return true;
  velm::AafSummary summary;
  std::string error;
  if (!velm::SummarizeAaf(path, summary, error)) return true;  // the import reports it
  // The import's own choice first, then the others in file order.
  std::vector<const velm::AafCompositionSummary*> withAudio;
  for (size_t i = 0; i < summary.compositions.size(); ++i) {
    const velm::AafCompositionSummary& c = summary.compositions[i];
    if (c.number == 0 || c.audioClips - c.missingClips <= 0) continue;
    if (int(i) == summary.chosen) {
      withAudio.insert(withAudio.begin(), &c);
    } else {
      withAudio.push_back(&c);
    }
  }
  if (withAudio.size() < 2) return true;
  std::string list;
  for (const velm::AafCompositionSummary* c : withAudio)
    list += std::to_string(c->number) + ". " + c->facts + "\n";
  for (size_t i = 0;; i = (i + 1) % withAudio.size()) {
    const velm::AafCompositionSummary& offered = *withAudio[i];
    const std::string text = "This AAF file holds " + std::to_string(withAudio.size()) +
                             " compositions with audio:\n\n" + list + "\nImport " +
                             std::to_string(offered.number) + ". \"" + offered.name +
                             "\"?\n\nYes: import it. No: offer the next one. Cancel: import nothing.";
    const int answer = ShowMessageBox(text.c_str(), "AAF import: which composition?", kYesNoCancel);
    if (answer == kYes) {
      composition = std::to_string(offered.number);
      return true;
    }
    if (answer != kNo) return false;
  }
}

}  // namespace rext
