#include "convert/rpp_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/numbers.h"

namespace velm {
namespace convert {

namespace {

std::string Num(double x) { return FormatDouble(x); }
std::string Int(long long n) { return std::to_string(n); }

std::string MetaText(const pugi::xml_node& metadata, const char* name) {
  return metadata.child(name).text().get();
}

struct TagRow {
  const char* element;
  const char* tag;
};
const TagRow kTags[] = {
    {"Title", "ID3:TIT2"},     {"Artist", "ID3:TPE1"},  {"Album", "ID3:TALB"},
    {"Composer", "ID3:TCOM"},  {"Genre", "ID3:TCON"},   {"Year", "ID3:TYER"},
    {"Copyright", "ID3:TCOP"}, {"Comment", "ID3:COMM"}, {"OriginalArtist", "ID3:TOPE"},
};

// One point of the tempo envelope.
struct TP {
  double beat = 0;
  double bpm = 120;
  int shape = 1;          // 0 ramp, 1 constant
  int timeSignature = 0;  // 0 none, else denominator * 65536 + numerator
};

}  // namespace

void EmitNotes(RppSink& sink, const pugi::xml_node& metadata) {
  const std::string comment = MetaText(metadata, "Comment");
  if (comment.empty()) return;
  sink.Line("<NOTES 0 2");
  // Lines end in LF, CR LF or a lone CR; none of them may reach a project line.
  size_t pos = 0;
  while (true) {
    const size_t end = comment.find_first_of("\r\n", pos);
    sink.Line("|" + comment.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + (comment.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  sink.Line(">");
}

void EmitAuthorAndTags(RppSink& sink, const pugi::xml_node& metadata) {
  const std::string artist = MetaText(metadata, "Artist");
  if (!artist.empty()) sink.Line("AUTHOR " + RppQuote(artist));
  std::vector<std::string> tagLines;
  for (const TagRow& row : kTags) {
    const std::string text = MetaText(metadata, row.element);
    if (!text.empty()) tagLines.push_back(std::string("TAG ") + row.tag + " " + RppQuote(text));
  }
  if (tagLines.empty()) return;
  sink.Line("<RENDER_METADATA");
  for (const auto& line : tagLines) sink.Line(line);
  sink.Line(">");
}

void EmitMaster(RppSink& sink, const Track& master) {
  if (master.color != 0) sink.Line("MASTERPEAKCOL " + std::to_string(master.color));
  sink.Line("MASTERMUTESOLO " + Int((master.mute ? 1 : 0) + (master.solo ? 2 : 0)));
  sink.Line("MASTER_NCH " + Int(master.channelCount) + " 2");
  sink.Line("MASTER_VOLUME " + Num(master.volume) + " " + Num(master.pan) + " -1 -1 1");
  EmitEnvelope(sink, "MASTERVOLENV2", master.volumeEnvelope, 0);
  EmitEnvelope(sink, "MASTERPANENV2", master.panEnvelope, 0);
}

void EmitTempo(RppSink& sink, const TempoMap& tempo, const std::vector<SigPoint>& signatures,
               int numerator, int denominator) {
  std::vector<TP> points;
  for (const auto& s : tempo.segments) points.push_back(TP{s.beat, s.bpm, s.linear ? 0 : 1, 0});
  for (const SigPoint& s : signatures) {
    const int sig = s.denominator * 65536 + s.numerator;
    auto match = std::find_if(points.begin(), points.end(), [&](const TP& p) {
      return std::fabs(p.beat - s.beat) <= 1e-6;
    });
    if (match != points.end())
      match->timeSignature = sig;
    else
      points.push_back(TP{s.beat, tempo.BpmAtBeat(s.beat), tempo.IsLinearAtBeat(s.beat) ? 0 : 1, sig});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const TP& a, const TP& b) { return a.beat < b.beat; });
  if (points.size() == 1 && (points[0].timeSignature == 0 ||
                             points[0].timeSignature == denominator * 65536 + numerator))
    return;
  sink.Line("<TEMPOENVEX");
  sink.Line("ACT 1 -1");
  sink.Line("VIS 1 0 1");
  sink.Line("LANEHEIGHT 0 0");
  sink.Line("ARM 0");
  sink.Line("DEFSHAPE 1 -1 -1");
  for (const TP& p : points) {
    std::string line = "PT " + Num(tempo.ToSeconds(p.beat)) + " " + Num(p.bpm) + " " + Int(p.shape);
    if (p.timeSignature != 0) line += " " + Int(p.timeSignature);
    sink.Line(line);
  }
  sink.Line(">");
}

void EmitMarkers(RppSink& sink, std::vector<Marker> markers) {
  std::stable_sort(markers.begin(), markers.end(),
                   [](const Marker& a, const Marker& b) { return a.start < b.start; });
  int markerId = 0, regionId = 0;
  for (const Marker& m : markers) {
    const bool region = m.region;
    const int id = region ? ++regionId : ++markerId;
    sink.Line("MARKER " + Int(id) + " " + Num(m.start) + " " + RppQuote(m.name) +
              (region ? " 1 " : " 0 ") + std::to_string(m.color));
    if (region) sink.Line("MARKER " + Int(id) + " " + Num(m.end) + " \"\" 1");
  }
}

void EmitTrack(RppSink& sink, const Track& track, int folderDelta) {
  sink.Line("<TRACK");
  sink.Line("NAME " + RppQuote(track.name));
  if (track.color != 0) sink.Line("PEAKCOL " + std::to_string(track.color));
  sink.Line("VOLPAN " + Num(track.volume) + " " + Num(track.pan) + " -1 -1 1");
  sink.Line(std::string("MUTESOLO ") + (track.mute ? "1" : "0") + (track.solo ? " 2" : " 0") + " 0");
  if (folderDelta > 0)
    sink.Line("ISBUS 1 1");
  else if (folderDelta == 0)
    sink.Line("ISBUS 0 0");
  else
    sink.Line("ISBUS 2 " + Int(folderDelta));
  sink.Line("NCHAN " + Int(track.channelCount));
  sink.Line(std::string("MAINSEND ") + (track.mainSend ? "1 " : "0 ") + Int(track.parentChannel));
  for (const Receive& r : track.receives) {
    sink.Line("AUXRECV " + Int(r.source) + " " + Int(r.mode) + " " + Num(r.volume) + " " +
              Num(r.pan) + (r.mute ? " 1" : " 0") + " 0 0 0 0 -1:U 0 -1 ''");
    EmitEnvelope(sink, "AUXVOLENV", r.volumeEnvelope, 0);
    EmitEnvelope(sink, "AUXPANENV", r.panEnvelope, 0);
  }
  EmitEnvelope(sink, "VOLENV2", track.volumeEnvelope, 0);
  EmitEnvelope(sink, "PANENV2", track.panEnvelope, 0);
  EmitEnvelope(sink, "MUTEENV", track.muteEnvelope, 1);
  for (const Item& item : track.items) EmitItem(sink, item);
  sink.Line(">");
}

void EmitItem(RppSink& sink, const Item& item) {
  sink.Line("<ITEM");
  sink.Line("POSITION " + Num(item.position));
  sink.Line("LENGTH " + Num(item.length));
  sink.Line("LOOP 0");
  sink.Line(std::string("MUTE ") + (item.muted ? "1" : "0") + " 0");
  // "FADEIN shape length autoLength shape state curvature 0".
  sink.Line("FADEIN " + Int(item.fadeInShape) + " " + Num(item.fadeIn) + " 0 " +
            Int(item.fadeInShape) + " 0 " + Num(item.fadeInCurvature) + " 0");
  sink.Line("FADEOUT " + Int(item.fadeOutShape) + " " + Num(item.fadeOut) + " 0 " +
            Int(item.fadeOutShape) + " 0 " + Num(item.fadeOutCurvature) + " 0");
  if (item.gain != 1) sink.Line("VOLPAN " + Num(item.gain) + " 0 1 -1");
  if (!item.name.empty()) sink.Line("NAME " + RppQuote(item.name));
  if (item.sourceType == "MIDI") {
    sink.Line("<SOURCE MIDI");
    for (const auto& line : item.midiLines) sink.Line(line);
    sink.Line(">");
  } else {
    sink.Line("SOFFS " + Num(item.sourceOffset));
    sink.Line("PLAYRATE " + Num(item.playRate) + (item.preservePitch ? " 1" : " 0") +
              " 0 -1 0 0.0025");
    if (item.channelMode != 0) sink.Line("CHANMODE " + Int(item.channelMode));
    sink.Line("<SOURCE " + item.sourceType);
    sink.Line("FILE " + RppQuote(item.file));
    sink.Line(">");
    EmitEnvelope(sink, "VOLENV", item.gainEnvelope, 0);
  }
  sink.Line(">");
}

void EmitEnvelope(RppSink& sink, const std::string& name, std::vector<EnvPoint> points,
                  int defaultShape) {
  if (points.empty()) return;
  std::stable_sort(points.begin(), points.end(),
                   [](const EnvPoint& a, const EnvPoint& b) { return a.time < b.time; });
  sink.Line("<" + name);
  sink.Line("ACT 1 -1");
  sink.Line("VIS 1 1 1");
  sink.Line("LANEHEIGHT 0 0");
  sink.Line("ARM 0");
  sink.Line("DEFSHAPE " + Int(defaultShape) + " -1 -1");
  for (const EnvPoint& p : points)
    sink.Line("PT " + Num(p.time) + " " + Num(p.value) + " " + Int(p.shape));
  sink.Line(">");
}

}  // namespace convert
}  // namespace velm
