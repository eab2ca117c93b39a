// Bytes -> MXF header and folder index -> unwrapped WAV in a scratch folder.
// The written file must have exactly the size announced before writing.
#include <string>

#include "fuzz_support.h"
#include "mxf/mxf_index.h"
#include "mxf/mxf_unwrap.h"
#include "mxf/umid.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzMxfUnwrap(const uint8_t* data, size_t size) {
  static const char* const kTarget = "mxf_unwrap";
  const std::string folder = ScratchFolder("mxf");
  EmptyFolder(folder);
  const std::string path = velm::JoinPath(folder, "in.mxf");
  if (!WriteBytes(path, data, size)) return 0;

  velm::mxf::MxfFolderIndex index;
  index.AddFolder(folder);
  velm::mxf::MxfAudioInfo header;
  if (velm::mxf::ReadMxfHeader(path, header) && header.hasPackageUid &&
      index.FindByUmid({header.packageUid}) != path) {
    return Broken(kTarget, "the folder index does not find the file by its package UMID");
  }

  velm::mxf::MxfAudioUnwrapper unwrapper;
  if (!unwrapper.Open(path)) {
    if (unwrapper.Problem() == velm::mxf::MxfProblem::kNone)
      return Broken(kTarget, "a failed open names no problem");
    return 0;
  }
  if (unwrapper.DataBytes() > size) return Broken(kTarget, "more audio announced than the file holds");
  const std::string wav = velm::JoinPath(folder, "out.wav");
  std::string error;
  if (unwrapper.WriteWav(wav, error)) {
    if (velm::FileSize(wav) != static_cast<int64_t>(unwrapper.WavBytes()))
      return Broken(kTarget, "the WAV file does not have the announced size");
  } else if (error.empty()) {
    return Broken(kTarget, "a failed unwrap gives no error");
  } else if (velm::FileExists(wav) || velm::FileExists(wav + ".part")) {
    return Broken(kTarget, "a failed unwrap left a file");
  }
  return 0;
}

}  // namespace velm_fuzz
