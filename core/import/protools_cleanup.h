// Pro Tools exports rendered fades and sample-accurate edits as clips of
// their own; these functions turn them back into fades and longer clips.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/aaf_import.h"
#include "import/import_model.h"

namespace velm {
namespace aafimport {

// The source name Pro Tools gives a rendered fade clip, in any of its
// interface languages.
bool IsRenderedFadeName(const std::string& name);
// The source name of a sample-accurate-edit clip, in any language.
bool IsSampleAccurateEditName(const std::string& name);

// Merges the clip at index into a neighbour with enough media and erases it;
// false (list unchanged) when neither neighbour can take it.
bool RemoveSampleAccurateEdit(std::vector<Clip>& clips, size_t index);

// Cleans one track's clips in place. warn receives each warning text.
void ProToolsCleanup(std::vector<Clip>& clips, const AafImportOptions& options,
                     const std::function<void(const std::string&)>& warn);

}  // namespace aafimport
}  // namespace velm
