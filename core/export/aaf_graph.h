// Building the AAF object graph of an export from what was read from the
// project: header, identification, dictionary and composition, the slots of
// the track lanes with their clip trees, and the master and source mobs of
// the media files.
#pragma once

#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "export/aaf_export.h"
#include "export/export_ids.h"
#include "export/export_records.h"
#include "export/export_warnings.h"
#include "export/lane_assignment.h"

namespace velm {

struct ExportTimestamp {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Names of the tagged values the export writes (each documented in the
// dictionary).
extern const char kTagDisableClip[];
extern const char kTagSelected[];
extern const char kTagMixerMute[];
extern const char kTagMixerSolo[];

// The graph under construction and what every builder needs.
struct GraphContext {
  AafWriter& writer;
  const ExportSession& session;
  const AafExportOptions& options;
  ExportWarnings& warnings;
  ExportIds& ids;
  AafExportReport& report;
  ExportTimestamp timestamp;
  int64_t compositionLength = 1;  // samples; every sequence has this length
  // Tagged-value lists the export adds to the model (BuildComposition).
  AafPropertyId componentAttributes{0};
  AafPropertyId slotAttributes{0};
};

struct CompositionObjects {
  int header = -1;
  int contentStorage = -1;
  int composition = -1;
  int timecodeSlot = -1;
  int markerSlot = -1;  // -1 when the project has no markers
};

// A slot and the name it asks for; NameSlots gives the names.
struct NamedSlot {
  int slot = -1;
  std::string name;
};

// Header, identification, dictionary, content storage, the composition mob
// with its timecode slot, and the marker slot (not yet attached).
CompositionObjects BuildComposition(GraphContext& g);
void BuildDictionary(AafWriter& writer, int dictionary);

// One slot per lane of each track, appended to the composition's slots.
std::vector<NamedSlot> BuildTrackSlots(GraphContext& g, int composition,
                                       const std::vector<std::vector<Lane>>& trackLanes);

// Names the slots of one mob, repeated names made unique (earlier slots keep
// theirs); returns the names given, in slot order.
std::vector<std::string> NameSlots(AafWriter& w, const std::vector<NamedSlot>& slots);

// Gives every clip the master mob of its name (its take's name, or its
// file's when the take has none): the first name of a file takes the file's
// master mob id, each further name a new one.
void NameClipMasters(ExportSession& session, std::vector<std::vector<Lane>>& trackLanes,
                     ExportIds& ids);
// The name of a media file's mobs.
std::string DefaultMasterName(const ExportMedia& m);

// Master mobs (one per clip name), source mob, descriptor and (embedded)
// essence of every media file.
void BuildMediaMobs(GraphContext& g, int contentStorage);

// A tagged value appended to a tagged-value list of obj.
void AddTaggedInt(AafWriter& w, int obj, AafPropertyId list, const char* name, int value);
void AddTaggedString(AafWriter& w, int obj, AafPropertyId list, const char* name,
                     const std::string& value);

// A ConstantValue (no points) or VaryingValue of a parameter.
int Param(AafWriter& w, const Auid& parameter, double constant, const std::vector<EnvPoint>& points,
          double durationSeconds, const Auid& interpolation);
// An OperationGroup; length is set only when not negative.
int OpGroup(AafWriter& w, const Auid& operation, int64_t length, const std::vector<int>& inputs,
            const std::vector<int>& parameters);
// A dissolve transition between the fade-out of fadesOut and the fade-in of
// fadesIn (either may be null: a fade from or to silence). Its level curve
// is the interpolation closest to the incoming fade; tags on its operation
// group keep both fades exactly.
int Transition(GraphContext& g, int64_t length, const ClipOut* fadesOut, const ClipOut* fadesIn);

}  // namespace velm
