// An edit as it arrives from an editor: an AAF file whose media are at the
// editor's own paths, and a drive folder that holds them elsewhere. Media
// Composer's MXF files (one under its own name, one renamed since and known
// only by its file package UMID) and a Pro Tools WAV file.
#pragma once

#include <algorithm>
#include <string>

#include "aaf/definitions.h"
#include "import/aaf_fixture.h"
#include "mxf/mxf_fixtures.h"
#include "mxf/umid.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

struct MissingMediaEdit {
  std::string aaf;         // <folder>/edit/reel.aaf
  std::string audioFiles;  // <folder>/drive/Project/Audio Files, where the media are

  // False when ffmpeg, which writes the MXF files, is missing or failed.
  bool Make(const std::string& folder) {
    using velm::JoinPath;
    testsupport::AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
    velm::MobId renamed{};
    const velm::MobId kick = f.MasterWithFile("file:///E%3A/Avid%20MediaFiles/MXF/1/kickA01.mxf", 1, 4800, "kick");
    const velm::MobId snare =
        f.MasterWithFile("file:///E%3A/Avid%20MediaFiles/MXF/1/snareA01.mxf", 1, 9600, "snare", &renamed);
    const velm::MobId room = f.MasterWithFile("file:///Volumes/Edit/Audio/room.wav", 1, 4800, "room");
    const int comp = f.Composition(f.NewMobId(), "reel", velm::aaf::UsageType::Usage_TopLevel);
    f.Slot(comp, 1, {48000, 1},
           f.Sequence({f.SourceClip(4800, kick, 1), f.SourceClip(9600, snare, 1),
                       f.SourceClip(4800, room, 1)},
                      19200));
    aaf = JoinPath(folder, "edit/reel.aaf");
    audioFiles = JoinPath(folder, "drive/Project/Audio Files");
    std::string error;
    if (!velm::CreateDirectories(velm::DirName(aaf)) || !velm::CreateDirectories(audioFiles) ||
        !f.Write(aaf, error))
      return false;
    const auto mxf = [&](const std::string& name, int frames, int frequency) {
      return mxftest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=" + std::to_string(frequency) + ":r=48000",
                              "-af", "atrim=end_sample=" + std::to_string(frames), "-c:a",
                              "pcm_s16le", "-f", "mxf_opatom", JoinPath(audioFiles, name)});
    };
    velm::mxf::Umid stored;
    std::copy(renamed.begin(), renamed.end(), stored.begin());
    return mxftest::HaveFfmpeg() && mxf("kickA01.mxf", 4800, 300) && mxf("take 7.mxf", 9600, 500) &&
           mxftest::SetFilePackageUid(JoinPath(audioFiles, "take 7.mxf"),
                                      velm::mxf::UmidsForMobId(stored)[1]) &&
           mxftest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=700:r=48000", "-af", "atrim=end_sample=4800",
                            "-c:a", "pcm_s16le", JoinPath(audioFiles, "room.wav")});
  }
};

}  // namespace
