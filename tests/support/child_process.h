// Steps run in a forked child, where a test can put limits on a process
// that it must not put on itself: a file-size limit, an unprivileged user.
// POSIX only: Windows has no fork() and no per-process file-size limit, so
// there every call returns kNoForkedChild and the tests skip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

extern const char kNoForkedChild[];
bool CanFork();

// Forks, runs prepare and then, when prepare returned no text, step in the
// child, and returns the text the child returned; "child failed" when the
// child did not finish.
std::string RunInForkedChild(const std::function<std::string()>& prepare,
                             const std::function<std::string()>& step);

// For prepare: the file-size limit of this process (SIGXFSZ ignored, so that
// writes past it fail with EFBIG); unlimited when limitBytes is 0. Empty, or
// what went wrong.
std::string LimitFileSize(uint64_t limitBytes);

// For prepare: when running as root, becomes the unprivileged user "nobody"
// so that permissions hold; kNoOrdinaryUser when that fails.
extern const char kNoOrdinaryUser[];
std::string BecomeOrdinaryUser();

}  // namespace testsupport
