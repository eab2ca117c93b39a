// CfbStreamWriter against CfbWriter: the same calls give the same bytes.
#include <functional>

#include "cfb/cfb_stream_writer.h"
#include "cfb_test_support.h"

namespace {

using namespace cfbtest;
using velm::CfbSink;
using velm::CfbStreamWriter;
using velm::CfbWriter;

// A producer of a compound file: the same calls are made on either writer.
using Producer = std::function<void(CfbSink&)>;

// CfbWriter only gathers the calls in its nodes; the file is written as a whole by Write. Its
// output is the reference for the comparison.
std::vector<uint8_t> WithCfbWriter(const Producer& produce, const std::string& name) {
  CfbWriter w;
  produce(w);
  TempFile out(name + ".tree.cfb");
  std::string error;
  EXPECT_TRUE(w.Write(out.path, error)) << error;
  return ReadBytes(out.path);
}

// The calls must run between Open and Finish, since this writer has its file open while they
// arrive. progressDone keeps the last count reported and the total is ignored.
std::vector<uint8_t> WithStreamWriter(const Producer& produce, const std::string& name,
                                      uint64_t* progressDone = nullptr) {
  CfbStreamWriter w;
  if (progressDone) w.progress = [&](uint64_t done, uint64_t) { *progressDone = done; };
  TempFile out(name + ".stream.cfb");
  std::string error;
  EXPECT_TRUE(w.Open(out.path, error)) << error;
  produce(w);
  EXPECT_TRUE(w.Finish(error)) << error;
  return ReadBytes(out.path);
}

TEST(CfbStreamWriter, WritesTheBytesOfTheTreeWriter) {
  TempFile source("stream_source.bin");
  const std::vector<uint8_t> bytes = Pattern(5 * 1048576 + 1000, 5);
  ASSERT_TRUE(WriteBytes(source.path, bytes));
  const std::string src = source.path;

  struct Case {
    const char* name;
    Producer produce;
  };
  const Case cases[] = {
      {"root only", [](CfbSink& s) { s.SetRootClsid(MakeClsid(1)); }},
      {"sizes around the cutoffs",
       [](CfbSink& s) {
         s.SetHeaderClsid(MakeClsid(2));
         int i = 0;
         for (size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 8192, 100, 0, 12288})
           s.AddStream(0, U("s" + std::to_string(i++)), Pattern(size, uint32_t(size)));
       }},
      {"nested storages, many siblings, large and small file streams",
       [src](CfbSink& s) {
         s.SetHeaderClsid(MakeClsid(3));
         s.SetRootClsid(MakeClsid(4));
         const int top = s.AddStorage(0, u"Header-2", MakeClsid(5));
         s.AddFileStream(top, u"big", src, 777, 5 * 1048576 + 5, Pattern(300, 1));
         // 3000 objects: several directory and mini FAT sectors, FAT past one sector.
         for (int k = 0; k < 3000; ++k) {
           const int obj = s.AddStorage(top, U("Components{" + std::to_string(k) + "}"),
                                        MakeClsid(uint8_t(k)));
           if (k % 7 == 0) {
             const int sub = s.AddStorage(obj, u"Segment-1001", MakeClsid(9));
             s.AddStream(sub, u"properties", Pattern(40 + k % 50, uint32_t(k)));
             // A storage is closed once its last child has been added, the inner one before obj
             // gets further children and is closed itself.
             s.EndStorage(sub);
           }
           // Prefix and range make 109 bytes, so this one lands in the mini stream, while the
           // streams of 5001, 6001 and 7001 bytes on the next line are regular ones.
           if (k % 500 == 0) s.AddFileStream(obj, u"small", src, uint64_t(k), 100, Pattern(9, 2));
           if (k % 1000 == 1) s.AddStream(obj, u"index", Pattern(5000 + k, uint32_t(k)));
           s.AddStream(obj, u"properties", Pattern(20 + k % 300, uint32_t(k)));
           s.EndStorage(obj);
         }
         s.AddFileStream(top, u"empty", src, 0, 0);
         // Added to the root while top is still open; its 4096 bytes are exactly the cutoff, so it
         // counts as regular.
         s.AddFileStream(0, u"tail", src, 1, 4096);
         s.AddStream(top, u"Components index", Pattern(3000 * 4 + 12, 7));
         s.EndStorage(top);
         s.AddStream(0, u"properties", Pattern(30, 8));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> expected = WithCfbWriter(c.produce, "expected");
    const std::vector<uint8_t> got = WithStreamWriter(c.produce, "got");
    // Two empty files would compare equal, so a reference that was not written must stop the test
    // here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
  uint64_t copied = 0;
  WithStreamWriter(cases[2].produce, "progress", &copied);
  // Only file bytes copied into regular streams count: "big" and "tail". The 300-byte prefix and
  // the six 100-byte "small" ranges are not in the sum.
  EXPECT_EQ(copied, 5u * 1048576 + 5 + 4096);
}

// Failures leave no output behind and name the cause.
TEST(CfbStreamWriter, FailuresRemoveTheOutput) {
  TempFile source("stream_shrunk.bin");
  ASSERT_TRUE(WriteBytes(source.path, Pattern(10000, 4)));
  const std::string missing = TempPath("stream_no_such_source.bin");
  struct Case {
    const char* what;
    std::string path;
    uint64_t offset, length;
    std::string error;
  };
  // The length 100 falls below the 4096 cutoff, 8192 and 12000 above it. The short-source cases
  // ask for bytes up to 10050 and 12000 of a 10000-byte file.
  const Case cases[] = {
      {"small source missing", missing, 0, 100, "cannot read " + missing},
      {"large source missing", missing, 0, 8192, "cannot read " + missing},
      {"small source too short", source.path, 9950, 100, "cannot read " + source.path},
      {"large source too short", source.path, 0, 12000, "cannot read " + source.path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile out("stream_fail.cfb");
    CfbStreamWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(out.path, error)) << error;
    w.AddStream(0, u"before", Pattern(9000, 1));
    // The call's result is not looked at; the failure has to be kept until Finish reports it.
    w.AddFileStream(0, u"s", c.path, c.offset, c.length);
    error = "old text";
    EXPECT_FALSE(w.Finish(error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(velm::FileExists(out.path));
  }

  // out lives outside the block, so its path can still be checked after the writer's destructor
  // has run.
  TempFile out("stream_abandoned.cfb");
  {
    CfbStreamWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(out.path, error)) << error;
    w.AddStream(0, u"s", Pattern(9000, 1));
  }  // neither finished nor abandoned: removed all the same
  EXPECT_FALSE(velm::FileExists(out.path));

  const std::string unwritable = TempPath("no_such_folder") + "/out.cfb";
  CfbStreamWriter w;
  std::string error;
  // A missing folder is reported by Open itself, before any stream is added.
  EXPECT_FALSE(w.Open(unwritable, error));
  EXPECT_EQ(error, "cannot write " + unwritable);
}

}  // namespace
