// Writes the converter's records as one REAPER project, in REAPER's order:
// header, notes, tempo and master, markers, then the tracks.
#include <cstdio>
#include <string>

#include "convert/converter.h"
#include "convert/rpp_writer.h"
#include "util/numbers.h"

namespace velm {
namespace convert {

void Converter::Emit(RppSink& sink, const pugi::xml_node& metadata) const {
  sink.Line("<REAPER_PROJECT 0.1 \"7.0/win64\" 0");
  EmitNotes(sink, metadata);
  if (timeOffset_ != 0) sink.Line("PROJOFFS " + FormatDouble(timeOffset_) + " 0 0");
  // The second field tells REAPER to use the project's own rate.
  if (sampleRate_ > 0) sink.Line("SAMPLERATE " + std::to_string(sampleRate_) + " 1 0");
  if (frameRate_ > 0) {
    // REAPER's default ruler modes; the frame rate as REAPER lists it
    // (29.97, 23.976) and the drop-frame flag.
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.3f", frameRate_);
    std::string text = fps;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    sink.Line("TIMEMODE 1 5 -1 " + text + (dropFrame_ ? " 1" : " 0") + " 0 -1");
  }
  const char* lock = arrangementBeats_ ? "1" : "0";
  sink.Line(std::string("TIMELOCKMODE ") + lock);
  sink.Line(std::string("TEMPOENVLOCKMODE ") + lock);
  sink.Line("TEMPO " + FormatDouble(tempoMap_.segments.front().bpm) + " " +
            std::to_string(numerator_) + " " + std::to_string(denominator_));
  EmitAuthorAndTags(sink, metadata);
  EmitMaster(sink, master_);
  EmitTempo(sink, tempoMap_, timeSignatures_, numerator_, denominator_);
  EmitMarkers(sink, markers_);
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const int next = i + 1 < tracks_.size() ? tracks_[i + 1].depth : 0;
    EmitTrack(sink, tracks_[i], next - tracks_[i].depth);
  }
  sink.Line(">");
}

}  // namespace convert
}  // namespace velm
