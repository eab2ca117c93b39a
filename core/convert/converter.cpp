// The project XML converter's driver: parses the document, reads the transport
// and builds the tempo map, runs the structure, arrangement and scene steps in
// order, writes the project and reports the counted warnings.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/xml_values.h"

namespace velm {
namespace convert {

bool Converter::Convert(const std::string& projectBytes, const std::string& metadataBytes,
                        RppSink& sink, std::string& error) {
  pugi::xml_parse_result parsed =
      document_.load_buffer(projectBytes.data(), projectBytes.size());
  if (!parsed) {
    error = std::string("project.xml could not be parsed: ") + parsed.description();
    return false;
  }
  const pugi::xml_node project = document_.child("Project");
  if (!project) {
    error = "project.xml has no <Project> element";
    return false;
  }

  pugi::xml_document metaDocument;
  if (metadataBytes.empty()) {
    if (pugi::xml_node meta = project.child("xMetaData"))
      metaDocument.append_copy(meta).set_name("MetaData");
  } else {
    metaDocument.load_buffer(metadataBytes.data(), metadataBytes.size());
  }

  timeOffset_ = NumberOr(project, "xTimeOffset", 0);
  sampleRate_ = IntegerOr(project, "xSampleRate", 0);
  if (sampleRate_ < 1 || sampleRate_ > 768000) sampleRate_ = 0;
  frameRate_ = NumberOr(project, "xFrameRate", 0);
  if (!(frameRate_ > 0 && frameRate_ <= 1000)) frameRate_ = 0;
  dropFrame_ = project.attribute("xDropFrame").as_bool();
  const pugi::xml_node application = project.child("Application");
  applicationName_ = application.attribute("name").value();
  isBitwig_ = applicationName_.find("Bitwig") != std::string::npos;
  report_.application = applicationName_;
  const std::string version = application.attribute("version").value();
  if (!version.empty()) report_.application += " " + version;

  IndexIds(project);

  const pugi::xml_node arrangement = project.child("Arrangement");
  const pugi::xml_node lanes = arrangement.child("Lanes");
  arrangementBeats_ = !IsSecondsUnit(lanes.attribute("timeUnit").value());

  const pugi::xml_node transport = project.child("Transport");
  const pugi::xml_node tempo = transport.child("Tempo");
  baseBpm_ = NumberOr(tempo, "value", 120);
  if (!(baseBpm_ > 0)) baseBpm_ = 120;
  tempoParamId_ = tempo.attribute("id").value();
  const pugi::xml_node signature = transport.child("TimeSignature");
  numerator_ = IntegerOr(signature, "numerator", 4);
  denominator_ = IntegerOr(signature, "denominator", 4);
  if (numerator_ < 1 || numerator_ > 255) numerator_ = 4;
  if (denominator_ < 1 || denominator_ > 255) denominator_ = 4;
  timeSigParamId_ = signature.attribute("id").value();

  BuildTempoMap(arrangement);

  if (!tempoParamId_.empty())
    paramTargets_[tempoParamId_] = ParamTarget{ParamKind::Tempo, kNoTrack, -1, {}, 1};
  if (!timeSigParamId_.empty())
    paramTargets_[timeSigParamId_] = ParamTarget{ParamKind::TimeSignature, kNoTrack, -1, {}, 1};

  AddStructure(project.child("Structure"));

  View top;
  top.beats = arrangementBeats_;
  if (lanes) Walk(lanes, kNoTrack, top, nullptr, 0);
  if (pugi::xml_node markers = arrangement.child("Markers")) {
    View view = top;
    if (pugi::xml_attribute unit = markers.attribute("timeUnit"))
      ToUnit(view, !IsSecondsUnit(unit.value()));
    MarkersLeaf(markers, view);
  }
  const pugi::xml_node scenes = project.child("Scenes");
  if (itemCount_ == 0 && scenes.child("Scene")) ConvertScenes(scenes);

  Emit(sink, metaDocument.child("MetaData"));

  report_.trackCount = static_cast<int32_t>(tracks_.size());
  report_.itemCount = itemCount_;
  AppendWarnings();
  return true;
}

void Converter::AppendWarnings() {
  for (std::string& line : warnings_.Lines()) report_.warnings.push_back(std::move(line));
}

void Converter::IndexIds(const pugi::xml_node& root) {
  // Depth-first in document order without recursion, so deep documents are safe.
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element) {
      if (pugi::xml_attribute id = node.attribute("id")) idIndex_[id.value()] = node;
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node != root) node = node.next_sibling();
  }
}

bool Converter::InheritedUnitIsBeats(pugi::xml_node element) const {
  for (; element && element.type() == pugi::node_element; element = element.parent()) {
    if (Named(element, "Arrangement") || Named(element, "Project")) break;
    if (pugi::xml_attribute unit = element.attribute("timeUnit"))
      return !IsSecondsUnit(unit.value());
  }
  return arrangementBeats_;
}

void Converter::BuildTempoMap(const pugi::xml_node& arrangement) {
  tempoMap_ = TempoMap(baseBpm_);
  std::vector<pugi::xml_node> tempoLanes, signatureLanes;
  if (pugi::xml_node n = arrangement.child("TempoAutomation")) tempoLanes.push_back(n);
  if (pugi::xml_node n = arrangement.child("TimeSignatureAutomation")) signatureLanes.push_back(n);

  // Automation lanes of the transport anywhere in the arrangement, but never
  // inside clips.
  const pugi::xml_node lanes = arrangement.child("Lanes");
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node c = lanes.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  while (!stack.empty()) {
    const pugi::xml_node node = stack.back();
    stack.pop_back();
    if (node.type() != pugi::node_element || Named(node, "Clip")) continue;
    if (Named(node, "Points")) {
      const std::string parameter = node.child("Target").attribute("parameter").value();
      if (!parameter.empty() && parameter == tempoParamId_)
        tempoLanes.push_back(node);
      else if (!parameter.empty() && parameter == timeSigParamId_)
        signatureLanes.push_back(node);
    }
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }

  if (!tempoLanes.empty()) {
    const pugi::xml_node tempo = document_.child("Project").child("Transport").child("Tempo");
    const double lo = NumberOr(tempo, "min", 20), hi = NumberOr(tempo, "max", 666);
    // Lanes that disagree on the time unit are brought to the unit of the
    // last one through the base tempo.
    const bool beats = InheritedUnitIsBeats(tempoLanes.back());
    const TempoMap base(baseBpm_);
    std::vector<TempoMap::Point> points;
    for (const pugi::xml_node& lane : tempoLanes) {
      const bool laneBeats = InheritedUnitIsBeats(lane);
      const bool normalized = std::strcmp(lane.attribute("unit").value(), "normalized") == 0;
      for (pugi::xml_node p = lane.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element) continue;
        double time = 0, value = 0;
        if (!ReadNumber(p, "time", time) || !ReadNumber(p, "value", value)) continue;
        if (normalized) value = lo + (hi - lo) * value;
        if (laneBeats != beats) time = beats ? base.ToBeats(time) : base.ToSeconds(time);
        const bool linear = std::strcmp(p.attribute("interpolation").value(), "hold") != 0;
        points.push_back(TempoMap::Point{time, value, linear});
      }
    }
    if (!points.empty()) tempoMap_.Build(std::move(points), !beats);
  }

  for (const pugi::xml_node& lane : signatureLanes) {
    const bool beats = InheritedUnitIsBeats(lane);
    for (pugi::xml_node p = lane.child("TimeSignaturePoint"); p;
         p = p.next_sibling("TimeSignaturePoint")) {
      double time = 0;
      if (!ReadNumber(p, "time", time)) continue;
      const int32_t num = IntegerOr(p, "numerator", 4), den = IntegerOr(p, "denominator", 4);
      // REAPER packs the signature into one number; values beyond 255 would
      // corrupt it, just as for the base signature.
      if (num < 1 || num > 255 || den < 1 || den > 255) continue;
      timeSignatures_.push_back(SigPoint{beats ? time : tempoMap_.ToBeats(time), num, den});
    }
  }
  std::stable_sort(timeSignatures_.begin(), timeSignatures_.end(),
                   [](const SigPoint& a, const SigPoint& b) { return a.beat < b.beat; });
  if (!timeSignatures_.empty() && timeSignatures_.front().beat < kEps) {
    numerator_ = timeSignatures_.front().numerator;
    denominator_ = timeSignatures_.front().denominator;
  }
}

}  // namespace convert

bool ConvertProjectXml(const std::string& projectXml, const std::string& sourcePath,
                       RppSink& sink, const ConvertOptions& options, ConvertReport& report,
                       std::string& error) {
  convert::Converter converter(options, report, sourcePath);
  return converter.Convert(projectXml, std::string(), sink, error);
}

bool ConvertProjectDocuments(const std::string& projectXml, const std::string& metadataXml,
                             const std::string& sourcePath, RppSink& sink,
                             const ConvertOptions& options, ConvertReport& report,
                             std::string& error) {
  convert::Converter converter(options, report, sourcePath);
  return converter.Convert(projectXml, metadataXml, sink, error);
}

}  // namespace velm
