// Converting a project XML document full of MIDI: N notes on 10 tracks, in
// clips of 1,000 sixteenth notes, each clip with a controller ramp over its
// whole length; every fifth clip loops its first 16 beats. Doubling N should
// about double the time and the memory held for events.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "convert/convert.h"
#include "rpp/rpp.h"

namespace {

constexpr int kTracks = 10;
constexpr int kNotesPerClip = 1000;
constexpr double kClipBeats = kNotesPerClip / 4.0;

class CountingSink : public velm::RppSink {
 public:
  void Line(const std::string& line) override {
    ++lines;
    bytes += line.size() + 1;
  }
  long lines = 0;
  long bytes = 0;
};

std::string MakeDocument(long notes) {
  const long clipsPerTrack = notes / kTracks / kNotesPerClip;
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"1.0\">"
      "<Transport><Tempo value=\"128\"/></Transport><Structure>";
  for (int t = 0; t < kTracks; ++t)
    x += "<Track id=\"t" + std::to_string(t) + "\"><Channel/></Track>";
  x += "</Structure><Arrangement><Lanes timeUnit=\"beats\">";
  for (int t = 0; t < kTracks; ++t) {
    x += "<Lanes track=\"t" + std::to_string(t) + "\"><Clips>";
    for (long c = 0; c < clipsPerTrack; ++c) {
      x += "<Clip time=\"" + std::to_string(c * kClipBeats) + "\" duration=\"" +
           std::to_string(kClipBeats) + "\"";
      if (c % 5 == 0) x += " loopStart=\"0\" loopEnd=\"16\"";
      x += "><Lanes><Notes>";
      for (int n = 0; n < kNotesPerClip; ++n)
        x += "<Note time=\"" + std::to_string(n * 0.25) + "\" duration=\"0.2\" key=\"" +
             std::to_string(36 + (n * 7) % 48) + "\" vel=\"" + std::to_string(0.5 + (n % 4) * 0.1) +
             "\"/>";
      x += "</Notes><Points><Target expression=\"channelController\" controller=\"1\"/>"
           "<RealPoint time=\"0\" value=\"0\"/><RealPoint time=\"" +
           std::to_string(kClipBeats) + "\" value=\"1\"/></Points></Lanes></Clip>";
    }
    x += "</Clips></Lanes>";
  }
  x += "</Lanes></Arrangement></Project>";
  return x;
}

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ConvertMidi(benchmark::State& state) {
  const std::string document = MakeDocument(state.range(0));
  long items = 0, events = 0;
  for (auto _ : state) {
    CountingSink sink;
    velm::ConvertReport report;
    std::string error;
    if (!velm::ConvertProjectXml(document, "/bench/midi.xml", sink, {}, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    items = report.itemCount;
    events = sink.lines;
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["lines"] = static_cast<double>(events);
  state.counters["document_MB"] = document.size() / 1e6;
  // Peak of the whole process so far: run one size at a time to read it alone.
  state.counters["peak_rss_MB"] = PeakMemoryKiB() / 1024.0;
}

}  // namespace

BENCHMARK(BM_ConvertMidi)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
