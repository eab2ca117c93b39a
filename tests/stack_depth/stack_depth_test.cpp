// The deepest recursion any input can drive stays small: the worst inputs of
// every reader run on a thread with a 1 MiB stack, as a host's worker thread
// might have. Nesting far beyond the readers' limits must give a result or a
// clear error, never a stack overflow.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "cfb/cfb_reader.h"
#include "convert/convert.h"
#include "export/aaf_export.h"
#include "import/aaf_fixture.h"
#include "import/aaf_import.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace {

constexpr size_t kHostStack = 1 << 20;

// Runs work on a thread with a 1 MiB stack and waits for it.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kHostStack), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class NullSink : public velm::RppSink {
 public:
  void Line(const std::string&) override {}
};

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string TempPath(const std::string& name) {
  return velm::JoinPath(velm::TempDirectory(), "velm-stack-" + std::to_string(velm::platform::ProcessId()) + "-" + name);
}

// RPP chunks nested 200,000 deep, as a whole project and as sections inside
// the source of an item, through the parser and the whole export.
TEST(StackDepth, DeepRppNesting) {
  const size_t n = 200000;
  const std::string chunks = "<REAPER_PROJECT 0.1\n" + Repeat("<X 1\n", n) + Repeat(">\n", n) + ">\n";
  const std::string sections = "<REAPER_PROJECT 0.1\n<TRACK\n<ITEM\nPOSITION 0\nLENGTH 1\n" +
                               Repeat("<SOURCE SECTION\nLENGTH 1\n", n) +
                               "<SOURCE WAVE\nFILE \"x.wav\"\n>\n" + Repeat(">\n", n) +
                               ">\n>\n>\n";
  for (const std::string* text : {&chunks, &sections}) {
    OnSmallStack([&] {
      velm::RppTree root;
      std::string error;
      EXPECT_TRUE(velm::ParseRpp(*text, root, error)) << error;
      const std::string target = TempPath("deep.aaf");
      velm::AafExportOptions options;
      velm::AafExportReport report;
      EXPECT_TRUE(velm::ExportAaf(*text, target, options, report, error)) << error;
      velm::RemoveFile(target);
    });
  }
}

// Project XML nested 100,000 deep: folder tracks, timeline lanes and clips.
TEST(StackDepth, DeepXmlNesting) {
  const size_t n = 100000;
  const std::string head = "<Project version=\"1.0\"><Structure>";
  const std::string tracks = head + Repeat("<Track contentType=\"tracks\">", n) +
                             Repeat("</Track>", n) + "</Structure></Project>";
  const std::string lanes = head + "<Track id=\"t\" contentType=\"audio\"/></Structure>"
                            "<Arrangement><Lanes>" + Repeat("<Lanes track=\"t\">", n) +
                            Repeat("</Lanes>", n) + "</Lanes></Arrangement></Project>";
  const std::string clips = head + "<Track id=\"t\" contentType=\"audio\"/></Structure>"
                            "<Arrangement><Lanes><Clips track=\"t\">" +
                            Repeat("<Clip time=\"0\" duration=\"1\"><Clips>", n) +
                            Repeat("</Clips></Clip>", n) + "</Clips></Lanes></Arrangement></Project>";
  struct Lines : velm::RppSink {
    std::vector<std::string> lines;
    void Line(const std::string& line) override { lines.push_back(line); }
  };
  for (const std::string* xml : {&tracks, &lanes, &clips}) {
    OnSmallStack([&] {
      Lines sink;
      velm::ConvertOptions options;
      velm::ConvertReport report;
      std::string error;
      const bool ok = velm::ConvertProjectXml(*xml, "/tmp/deep.xml", sink, options, report, error);
      // A project, or a clear error and nothing written.
      if (ok) {
        ASSERT_FALSE(sink.lines.empty());
        EXPECT_EQ(sink.lines.front().rfind("<REAPER_PROJECT", 0), 0u) << sink.lines.front();
      } else {
        EXPECT_NE(error.find("nest"), std::string::npos) << error;
        EXPECT_TRUE(sink.lines.empty());
      }
    });
  }
}

// AAF graphs nested past the import's limits: sequences in sequences,
// operation groups in operation groups, and a chain of compositions each
// playing the next through a source clip. Every nested object is also a
// storage inside its parent's storage in the compound file.
TEST(StackDepth, DeepAafGraphs) {
  const int n = 400;
  struct Case {
    const char* name;
    std::function<int(testsupport::AafFixture&)> build;  // the top composition's segment
  };
  const Case cases[] = {
      {"sequences",
       [&](testsupport::AafFixture& f) {
         int seg = f.Filler(10);
         for (int i = 0; i < n; ++i) seg = f.Sequence({seg}, 10);
         return seg;
       }},
      {"operation groups",
       [&](testsupport::AafFixture& f) {
         int seg = f.Filler(10);
         for (int i = 0; i < n; ++i)
           seg = f.OperationGroup(velm::aaf::kParamAmplitude, {seg}, 10, 0.5);
         return seg;
       }},
      {"composition chain",
       [&](testsupport::AafFixture& f) {
         velm::MobId next = f.MasterWithFile("file:///nowhere/take.wav", 1, 10);
         for (int i = 0; i < n; ++i) {
           velm::MobId id{};  // the fixture's own ids run out at 255
           id[0] = 0x07;
           id[30] = uint8_t(i >> 8);
           id[31] = uint8_t(i);
           int mob = f.Composition(id, "inner " + std::to_string(i));
           f.Slot(mob, 1, {48000, 1}, f.SourceClip(10, next, 1));
           next = id;
         }
         return f.SourceClip(10, next, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(std::string(c.name) + ".aaf");
    {
      testsupport::AafFixture f;
      const int top = f.Composition(f.NewMobId(), "top", velm::aaf::UsageType::Usage_TopLevel);
      f.Slot(top, 1, {48000, 1}, c.build(f));
      std::string error;
      ASSERT_TRUE(f.Write(path, error)) << error;
    }
    OnSmallStack([&] {
      velm::CfbReader cfb;
      std::string error;
      EXPECT_TRUE(cfb.Open(path, error)) << error;
      velm::ConvertOptions options;
      options.mediaFolder = TempPath("deep-media");
      velm::ConvertReport report;
      std::string xml;
      EXPECT_TRUE(velm::AafToProjectXml(path, options, velm::AafImportOptions(), xml, report, error))
          << error;
      std::string warnings;
      for (const std::string& w : report.warnings) warnings += w + "\n";
      EXPECT_NE(warnings.find("nesting too deep"), std::string::npos) << warnings;
    });
    velm::RemoveFile(path);
  }
}

}  // namespace
