// Shared by the fuzz targets and their deterministic replay: a scratch folder
// per process, small media fixtures and helpers to empty folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rpp/rpp.h"

namespace velm_fuzz {

// The fuzz entry points. Each takes one input and returns 0, or Broken(...)
// when an invariant that holds for any input broke; other faults show up as
// sanitizer reports or crashes. The libFuzzer entry traps on a non-zero
// return so that the input is kept as a crash.
int FuzzRppExport(const uint8_t* data, size_t size);
int FuzzCfbRead(const uint8_t* data, size_t size);
int FuzzAafImport(const uint8_t* data, size_t size);
int FuzzProjectXml(const uint8_t* data, size_t size);
int FuzzDawproject(const uint8_t* data, size_t size);
int FuzzMxfUnwrap(const uint8_t* data, size_t size);

// Prints which invariant broke on standard error and returns 1.
int Broken(const char* target, const char* invariant);

// The lines a conversion writes.
class ProjectLines : public velm::RppSink {
 public:
  std::vector<std::string> lines;
  void Line(const std::string& line) override { lines.push_back(line); }
};

// What is wrong with the shape of a converted project, or null when nothing
// is: its lines must make one chunk, <REAPER_PROJECT ... >, closing every
// chunk opened inside it, with no line break inside a line. (ParseRpp reads
// unclosed chunks, as REAPER does, so it cannot tell.)
const char* ProjectShapeProblem(const std::vector<std::string>& lines);

// Whether folder holds no entry at all (a missing folder holds none).
bool FolderIsEmpty(const std::string& folder);

// A folder of this process under /dev/shm (or the temporary folder), created
// on first use and kept for the process's life; name picks a sub-folder.
std::string ScratchFolder(const std::string& name);

// Writes bytes to path, replacing it. False when it cannot.
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Removes everything inside folder (not the folder itself).
void EmptyFolder(const std::string& folder);

// Folder holding media/mono.wav, media/stereo.wav and media/tone.aif, the
// files the RPP seeds refer to.
std::string MediaFixtureFolder();

// The AAF seeds of fuzz/corpus/aaf_import: each RPP seed of rppSeedFolder
// exported referenced and embedded ("<stem>_referenced.aaf",
// "<stem>_embedded.aaf") into outFolder by today's writer, at a fixed time
// and with fixed identifiers, its media (at 48 kHz) taken from a fixed folder
// (/tmp/velm-fuzz-seed-media-48k) so that every machine writes the same bytes.
// Returns the names written; error says what failed.
std::vector<std::string> WriteAafSeeds(const std::string& rppSeedFolder,
                                       const std::string& outFolder, std::string& error);

}  // namespace velm_fuzz
