#include "converted_project.h"

#include <map>

#include "rpp/rpp.h"
#include "util/numbers.h"

namespace rext {

namespace {

double Number(const std::string& token) {
  double x = 0;
  return velm::ParseDouble(token.c_str(), x) ? x : 0;
}

// The line with its second token (a time) moved by shift.
std::string Shifted(const std::string& line, double shift) {
  std::vector<std::string> tokens = velm::RppTokenize(line);
  if (tokens.size() < 2 || shift == 0) return line;
  tokens[1] = velm::FormatDouble(Number(tokens[1]) + shift);
  std::string out = tokens[0];
  for (size_t i = 1; i < tokens.size(); ++i) out += " " + tokens[i];
  return out;
}

}  // namespace

ConvertedProject SplitConverted(const std::vector<std::string>& lines, double projectOffset) {
  ConvertedProject out;
  ConvertedProject::Tempo constant;
  bool hasConstant = false;
  for (const std::string& line : lines) {
    if (line.compare(0, 9, "PROJOFFS ") != 0) continue;
    const std::vector<std::string> tokens = velm::RppTokenize(line);
    if (tokens.size() >= 2) out.timeOffset = Number(tokens[1]);
  }
  const double shift = out.timeOffset - projectOffset;
  std::vector<std::string> stack;  // chunk names, project first
  std::string track;
  std::map<int, size_t> openRegions;
  for (const std::string& line : lines) {
    const bool opens = !line.empty() && line[0] == '<';
    const bool closes = line == ">";
    const std::vector<std::string> tokens = velm::RppTokenize(opens ? line.substr(1) : line);
    const std::string name = tokens.empty() ? "" : tokens[0];
    std::string text = line;
    if (!stack.empty() && stack.size() >= 2 && stack[1] == "TRACK") {
      const std::string& inner = stack.back();
      if (!opens && !closes && name == "POSITION" && inner == "ITEM") text = Shifted(line, shift);
      if (!opens && !closes && name == "PT" && stack.size() == 3) text = Shifted(line, shift);
    }
    if (stack.size() == 1 && !opens && name == "MARKER" && tokens.size() >= 5) {
      const int id = static_cast<int>(Number(tokens[1]));
      const bool region = (static_cast<int>(Number(tokens[4])) & 1) != 0;
      const auto open = openRegions.find(id);
      if (region && open != openRegions.end()) {
        out.markers[open->second].end = Number(tokens[2]) + shift;
        openRegions.erase(open);
      } else {
        ConvertedProject::Mark m;
        m.region = region;
        m.start = m.end = Number(tokens[2]) + shift;
        m.name = tokens[3];
        m.color = tokens.size() > 5 ? static_cast<int>(Number(tokens[5])) : 0;
        if (region) openRegions[id] = out.markers.size();
        out.markers.push_back(m);
      }
    }
    if (stack.size() == 1 && !opens && name == "TEMPO" && tokens.size() >= 2) {
      hasConstant = true;
      constant.bpm = Number(tokens[1]);
      if (tokens.size() >= 4) {
        constant.numerator = static_cast<int>(Number(tokens[2]));
        constant.denominator = static_cast<int>(Number(tokens[3]));
      }
    }
    if (stack.size() == 2 && stack[1] == "TEMPOENVEX" && name == "PT" && tokens.size() >= 3) {
      ConvertedProject::Tempo t;
      t.time = Number(tokens[1]) + shift;
      t.bpm = Number(tokens[2]);
      t.linear = (tokens.size() > 3 ? static_cast<int>(Number(tokens[3])) : 0) == 0;
      // The signature is packed as denominator * 65536 + numerator.
      const int signature = tokens.size() > 4 ? static_cast<int>(Number(tokens[4])) : 0;
      if (signature > 0) {
        t.numerator = signature & 0xFFFF;
        t.denominator = signature >> 16;
      }
      out.tempo.push_back(t);
    }
    if (opens) {
      stack.push_back(name);
      if (stack.size() == 2 && name == "TRACK") track.clear();
    }
    if (stack.size() >= 2 && stack[1] == "TRACK") track += text + "\n";
    if (closes && !stack.empty()) {
      if (stack.size() == 2 && stack[1] == "TRACK") out.tracks.push_back(track);
      stack.pop_back();
    }
  }
  if (out.tempo.empty() && hasConstant) {
    out.tempo.push_back(constant);
  } else if (!out.tempo.empty() && out.tempo.front().numerator == 0) {
    // The first change keeps the project's signature unless it names its own.
    out.tempo.front().numerator = constant.numerator;
    out.tempo.front().denominator = constant.denominator;
  }
  return out;
}

int NativeMarkerColor(int storedColor, int (*toNative)(int r, int g, int b)) {
  // The converted text stores red in the lowest byte, as on Windows; SWELL's
  // native order has red in the highest, so only the host can say.
  if (!(storedColor & 0x1000000) || !toNative) return 0;
  const int r = storedColor & 0xFF, g = (storedColor >> 8) & 0xFF, b = (storedColor >> 16) & 0xFF;
  return toNative(r, g, b) | 0x1000000;
}

}  // namespace rext
