// Notes and their per-note expressions become note-on, note-off and
// polyphonic pressure messages. REAPER has no per-note expressions beyond
// polyphonic aftertouch, so per-note pressure is the only one carried over.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/midi.h"
#include "convert/xml_values.h"

namespace velm {
namespace convert {

namespace {

constexpr double kEps = 1e-9;

bool Named(const pugi::xml_node& node, const char* name) {
  return std::strcmp(node.name(), name) == 0;
}

bool ReadFinite(const pugi::xml_node& node, const char* name, double& out) {
  double v = 0;
  if (!ReadNumber(node, name, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

void ConvertUnit(const TempoMap& tempo, View& view, const pugi::xml_node& element) {
  const pugi::xml_attribute unit = element.attribute("timeUnit");
  if (!unit) return;
  const bool beats = !IsSecondsUnit(unit.value());
  if (view.beats == beats) return;
  view.offset = beats ? tempo.ToBeats(view.offset) : tempo.ToSeconds(view.offset);
  view.beats = beats;
}

uint8_t Velocity(const pugi::xml_node& note, const char* name, double defaultValue, int lowest) {
  const double x = NumberOr(note, name, defaultValue) * 127;
  // Clamped before rounding so absurd values cannot overflow the rounding.
  return static_cast<uint8_t>(std::lround(std::clamp(std::isnan(x) ? defaultValue * 127 : x,
                                                     double(lowest), 127.0)));
}

struct NoteContext {
  int channel;
  int key;
  double noteTime;  // in the unit of the view the note was read in
  double startSec, endSec;
};

// The note's expression element: lanes of per-note expressions, positioned
// relative to the note start. Nested lanes are walked with a stack of their
// own, so a deep document cannot exhaust the call stack.
void NoteExpressions(MidiContext& context, const pugi::xml_node& element, const NoteContext& note,
                     const View& parent, MidiCollector& out) {
  View noteView = parent;
  noteView.offset = parent.offset + note.noteTime;
  noteView.windowStart = std::max(parent.windowStart, note.startSec);
  noteView.windowEnd = std::min(parent.windowEnd, note.endSec);

  struct Pending {
    pugi::xml_node element;
    View view;
  };
  std::vector<Pending> stack{{element, noteView}};
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    ConvertUnit(context.Tempo(), current.view, current.element);
    if (Named(current.element, "Lanes")) {
      std::vector<pugi::xml_node> children;
      for (pugi::xml_node c = current.element.first_child(); c; c = c.next_sibling())
        if (IsTimelineElement(c)) children.push_back(c);
      for (auto c = children.rbegin(); c != children.rend(); ++c)
        stack.push_back(Pending{*c, current.view});
    } else if (Named(current.element, "Points")) {
      const std::string e = current.element.child("Target").attribute("expression").value();
      if (e == "pressure" || e == "polyPressure") {
        ExpressionLeaf(context, current.element, "polyPressure", note.channel, 0, note.key,
                       current.view, out, 3);
      } else {
        context.Warn("Per-note " + e +
                     " expressions are not converted (REAPER has no per-note expressions; "
                     "per-note pressure becomes polyphonic aftertouch)");
      }
    }
  }
}

}  // namespace

void CollectNotes(MidiContext& context, const pugi::xml_node& notes, const View& view,
                  MidiCollector& out) {
  const TempoMap& tempo = context.Tempo();
  const auto seconds = [&](double x) { return view.beats ? tempo.ToSeconds(x) : x; };
  for (pugi::xml_node note = notes.child("Note"); note; note = note.next_sibling("Note")) {
    // The window test comes first: a looped clip walks all its notes once per
    // pass, and most of them lie outside the pass.
    double time = 0, duration = 0;
    if (!ReadFinite(note, "time", time)) continue;
    const double p = view.offset + time;
    const double startSec = seconds(p);
    if (startSec < view.windowStart - kEps || startSec >= view.windowEnd - kEps) continue;
    if (!ReadFinite(note, "duration", duration)) continue;
    // A negative length would put the note-off before the note-on.
    const double q = p + std::max(duration, 0.0);
    const double endSec = std::min(view.windowEnd, seconds(q));
    const double startBeat = view.beats ? p : tempo.ToBeats(startSec);
    double endBeat = tempo.ToBeats(endSec);
    if (view.beats && endSec >= tempo.ToSeconds(q) - kEps) endBeat = q;  // not cut

    const int channel = std::clamp(IntegerOr(note, "channel", 0), 0, 15);
    int32_t key = 0;
    if (!ReadInteger(note, "key", key) || key < 0 || key > 127) continue;
    const uint8_t velocity = Velocity(note, "vel", 0.8, 1);
    const uint8_t release = Velocity(note, "rel", 0.5, 0);

    out.Add(startBeat, startSec, 2, static_cast<uint8_t>(0x90 + channel),
            static_cast<uint8_t>(key), velocity);
    out.Add(std::max(startBeat, endBeat), endSec, 0, static_cast<uint8_t>(0x80 + channel),
            static_cast<uint8_t>(key), release);

    if (pugi::xml_node expressions = FirstTimelineChild(note))
      NoteExpressions(context, expressions, NoteContext{channel, key, time, startSec, endSec},
                      view, out);
  }
}

}  // namespace convert
}  // namespace velm
