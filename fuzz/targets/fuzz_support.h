// Shared by the fuzz targets and their deterministic replay: a scratch folder
// per process, small media fixtures and helpers to empty folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm_fuzz {

// The fuzz entry points. Each takes one input and returns 0; faults show up as
// sanitizer reports or crashes.
int FuzzRppExport(const uint8_t* data, size_t size);
int FuzzCfbRead(const uint8_t* data, size_t size);
int FuzzAafImport(const uint8_t* data, size_t size);
int FuzzProjectXml(const uint8_t* data, size_t size);
int FuzzDawproject(const uint8_t* data, size_t size);
int FuzzMxfUnwrap(const uint8_t* data, size_t size);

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

}  // namespace velm_fuzz
