// The progress line of long media work is drawn on a terminal only: a log or
// a pipe that collects standard error gets the messages and no redrawn lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run_velmora.h"
#include "util/files.h"

namespace {

const std::string kVelmora = std::string(VELM_BINARY_DIR) + "/cli/velmora";

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit WAV of frames frames at 48 kHz.
bool WriteWav(const std::string& path, uint32_t frames) {
  std::vector<uint8_t> b;
  const uint32_t data = frames * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4), Put(b, 1, 2), Put(b, 1, 2), Put(b, 48000, 4), Put(b, 96000, 4), Put(b, 2, 2);
  Put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, data, 4);
  for (uint32_t i = 0; i < frames; ++i) Put(b, i * 37, 2);
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(b.data(), 1, b.size(), f.get()) == b.size();
}

// Runs velmora with standard error on a new pseudo-terminal and returns what
// the terminal showed.
std::string StandardErrorOnTerminal(const std::vector<std::string>& args, int& status) {
  status = -1;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pty";
  const std::string slavePath = ::ptsname(master);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slavePath.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_WRONLY);
    if (slave < 0 || null < 0) ::_exit(126);
    ::dup2(slave, STDERR_FILENO);
    ::dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kVelmora.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kVelmora.c_str(), argv.data());
    ::_exit(127);
  }
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ::close(master);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(ProgressLine, DrawnOnATerminalAndNotOnAPipe) {
  if (!velm::FileExists(kVelmora)) GTEST_SKIP() << "velmora is not built";
  char pattern[] = "/tmp/velm_progress_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_TRUE(WriteWav(dir + "/tone.wav", 48000 * 4));
  {
    const std::string rpp =
        "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME A\n"
        "    <ITEM\n      POSITION 0\n      LENGTH 4\n      <SOURCE WAVE\n        FILE \"" +
        dir + "/tone.wav\"\n      >\n    >\n  >\n>\n";
    velm::FilePtr f(velm::OpenFile(dir + "/p.rpp", "wb"));
    ASSERT_TRUE(f);
    std::fputs(rpp.c_str(), f.get());
  }

  int status = -1;
  const std::string terminal =
      StandardErrorOnTerminal({"export", dir + "/p.rpp", "--embed", "-o", dir + "/t.aaf"}, status);
  EXPECT_EQ(status, 0) << terminal;
  EXPECT_NE(terminal.find("\rEmbedding media: 100% ("), std::string::npos) << terminal;

  const CommandRun piped = Velmora("export " + dir + "/p.rpp --embed -o " + dir + "/p.aaf");
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(piped.out.find("Embedding media"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
