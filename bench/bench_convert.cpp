// Converting a large generated project XML document: 200 tracks, each with
// N audio clips (with fades and a loop every tenth clip) and a volume lane of
// 10,000 points. Doubling N should not much more than double the time.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "convert/convert.h"
#include "rpp/rpp.h"

namespace {

constexpr int kTracks = 200;
constexpr int kAutomationPoints = 10000;

// Counts what the converter writes, so the sink costs next to nothing.
class CountingSink : public velm::RppSink {
 public:
  void Line(const std::string& line) override {
    ++lines;
    bytes += line.size() + 1;
  }
  long lines = 0;
  long bytes = 0;
};

std::string MakeDocument(int clipsPerTrack) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"1.0\">"
      "<Application name=\"Bench\" version=\"1\"/>"
      "<Transport><Tempo id=\"tempo\" value=\"120\"/><TimeSignature numerator=\"4\" "
      "denominator=\"4\"/></Transport><Structure>";
  for (int t = 0; t < kTracks; ++t) {
    const std::string n = std::to_string(t);
    x += "<Track id=\"t" + n + "\" name=\"Track " + n + "\"><Channel id=\"c" + n +
         "\"><Volume id=\"v" + n + "\" unit=\"decibel\" value=\"0\"/><Pan value=\"0.5\" "
         "unit=\"normalized\"/></Channel></Track>";
  }
  x += "</Structure><Arrangement><Lanes timeUnit=\"beats\">";
  for (int t = 0; t < kTracks; ++t) {
    const std::string n = std::to_string(t);
    x += "<Lanes track=\"t" + n + "\"><Clips>";
    for (int c = 0; c < clipsPerTrack; ++c) {
      x += "<Clip time=\"" + std::to_string(c * 4) + "\" duration=\"3.5\" fadeInTime=\"0.25\" "
           "fadeOutTime=\"0.5\" name=\"Clip " + std::to_string(c) + "\"";
      if (c % 10 == 0) x += " loopStart=\"0\" loopEnd=\"1\"";
      x += "><Audio duration=\"2\"><File path=\"/bench/media/t" + n + "_" + std::to_string(c) +
           ".wav\" external=\"true\"/></Audio></Clip>";
    }
    x += "</Clips><Points><Target parameter=\"v" + n + "\"/>";
    for (int p = 0; p < kAutomationPoints; ++p)
      x += "<RealPoint time=\"" + std::to_string(p * 0.2) + "\" value=\"" +
           std::to_string(-(p % 24)) + "\"/>";
    x += "</Points></Lanes>";
  }
  x += "</Lanes></Arrangement></Project>";
  return x;
}

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ConvertProjectXml(benchmark::State& state) {
  const std::string document = MakeDocument(static_cast<int>(state.range(0)));
  long items = 0, lines = 0;
  for (auto _ : state) {
    CountingSink sink;
    velm::ConvertReport report;
    std::string error;
    if (!velm::ConvertProjectXml(document, "/bench/project.xml", sink, {}, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    items = report.itemCount;
    lines = sink.lines;
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["document_MB"] = document.size() / 1e6;
  // Peak of the whole process so far: run one size at a time to read it alone.
  state.counters["peak_rss_MB"] = PeakMemoryKiB() / 1024.0;
}

}  // namespace

BENCHMARK(BM_ConvertProjectXml)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
