// AAF import: reads an AAF file, resolves its sound tracks into clips and
// writes a project XML document, which the converter turns into RPP lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velm {

class RppSink;
struct ConvertOptions;
struct ConvertReport;

// The Pro Tools clean-up switches of an import (the host sets both).
struct AafImportOptions {
  // In files written by Pro Tools, turn rendered fade clips into real fades.
  bool convertProToolsFades = true;
  // In files written by Pro Tools, merge sample-accurate-edit clips into
  // their neighbours.
  bool removeSampleAccurateEdits = true;
  // Folders searched, with their sub-folders, for media that is not where
  // the AAF file says: by file name, and MXF files also by identity
  // (besides the folder of the AAF file and any "Avid MediaFiles/MXF"
  // folder next to it).
  std::vector<std::string> searchFolders;
  // The composition to import, by exact name or by its number in the list
  // of top-level compositions (1-based); empty: the one with the most audio.
  std::string composition;
  // Import the file's master clips as items instead of a composition.
  bool masterClips = false;
  // Picture tracks become video tracks above the audio; off, they are left
  // out and the summary says so.
  bool importVideo = true;
  // Told how far the media step is (embedded audio extracted, MXF
  // unwrapped): what, and bytes done of total. It may throw Cancelled to
  // stop the import; a file being written is then removed.
  std::function<void(const std::string& what, uint64_t done, uint64_t total)> progress;
};

// AAF file -> RPP lines. Import warnings come before the conversion's own
// warnings in report.warnings. When projectXml is given, the intermediate
// project XML document is kept there too. Returns false with error set on
// failure.
bool ConvertAaf(const std::string& path, RppSink& sink,
                const ConvertOptions& convertOptions, ConvertReport& report,
                std::string& error,
                const AafImportOptions& importOptions = AafImportOptions(),
                std::string* projectXml = nullptr);

// The summary of a finished import as the command line and the extension
// show it: "<title>: <fileName>", the writing application, the counts, where
// media went, and what was not converted.
std::string FormatImportSummary(const std::string& title, const std::string& fileName,
                                const ConvertReport& report);

// Whether a finished import has something to tell: warnings, missing media,
// notes, or no audio item at all. An import that went through cleanly prints
// nothing.
bool ImportSummaryWanted(const ConvertReport& report);

// AAF file -> project XML text. Fills report.warnings and
// report.extractedMediaFolder. Returns false with error set on failure.
bool AafToProjectXml(const std::string& path,
                     const ConvertOptions& convertOptions,
                     const AafImportOptions& importOptions, std::string& xml,
                     ConvertReport& report, std::string& error);

}  // namespace velm
