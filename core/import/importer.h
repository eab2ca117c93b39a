// The state of one AAF import and the steps that fill it. Private to the
// import module: each step lives in its own source file of core/import.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/auid.h"
#include "aaf/reaper_tags.h"
#include "convert/convert.h"
#include "import/composition_choice.h"
#include "import/aaf_import.h"
#include "import/import_model.h"
#include "util/counted_warnings.h"
#include "mxf/mxf_index.h"

namespace pugi {
class xml_node;
}

namespace velm {
namespace aafimport {

using Object = AafReader::Object;

// A media source: external file or essence embedded in the AAF file.
struct Essence {
  std::string name;
  std::string path;  // for embedded essence: set once extracted
  bool embedded = false;
  bool extractionTried = false;
  Object essenceData = nullptr;
  Object descriptor = nullptr;
  std::string mxfPath;  // MXF file to unwrap into path on first use
  int channels = 0;
  // False while the count is only what a descriptor claims (file missing or
  // unreadable): per-channel descriptors may describe one channel of a
  // larger file.
  bool channelsFromFile = false;
  // The channels named by the sound slots of the source mobs over it.
  std::set<int> slotChannels;
  double sampleRate = 0;
  double length = 0;  // seconds
};

// The result of resolving one source clip down to its media.
struct Resolved {
  std::vector<Source> sources;
  double offset = 0;
  std::string name;
  double mediaLength = 0;
  // The mob slot the resolution went through last, right above the source
  // mob it reached (a master mob's, or a source mob's that passed it on).
  Object parentMob = nullptr;
  Object parentSlot = nullptr;
};

class Importer {
 public:
  Importer(const std::string& path, const ConvertOptions& convertOptions,
           const AafImportOptions& options, ConvertReport& report);
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;

  bool Build(std::string& xml, std::string& error);

  // Import driver (aaf_import.cpp).
  SlotKind KindOf(Object slot) const { return ClassifySlot(reader, slot); }
  AafRational SlotRate(Object slot) const;
  void Warn(const std::string& text);
  // A line for the summary that is no warning: what the import chose.
  void Note(const std::string& text);
  // Spends one step of the walk budget; false, with one warning, once it is
  // spent. Compositions and channel combiners that reference the same
  // content several times per level multiply the walk with every level, so
  // a small file could otherwise describe billions of clips.
  bool TakeWalkStep();
  std::vector<Object> TaggedValues(Object obj, const char* listName) const;

  // Timeline walk (timeline_walk.cpp).
  // Appends the clips of segment to out. trackMix is the track's gain and
  // pan while the walk is at the track level (the slot's whole segment),
  // null below that: operation groups there apply to the track, not clips.
  void Walk(Object segment, double start, AafRational rate, TrackMix* trackMix,
            std::vector<Clip>& out, int depth);
  bool ParamPoints(Object param, double start, double length,
                   std::vector<EnvPt>& points, double& value) const;
  // Nested scopes and the scope references into them (nested_scope.cpp).
  void WalkNestedScope(Object scope, double start, AafRational rate, TrackMix* trackMix,
                       std::vector<Clip>& out, int depth);
  void WalkScopeReference(Object reference, double start, AafRational rate,
                          std::vector<Clip>& out, int depth);
  // The index in scopes of the scope a reference RelativeScope outward
  // names; scopes.size() when there is none.
  size_t ScopeFrameFor(uint64_t outward) const;
  // While an effect inside a nested scope is walked, it counts as a scope
  // (with no slots) for the references below it.
  class EffectScope {
   public:
    explicit EffectScope(Importer& importer);
    ~EffectScope();
    EffectScope(const EffectScope&) = delete;
    EffectScope& operator=(const EffectScope&) = delete;

   private:
    Importer& importer_;
    bool pushed_ = false;
  };

  // Source resolution (source_resolution.cpp).
  bool Resolve(Object mob, uint32_t slotId, double offset, Resolved& out, int depth);
  // After the walk: channels of media that only the source mobs' slots tell.
  void ChooseSlotChannels();
  bool ResolveSegment(Object segment, AafRational rate, double offset,
                      Resolved& out, int depth);
  Object FindSlot(Object mob, uint32_t slotId) const;

  // Source mobs in a chain (channel_choice.cpp).
  // Whether a source mob has, or may find, media of its own: embedded
  // essence or a file descriptor.
  bool CanHoldMedia(Object sourceMob) const;
  // Whether resolution goes on through the slot of a source mob to the
  // source mob below, as through a master mob: the mob has no media of its
  // own (no file descriptor, or one with no location and no embedded
  // essence) and the one below can hold media.
  bool PassesThrough(Object sourceMob, uint32_t slotId) const;
  // The first source clip of a slot's segment (itself, or the first of a
  // sequence); null when there is none.
  Object FirstSourceClip(Object segment) const;
  // The 0-based channel of the essence that slot slotId of sourceMob plays,
  // -1 for all of them, worked out from the mob chain.
  int ChannelOf(Object sourceMob, uint32_t slotId, const Essence& essence, const Resolved& out);
  // The sound slots of parentMob whose first source clip plays slot slotId
  // of sourceMob, in track order.
  const std::vector<Object>& SlotsSharing(Object parentMob, Object sourceMob, uint32_t slotId);

  // Media location (media_location.cpp).
  int RegisterEssence(Object mob);
  bool SearchFile(const std::string& dir, const std::string& lowerName,
                  int depth, int64_t& budget, std::string& result) const;
  // Media of any kind by file name (case-insensitive) below the search
  // folders, listed once on first use; empty when none is there.
  std::string FindInSearchFolders(const std::string& fileName);

  // MXF media (mxf_media.cpp): located by name or by the file package UMID,
  // unwrapped to WAV on first use.
  std::string LocateMxf(const std::string& fileName, const MobId& mobId);
  // found, or the MXF file that holds the mob's package when found holds
  // another one and the folders have that file.
  std::string MxfOfMob(const std::string& found, const MobId& mobId);
  void DescribeMxf(Essence& essence);
  std::string UnwrapMxf(Essence& essence);

  // The media step (media_step.cpp): runs after the walk and before the
  // project XML is written, and is the only part of the import that writes
  // media files. Every essence the tracks play becomes a file REAPER reads
  // (embedded audio extracted, MXF unwrapped), and clips that take their
  // channels from several files get one merged file (mergedFiles).
  void MaterializeMedia();
  // One essence through the media step (once; later calls return its path).
  std::string MaterializeEssence(int index);
  // Bytes the media step writes for an essence: its embedded stream or its
  // MXF file; 0 for media referenced as is.
  uint64_t MediaBytesOf(const Essence& essence);
  // Counts bytes written and tells options.progress, which may throw.
  void MediaProgress(const char* what, uint64_t bytes);
  // The media path of an essence after the media step; empty when none.
  const std::string& MediaPath(int index) const;
  // How a clip's sources become item files: the whole of one multichannel
  // file, one file (or one channel of it), or a file merged from several.
  enum class ClipFiles { kWholeFile, kOneSource, kMerged };
  ClipFiles ClipFilesOf(const Clip& clip) const;

  // Media extraction and merging (media_extraction.cpp, channel_merge.cpp).
  std::string ExtractEmbedded(Essence& essence);
  bool EnsureMediaDir();
  std::string UniqueMediaPath(const std::string& name, const std::string& ext,
                              uint64_t size);
  std::string MergeChannels(const std::vector<Source>& sources,
                            const std::string& sourceName);

  // Picture tracks (picture_tracks.cpp): walked like sound tracks, their
  // media referenced as is (REAPER plays MXF, QuickTime and MP4 video).
  void ReadPictureTrack(Object slot);
  void WritePictureTracks(pugi::xml_node structure, pugi::xml_node rootLanes) const;

  // Project XML (project_xml.cpp).
  // After the media step; no file I/O.
  std::string BuildXml(Object comp);

 private:
  void ReadIdentification();
  void IndexContent();
  void NoteSearchedFolders();
  void ReadTimecode(Object comp);
  // Project setup (project_setup.cpp): the frame rate of the timecode slot
  // taken for the start, and the sample rate of the sound slots or media.
  void TakeTimecodeRate(Object slot, Object timecode);
  void ChooseSampleRate(Object comp);
  void ReadTracks(Object comp);
  // The composition to import among the candidates; null with error set
  // when the user named one the file does not hold.
  Object ChooseComposition(const std::vector<Object>& candidates, std::string& error);
  // Markers of the mob's event slots, moved by shift seconds.
  void ReadMarkers(Object mob, double shift = 0);
  // Master clips as items (master_clips.cpp), for clip exports.
  void ReadMasterClips();
  bool ChainTimecode(Object mob, uint32_t slotId, double offset, double& seconds, int depth);
  // The curve of a transition and, where the file keeps them, the exact
  // REAPER fades on either side of it.
  struct TransitionFades {
    FadeCurve curve = FadeCurve::kLinear;
    bool hasIn = false, hasOut = false;
    ReaperFade in, out;
  };
  TransitionFades WalkTransitionShape(Object transition) const;
  void WalkSequence(Object segment, double start, AafRational rate,
                    std::vector<Clip>& out, int depth);
  void WalkSourceClip(Object clip, double start, AafRational rate,
                      std::vector<Clip>& out, int depth);
  void WalkOperationGroup(Object group, double start, AafRational rate,
                          TrackMix* trackMix, std::vector<Clip>& out, int depth);

 public:
  std::string path;
  const ConvertOptions& convertOptions;
  AafImportOptions options;
  ConvertReport& report;
  AafReader reader;
  CountedWarnings warnings;
  // Mobs by id, as directory entries: files with many mobs would otherwise
  // hold every mob loaded for the whole import.
  std::map<MobId, int32_t> mobsById;
  std::map<MobId, Object> essenceDataById;
  std::vector<Object> compositions;
  std::vector<int32_t> masterMobs;  // directory entries, in content order
  std::string company, product, productVersion;
  bool isProTools = false;
  bool isResolve = false;
  double timecodeOffset = 0;
  double frameRate = 0;  // of the timecode, frames per second; 0 without one
  bool dropFrame = false;
  int sampleRate = 0;    // of the project, Hz; 0 when nothing tells
  std::vector<Track> tracks;
  Track master;
  std::vector<MarkerInfo> markers;
  std::vector<std::unique_ptr<Essence>> essences;
  std::map<Object, int> essenceByMob;
  std::map<std::tuple<Object, Object, uint32_t>, std::vector<Object>> sharedSourceSlots;
  // Essences by lower-case path, with what their source mob's descriptor
  // said. Sources at one path share an essence (the file found and read
  // once) unless the file could not be read and their descriptors disagree:
  // locators that carry only a file name give distinct files one path.
  struct AtPath {
    int essence = -1;
    // The path alone decides: the audio file there was read, or the media is
    // picture, referenced as it is.
    bool pathDecides = false;
    int channels = 0;
    double sampleRate = 0, length = 0;
  };
  std::map<std::string, std::vector<AtPath>> essencesByPath;
  std::map<std::vector<Source>, std::string> mergedFiles;
  std::string mediaDir;
  bool mediaDirFailed = false;
  uint64_t mediaBytesTotal = 0, mediaBytesDone = 0;  // of the media step
  std::set<std::string> usedMediaNames;
  std::unique_ptr<mxf::MxfFolderIndex> mxfIndex;  // listed on first use
  // Lower-case file name -> path below the search folders; listed on first use.
  std::unique_ptr<std::map<std::string, std::string>> searchFolderFiles;
  int videoTrackCount = 0;  // picture tracks left out
  std::vector<Track> videoTracks;
  // Set while a picture track is walked: its media is located like audio
  // but not unwrapped.
  bool locatingPicture = false;
  // Compositions being walked and mobs being resolved right now: a reference
  // back to one of them is a cycle, cut at once so that several references
  // to an ancestor cannot multiply the walk.
  std::set<Object> activeCompositions;
  // The nested scopes being walked, innermost last: their slots, the one
  // being walked, where they start, and the clips of slots already walked
  // for a reference. An effect inside a scope is a frame with no slots.
  struct Scope {
    std::vector<Object> slots;
    size_t current = 0;
    double start = 0;
    AafRational rate{25, 1};
    std::map<size_t, std::vector<Clip>> walked;
  };
  std::vector<Scope> scopes;
  std::set<Object> activeMobs;
  int64_t walkStepsLeft = 0;  // set from the file's size when it is opened
};

// Seconds of count edit units at rate; 0 when the rate's numerator is 0.
double UnitsToSeconds(int64_t count, AafRational rate);

// a + b in edit units, held at the int64 limits instead of overflowing
// (lengths in damaged files can be anything).
int64_t AddUnits(int64_t a, int64_t b);

}  // namespace aafimport
}  // namespace velm
