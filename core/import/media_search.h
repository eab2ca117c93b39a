// An AAF import that goes looking for media it did not find: in the folders
// the user pointed at before, silently, and then, once, in a folder the user
// is asked for. The same search as `velmora import --search-folder`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "import/aaf_import.h"

namespace velm {

// How many folders are remembered, most recent first.
constexpr size_t kRememberedMediaFolders = 5;

// folders with folder put first, without a second copy of it (a trailing
// separator or, on Windows, another case is the same folder), cut to
// kRememberedMediaFolders.
std::vector<std::string> WithFolderFirst(const std::vector<std::string>& folders,
                                         const std::string& folder);

// Asked when media are still missing: how many files (each counted once, as
// the summary counts them); returns the folder to search, empty for none.
using AskForMediaFolder = std::function<std::string(size_t missing)>;

struct MediaSearchResult {
  std::vector<std::string> lines;  // the RPP lines of the import
  ConvertReport report;
  // The folder ask gave (empty when it was not asked or gave none), and
  // whether media were found there.
  std::string chosenFolder;
  bool chosenFolderHelped = false;
  // The remembered folders to keep: the chosen one first when it helped.
  std::vector<std::string> remembered;
};

// Imports path with the remembered folders that exist added to the search
// folders. When media are still missing and ask is set, ask is called once;
// a folder it gives is searched first in a second import, whose result is
// kept (media extracted the first time are reused, not written again). False
// with error set when the import failed.
bool ImportAafFindingMedia(const std::string& path, const ConvertOptions& convertOptions,
                           const AafImportOptions& importOptions,
                           const std::vector<std::string>& remembered,
                           const AskForMediaFolder& ask, MediaSearchResult& result,
                           std::string& error);

}  // namespace velm
