// Reading one REAPER item into clips: the active take, its source and media
// file, the channels that play, loop pieces, gains, envelope and fades.
#include <algorithm>
#include <cmath>

#include "export/envelope_cut.h"
#include "export/item_fades.h"
#include "export/project_reader.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {

namespace {

// REAPER unrolls a looped item over its length; a pathological loop length
// must not make the export run away.
constexpr size_t kMaxLoopPieces = 10000;

struct Take {
  double sourceOffset = 0;
  double playRate = 1.0;
  double volume = 1.0;
  double pan = 0;
  int channelMode = 0;
  const RppNode* source = nullptr;
  const RppNode* volumeEnvelope = nullptr;
  std::string name;
  bool cleared = false;  // a NAME line without text: REAPER shows no name
  bool selected = false;
  bool hasOtherEnvelopes = false;
};

struct Piece {
  double start = 0;  // seconds of item time
  double end = 0;
  double sourceOffset = 0;  // seconds into the source at start
};

struct ItemValues {
  double position = 0;
  double length = 0;
  bool loop = false;
  bool mute = false;
  int fadeInShape = 0;
  double fadeInLength = 0;
  double fadeInCurvature = 0;
  int fadeOutShape = 0;
  double fadeOutLength = 0;
  double fadeOutCurvature = 0;
};

ItemValues ReadItemValues(const RppNode& item) {
  ItemValues v;
  if (const RppNode* n = item.Child("POSITION")) v.position = n->Num(1, 0);
  if (const RppNode* n = item.Child("LENGTH")) v.length = n->Num(1, 0);
  if (const RppNode* n = item.Child("LOOP")) v.loop = n->Int(1, 0) != 0;
  if (const RppNode* n = item.Child("MUTE")) v.mute = n->Int(1, 0) != 0;
  // "FADEIN shape length autoLength shape state curvature ...".
  auto fade = [](const RppNode* n, int& shape, double& length, double& curvature) {
    if (!n) return;
    shape = n->Int(1, 0);
    if (shape < 0 || shape > 6) shape = 0;
    double automatic = n->Num(3, 0);
    length = automatic > 0 ? automatic : n->Num(2, 0);
    curvature = n->Num(6, 0);
    curvature = std::isfinite(curvature) ? std::min(std::max(curvature, -1.0), 1.0) : 0.0;
  };
  fade(item.Child("FADEIN"), v.fadeInShape, v.fadeInLength, v.fadeInCurvature);
  fade(item.Child("FADEOUT"), v.fadeOutShape, v.fadeOutLength, v.fadeOutCurvature);
  return v;
}

// Walks the item's children; the lines before the first "TAKE" line belong to
// the first take.
std::vector<Take> ReadTakes(const RppNode& item, double& itemVolume, ExportWarnings& w) {
  std::vector<Take> takes(1);
  itemVolume = 1.0;
  for (const RppNode& c : item.Children()) {
    Take& take = takes.back();
    const std::string_view name = c.Name();
    if (!c.IsChunk()) {
      if (name == "TAKE") {
        takes.emplace_back();
        takes.back().selected = c.Token(1) == "SEL";
      } else if (name == "VOLPAN") {
        itemVolume = c.Num(1, 1.0);
        take.pan = c.Num(2, 0);
        take.volume = c.Num(3, 1.0);
      } else if (name == "TAKEVOLPAN") {
        take.pan = c.Num(1, 0);
        take.volume = c.Num(2, 1.0);
      } else if (name == "NAME") {
        take.name = c.Token(1);
        take.cleared = take.name.empty();
      } else if (name == "SOFFS") {
        take.sourceOffset = c.Num(1, 0);
      } else if (name == "PLAYRATE") {
        take.playRate = c.Num(1, 1.0);
      } else if (name == "CHANMODE") {
        take.channelMode = c.Int(1, 0);
      }
    } else if (name == "SOURCE") {
      take.source = &c;
    } else if (name == "VOLENV") {
      take.volumeEnvelope = &c;
    } else if (name == "PANENV" || name == "MUTEENV" || name == "PITCHENV") {
      take.hasOtherEnvelopes = true;
    } else if (name == "TAKEFX") {
      w.Add("Take FX were not exported");
    }
  }
  return takes;
}

const Take& ActiveTake(const std::vector<Take>& takes) {
  const Take* active = &takes.front();
  for (const Take& t : takes)
    if (t.selected) active = &t;
  return *active;
}

std::string ResolvePath(const std::string& file, const AafExportOptions& options) {
  if (file.empty()) return file;
  if (IsAbsolutePath(file)) return NativeSeparators(file);
  for (const std::string& folder : options.searchFolders) {
    std::string candidate = NativeSeparators(JoinPath(folder, file));
    if (FileExists(candidate)) return candidate;
  }
  const std::string first = options.searchFolders.empty() ? "." : options.searchFolders.front();
  return NativeSeparators(JoinPath(first, file));
}

std::vector<int32_t> PlayedChannels(int mode, int32_t channelCount, ExportWarnings& w) {
  std::vector<int32_t> channels;
  for (int32_t c = 0; c < channelCount; ++c) channels.push_back(c);
  if (mode == 1 && channelCount >= 2) {
    std::swap(channels[0], channels[1]);
  } else if (mode == 2 && channelCount >= 2) {
    w.Add("Mono downmix of items was not exported (all channels kept)");
  } else if (mode >= 3) {
    int32_t c = mode - 3;
    if (c >= channelCount)
      w.Add("An item channel mode was not exported (all channels kept)");
    else
      channels = {c};
  }
  return channels;
}

std::vector<Piece> CutPieces(double length, double speed, double sourceOffset,
                             double sectionStart, double loopLength, bool loop,
                             ExportWarnings& w) {
  std::vector<Piece> pieces;
  bool looping = loop && loopLength > 0.001 && length * speed + sourceOffset > loopLength + 0.001;
  if (!looping) {
    double s = sourceOffset < 0 ? -sourceOffset / speed : 0;
    if (s < length - 1e-9) pieces.push_back({s, length, std::max(sourceOffset, 0.0) + sectionStart});
    return pieces;
  }
  if (!(length - 1e-9 > 0)) return pieces;
  double o = std::fmod(sourceOffset, loopLength);
  if (o < 0) o += loopLength;
  double e = std::min((loopLength - o) / speed, length);
  pieces.push_back({0, e, sectionStart + o});
  while (e < length - 1e-9 && pieces.size() < kMaxLoopPieces) {
    double next = e + std::min(loopLength / speed, length - e);
    pieces.push_back({e, next, sectionStart});
    e = next;
  }
  if (e < length - 1e-9) w.Add("Looped items were cut off after 10000 repetitions");
  return pieces;
}

// Cuts the take envelope to the clip [a, b] (item time); a constant result
// folds into the clip volume.
void ApplyEnvelope(const std::vector<EnvPoint>& points, double a, double b, ClipOut& clip) {
  std::vector<EnvPoint> env = CutEnvelope(points, a, b);
  bool constant = std::all_of(env.begin(), env.end(), [&](const EnvPoint& p) {
    return std::fabs(p.value - env.front().value) <= 1e-6;
  });
  if (constant) {
    clip.volume *= env.front().value;
    return;
  }
  for (EnvPoint& p : env) p.value *= clip.volume;
  clip.volumeEnvelope = std::move(env);
}

}  // namespace

void ReadItem(const RppNode& item, ReadContext& ctx, TrackIn& track) {
  ExportWarnings& w = ctx.warnings;
  const ItemValues v = ReadItemValues(item);
  if (!(v.length > 1e-9)) {
    w.Add("Items of length 0 were not exported");
    return;
  }

  double itemVolume = 1.0;
  std::vector<Take> takes = ReadTakes(item, itemVolume, w);
  const Take& take = ActiveTake(takes);
  if (takes.size() > 1) w.Add("Only the active take of items with several takes was exported");
  if (!take.source) {
    w.Add("Empty items were not exported");
    return;
  }
  const double speed = take.playRate > 1e-9 ? take.playRate : 1.0;
  if (std::fabs(take.pan) > 1e-6) w.Add("Take pan was not exported");
  if (take.hasOtherEnvelopes) w.Add("Take pan/mute/pitch envelopes were not exported");

  const RppNode* source = take.source;
  std::string type(source->Token(1));
  double sectionStart = 0;
  double sectionLength = 0;
  if (type == "SECTION") {
    if (const RppNode* n = source->Child("STARTPOS")) sectionStart = n->Num(1, 0);
    if (const RppNode* n = source->Child("LENGTH")) sectionLength = n->Num(1, 0);
    if (const RppNode* n = source->Child("MODE"))
      if (n->Int(1, 0) & 2) w.Add("Reversed items were exported playing forwards");
    if (const RppNode* inner = source->Child("SOURCE")) {
      if (inner->IsChunk()) {
        source = inner;
        type = source->Token(1);
      }
    }
  }
  if (type == "MIDI" || type == "MIDIPOOL") {
    w.Add("MIDI items were not exported (AAF has no MIDI)");
    return;
  }
  const RppNode* file = source->Child("FILE");
  if (!file || type == "VIDEO") {
    w.Add(type == "EMPTY" ? std::string("Empty items were not exported")
                          : "Items with " + type + " sources were not exported");
    return;
  }

  const int32_t mediaIndex = FindOrAddMedia(ResolvePath(std::string(file->Token(1)), ctx.options), ctx);
  ExportMedia& m = ctx.session.media[mediaIndex];

  std::vector<EnvPoint> envelope;
  if (ReadEnvelope(take.volumeEnvelope, envelope, w))
    for (EnvPoint& p : envelope) p.time /= speed;

  const std::vector<int32_t> channels = PlayedChannels(take.channelMode, m.channels, w);

  double mediaSeconds =
      m.length >= 1 && m.sampleRate >= 1 ? static_cast<double>(m.length) / m.sampleRate : 0;
  double loopLength = sectionLength > 1e-9 ? sectionLength : mediaSeconds - sectionStart;
  const std::vector<Piece> pieces =
      CutPieces(v.length, speed, take.sourceOffset, sectionStart, loopLength, v.loop, w);
  if (!pieces.empty() && pieces.front().start > 1e-9)
    w.Add("Items that begin before their source were exported from where the source begins "
          "(the silence before it is no clip)");
  if (take.cleared) w.Add("Items without a take name were exported under their file's name");

  if (!m.exists || m.format == kMediaPcm) {
    for (const Piece& p : pieces) {
      double extent = std::ceil(((p.end - p.start) * speed + p.sourceOffset) * m.sampleRate);
      m.maxExtent = std::max(m.maxExtent, RoundToSamples(extent));
    }
  }

  const double rate = ctx.session.sampleRate;
  const double volume = itemVolume * take.volume;
  const ItemFades fades{v.length,      v.fadeInLength,    v.fadeOutLength,   v.fadeInShape,
                        v.fadeOutShape, v.fadeInCurvature, v.fadeOutCurvature};
  for (const Piece& piece : pieces) {
    ClipOut clip;
    clip.start = RoundToSamples((piece.start + v.position) * rate);
    clip.end = RoundToSamples((piece.end + v.position) * rate);
    if (clip.end <= clip.start || clip.end <= 0) continue;
    clip.sourceOffset = piece.sourceOffset;
    if (clip.start < 0) {
      w.Add("Items before the project start were cut");
      clip.sourceOffset = piece.sourceOffset - (clip.start / rate) * speed;
      clip.start = 0;
    }
    clip.mediaIndex = mediaIndex;
    clip.channels = channels;
    clip.speed = speed;
    clip.volume = volume;
    clip.mute = v.mute;
    clip.name = take.name;
    if (!envelope.empty())
      ApplyEnvelope(envelope, clip.start / rate - v.position, clip.end / rate - v.position, clip);
    if (ApplyItemFades(fades, clip.start / rate - v.position, clip.end / rate - v.position, rate,
                       clip))
      w.Add("Fades that play only in part (cut by the item's start, split by its loops or longer "
            "than the item) were written as clip gain");
    track.clips.push_back(std::move(clip));
    ctx.report.clips++;
  }
  if (std::fabs(speed - 1) > 1e-9)
    w.Add("Item playback rates were exported as speed changes (pitch follows)");
}

}  // namespace velm
