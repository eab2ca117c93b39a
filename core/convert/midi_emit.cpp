// A collector's events become one MIDI item with REAPER's inline MIDI source:
// a header line, then one "E" line per event with the delta time in ticks of
// 960 per quarter note, then an all-notes-off at the item end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/midi.h"

namespace velm {
namespace convert {

namespace {

constexpr double kEps = 1e-9;
constexpr double kTicksPerBeat = 960;
// Ticks stay far inside the 64-bit range whatever the document says, so
// rounding never overflows and deltas never wrap.
constexpr double kMaxTick = 4e18;

// Placed after a note-on and its polyphonic pressure on the same tick.
constexpr int32_t kOrderAfterNoteOn = 4;

struct E {
  int64_t tick = 0;
  int32_t order = 0;
  uint8_t status = 0, data1 = 0, data2 = 0;
};

int64_t Ticks(double beats) {
  return std::llround(std::clamp(beats * kTicksPerBeat, 0.0, kMaxTick));
}

bool IsNoteOn(const MidiEvent& e) { return (e.status & 0xF0) == 0x90 && e.order == 2; }
bool IsNoteOff(const MidiEvent& e) { return (e.status & 0xF0) == 0x80 && e.order == 0; }

// A note's off follows its on in the collector. When the note is so short
// (or cut so close to its start) that both land on one tick, the note-off
// would sort before its own note-on and leave the note sounding to the end
// of the item; it is kept after the note-on instead.
bool EndsOwnNote(const MidiEvent& on, const MidiEvent& off) {
  return IsNoteOn(on) && IsNoteOff(off) && (on.status & 0x0F) == (off.status & 0x0F) &&
         on.data1 == off.data1;
}

// "E <delta> <status> <data1> <data2>", the bytes as two lower-case hex digits.
std::string Line(int64_t delta, uint8_t status, uint8_t data1, uint8_t data2) {
  static const char kHex[] = "0123456789abcdef";
  char digits[24];
  int n = 0;
  uint64_t d = static_cast<uint64_t>(delta);  // never negative
  do {
    digits[n++] = static_cast<char>('0' + d % 10);
    d /= 10;
  } while (d);
  std::string text;
  text.reserve(2 + n + 9);
  text += "E ";
  while (n) text += digits[--n];
  for (uint8_t byte : {status, data1, data2}) {
    text += ' ';
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

}  // namespace

bool MakeMidiItem(const TempoMap& tempo, const View& view, const MidiCollector& events,
                  Item& item) {
  const double a = std::isfinite(view.windowStart) ? view.windowStart : events.firstSeconds;
  if (!std::isfinite(a)) return false;
  double e = std::isfinite(view.windowEnd) ? view.windowEnd : events.lastSeconds;
  const double startBeat = tempo.ToBeats(a);
  if (!(e > a + kEps)) e = tempo.ToSeconds(startBeat + 1);  // at least one beat long
  const double endBeat = tempo.ToBeats(e);

  std::vector<E> list;
  list.reserve(events.events.size());
  const MidiEvent* previous = nullptr;
  int64_t previousTick = 0;
  for (const MidiEvent& ev : events.events) {
    if (!(ev.beat <= endBeat + kEps)) {
      previous = nullptr;
      continue;
    }
    E out{Ticks(ev.beat - startBeat), ev.order, ev.status, ev.data1, ev.data2};
    if (previous && EndsOwnNote(*previous, ev) && out.tick <= previousTick) {
      out.tick = previousTick;
      out.order = kOrderAfterNoteOn;
    }
    list.push_back(out);
    previous = &ev;
    previousTick = out.tick;
  }
  std::stable_sort(list.begin(), list.end(), [](const E& x, const E& y) {
    return x.tick < y.tick || (x.tick == y.tick && x.order < y.order);
  });

  item = Item();
  item.position = a;
  item.length = e - a;
  item.muted = view.muted;
  item.name = view.name;
  item.sourceType = "MIDI";
  item.midiLines.reserve(list.size() + 2);
  item.midiLines.push_back("HASDATA 1 960 QN");
  int64_t last = 0;
  for (const E& x : list) {
    item.midiLines.push_back(Line(x.tick - last, x.status, x.data1, x.data2));
    last = x.tick;
  }
  item.midiLines.push_back(Line(std::max(Ticks(endBeat - startBeat), last) - last, 0xB0, 0x7B, 0));
  return true;
}

}  // namespace convert
}  // namespace velm
