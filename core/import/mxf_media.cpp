// MXF media: Media Composer and Pro Tools keep audio in MXF files, which
// REAPER does not play. They are found where the AAF file says, by name in the
// search folders, or by identity (the file package UMID is the MobID of the
// file source mob), and unwrapped into WAV files in the media folder.
#include <algorithm>

#include "import/importer.h"
#include "import/media_names.h"
#include "mxf/mxf_unwrap.h"
#include "mxf/umid.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

constexpr int kSearchDepth = 4;

void AddWithAvidFolder(mxf::MxfFolderIndex& index, const std::string& folder) {
  if (folder.empty()) return;
  index.AddFolder(JoinPath(JoinPath(folder, "Avid MediaFiles"), "MXF"), 2);
}

// The layouts in which an MXF file may carry the mob's identity.
std::vector<mxf::Umid> UmidsOf(const MobId& mobId) {
  mxf::Umid umid;
  std::copy(mobId.begin(), mobId.end(), umid.begin());
  return mxf::UmidsForMobId(umid);
}

}  // namespace

std::string Importer::LocateMxf(const std::string& fileName, const MobId& mobId) {
  if (!mxfIndex) {
    mxfIndex = std::make_unique<mxf::MxfFolderIndex>();
    AddWithAvidFolder(*mxfIndex, DirName(path));
    for (const std::string& folder : options.searchFolders) {
      mxfIndex->AddFolder(folder, kSearchDepth);
    }
    if (!convertOptions.mediaFolder.empty()) {
      mxfIndex->AddFolder(convertOptions.mediaFolder, kSearchDepth);
    }
  }
  if (mxfIndex->FileCount() == 0) return std::string();
  if (!fileName.empty()) {
    const std::string byName = mxfIndex->FindByName(fileName);
    if (!byName.empty()) return byName;
  }
  return mxfIndex->FindByUmid(UmidsOf(mobId));
}

// A file found by name may be another file of that name: Media Composer keeps
// files of one name in several Avid MediaFiles/MXF folders, and its locators
// may carry the name alone. The package UMID tells them apart; when no file in
// the folders has the mob's identity, the name decides.
std::string Importer::MxfOfMob(const std::string& found, const MobId& mobId) {
  mxf::MxfAudioInfo info;
  mxf::ReadMxfHeader(found, info);
  if (!info.hasPackageUid) return found;
  const std::vector<mxf::Umid> umids = UmidsOf(mobId);
  if (std::find(umids.begin(), umids.end(), info.packageUid) != umids.end()) return found;
  const std::string own = LocateMxf(std::string(), mobId);
  return own.empty() ? found : own;
}

void Importer::DescribeMxf(Essence& e) {
  mxf::MxfAudioInfo info;
  if (!mxf::ReadMxfHeader(e.mxfPath, info)) return;  // reported when unwrapping
  e.channels = static_cast<int>(info.channels);
  e.channelsFromFile = true;
  e.sampleRate = info.sampleRate;
  if (info.duration >= 0 && info.editRateNum > 0 && info.editRateDen > 0) {
    e.length = static_cast<double>(info.duration) * info.editRateDen / info.editRateNum;
  }
}

std::string Importer::UnwrapMxf(Essence& e) {
  e.extractionTried = true;
  mxf::MxfAudioUnwrapper unwrapper;
  auto notUnwrapped = [&](const std::string& reason) {
    Warn("MXF media could not be unwrapped (" + reason + "): " + e.mxfPath);
    Warn("MXF media is referenced as is; REAPER may not be able to play it");
    return e.path;
  };
  if (!unwrapper.Open(e.mxfPath)) return notUnwrapped(mxf::ProblemText(unwrapper.Problem()));
  if (!EnsureMediaDir()) return notUnwrapped("no media folder");
  if (unwrapper.Truncated()) {
    Warn("MXF file is damaged or cut short; its audio was unwrapped up to the damage: " +
         e.mxfPath);
  }
  // Media Composer names the source after the file it came from ("take.wav").
  const std::string name = e.name.empty() ? FileStem(e.mxfPath) : StripShortExtension(e.name);
  const std::string target = UniqueMediaPath(name, "wav", unwrapper.WavBytes());
  if (!(FileExists(target) && FileSize(target) == static_cast<int64_t>(unwrapper.WavBytes()))) {
    std::string error;
    if (!unwrapper.WriteWav(target, error)) return notUnwrapped(error);
  }
  const mxf::MxfAudioInfo& info = unwrapper.Info();
  e.path = target;
  e.channels = static_cast<int>(info.channels);
  e.sampleRate = info.sampleRate;
  e.length = static_cast<double>(unwrapper.DataBytes() / info.blockAlign) / info.sampleRate;
  ++report.mxfUnwrapped;
  return target;
}

}  // namespace aafimport
}  // namespace velm
