// Runs the converter on small documents and checks that every result is one
// closed REAPER_PROJECT chunk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "rpp/rpp.h"

namespace convert_test {

class LineCollector : public velm::RppSink {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

struct Result {
  bool ok = false;
  std::string error;
  std::vector<std::string> lines;
  velm::ConvertReport report;
  velm::RppTree project;

  std::string Text() const {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Lines starting with the prefix, in order.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  bool Warned(const std::string& text) const {
    const auto& w = report.warnings;
    return std::find(w.begin(), w.end(), text) != w.end();
  }
  std::vector<const velm::RppNode*> Tracks() const { return project.Root().Children("TRACK"); }
  std::vector<const velm::RppNode*> Items(size_t track) const {
    auto tracks = Tracks();
    if (track >= tracks.size()) return {};
    return tracks[track]->Children("ITEM");
  }
};

// Chunks open and close in pairs and exactly one top-level chunk exists.
inline ::testing::AssertionResult OneClosedProject(const std::vector<std::string>& lines) {
  int depth = 0, topLevel = 0;
  for (const auto& l : lines) {
    if (!l.empty() && l[0] == '<') {
      if (depth == 0) ++topLevel;
      ++depth;
    } else if (l == ">") {
      if (--depth < 0) return ::testing::AssertionFailure() << "unbalanced '>'";
    } else if (depth == 0) {
      return ::testing::AssertionFailure() << "line outside the project: " << l;
    }
  }
  if (depth != 0) return ::testing::AssertionFailure() << depth << " chunks left open";
  if (topLevel != 1) return ::testing::AssertionFailure() << topLevel << " top-level chunks";
  return ::testing::AssertionSuccess();
}

inline Result Convert(const std::string& xml, const std::string& sourcePath = "/nowhere/p.xml",
                      velm::ConvertReport report = {}) {
  Result r;
  r.report = std::move(report);
  LineCollector sink;
  velm::ConvertOptions options;
  r.ok = velm::ConvertProjectXml(xml, sourcePath, sink, options, r.report, r.error);
  r.lines = sink.lines;
  if (r.ok) {
    EXPECT_TRUE(OneClosedProject(r.lines));
    std::string error;
    EXPECT_TRUE(velm::ParseRpp(r.Text(), r.project, error)) << error;
    EXPECT_EQ(r.project.Root().Name(), "REAPER_PROJECT");
  } else {
    EXPECT_TRUE(r.lines.empty());
  }
  return r;
}

// A project document around the given content (Transport, Structure, ...).
inline std::string Project(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"1.0\">" + body +
         "</Project>";
}

// One audio track "a1" (channel "c1") and an arrangement of the given lanes.
inline std::string OneTrack(const std::string& lanes, const std::string& lanesAttributes = "",
                            const std::string& transport = "") {
  return Project(transport +
                 "<Structure><Track id=\"a1\" name=\"A\"><Channel id=\"c1\"/></Track></Structure>"
                 "<Arrangement><Lanes" +
                 lanesAttributes + " track=\"a1\">" + lanes + "</Lanes></Arrangement>");
}

inline double Num(const velm::RppNode* node, const char* line, size_t index) {
  if (!node) return -12345;
  const velm::RppNode* child = node->Child(line);
  return child ? child->Num(index, -12345) : -12345;
}

}  // namespace convert_test
