// One long job at a time (an export or an import that copies media) runs on a
// worker thread so that REAPER stays responsive. The worker calls no host
// function: what needs the host runs on the main thread, from the host's
// timer, which also shows the progress and reports the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rext {

// What the worker sees of the main thread.
class WorkerContext {
 public:
  virtual ~WorkerContext() = default;
  // Records the progress; throws velm::Cancelled once the user cancelled.
  virtual void Progress(const std::string& what, uint64_t done, uint64_t total) = 0;
  // Runs call on the main thread and waits for it; an exception it throws is
  // thrown here. Throws velm::Cancelled, without running it, once cancelled.
  virtual void OnMainThread(const std::function<void()>& call) = 0;
};

// The job returns the text to report on the console when it ends (nothing
// when empty).
using BackgroundJob = std::function<std::string(WorkerContext& context)>;

bool BackgroundBusy();
// Starts the job under title ("AAF export"); false when another one runs.
// cancelledText is reported when the user cancelled it.
bool StartBackground(const std::string& title, const std::string& cancelledText,
                     BackgroundJob job);
// Asks the running job to stop; false when none runs.
bool CancelBackground();
// Cancels the running job and waits for it, reporting nothing (the host is
// unloading the extension).
void StopBackground();

}  // namespace rext
