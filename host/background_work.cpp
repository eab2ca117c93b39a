#include "background_work.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host_api.h"
#include "transcode/progress.h"

namespace rext {

namespace {

// Timer ticks (about 30 a second) before progress is shown: a quick job stays quiet.
constexpr int kQuietTicks = 30;

class Job : public WorkerContext {
 public:
  Job(std::string title, std::string cancelledText, BackgroundJob work)
      : title_(std::move(title)), cancelledText_(std::move(cancelledText)) {
    worker_ = std::thread([this, work = std::move(work)] { Run(work); });
  }
  ~Job() override { Join(); }

  void Progress(const std::string& what, uint64_t done, uint64_t total) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    done_ = done;
    total_ = total;
    if (cancelled_) throw velm::Cancelled();
  }

  void OnMainThread(const std::function<void()>& call) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cancelled_) throw velm::Cancelled();
    request_ = &call;
    taken_ = false;
    requestError_ = nullptr;
    // Once the main thread has taken the call, it runs to its end.
    changed_.wait(lock, [this] { return request_ == nullptr || (cancelled_ && !taken_); });
    if (request_) {
      request_ = nullptr;
      throw velm::Cancelled();
    }
    if (requestError_) std::rethrow_exception(requestError_);
  }

  void Cancel() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

  // On the main thread, at each timer tick: runs what the worker asked for
  // and shows the progress. True once the job has ended.
  bool Tick() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A dialog the call opens runs the host's timers while it is up: the
      // call being run must not start again from inside it.
      if (request_ && !taken_ && !cancelled_) {
        const std::function<void()>* call = request_;
        taken_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
          (*call)();
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        requestError_ = error;
        request_ = nullptr;
        lock.unlock();
        changed_.notify_all();
      }
    }
    if (finished_) return true;
    ShowProgress();
    return false;
  }

  void Join() {
    if (worker_.joinable()) worker_.join();
  }
  const std::string& result() const { return result_; }

 private:
  void Run(const BackgroundJob& work) {
    try {
      result_ = work(*this);
    } catch (const velm::Cancelled&) {
      result_ = cancelledText_;
    } catch (const std::exception& e) {
      result_ = title_ + " failed: " + e.what() + "\n";
    } catch (...) {
      result_ = title_ + " failed: unexpected error\n";
    }
    finished_ = true;
  }

  void ShowProgress() {
    if (++ticks_ < kQuietTicks) return;
    std::string what;
    uint64_t done = 0, total = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      what = what_;
      done = done_;
      total = total_;
    }
    if (total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent / 10 == shownPercent_ / 10 && what == shownWhat_) return;
    shownPercent_ = percent;
    shownWhat_ = what;
    Report(title_ + ": " + std::to_string(percent) + "% (" + what + ")\n");
  }

  const std::string title_;
  const std::string cancelledText_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;                       // under mutex_
  const std::function<void()>* request_ = nullptr;  // under mutex_
  bool taken_ = false;                           // under mutex_
  std::exception_ptr requestError_;              // under mutex_
  std::string what_;                             // under mutex_
  uint64_t done_ = 0, total_ = 0;                // under mutex_
  std::atomic<bool> finished_{false};
  std::string result_;  // written by the worker before finished_
  int ticks_ = 0;       // main thread only
  int shownPercent_ = -10;
  std::string shownWhat_;
};

// The running job; touched on the main thread only.
std::unique_ptr<Job> g_job;

void OnTimer();

void EndJob() {
  Register("-timer", reinterpret_cast<void*>(&OnTimer));
  g_job.reset();
}

void OnTimer() {
  // The host calls this from its timer: nothing may escape into it.
  try {
    if (!g_job || !g_job->Tick()) return;
    g_job->Join();
    const std::string result = g_job->result();
    EndJob();
    if (!result.empty()) Report(result);
  } catch (...) {
  }
}

}  // namespace

bool BackgroundBusy() { return g_job != nullptr; }

// For a host that refuses the timer: the job runs at once, on this thread.
class InlineContext : public WorkerContext {
 public:
  void Progress(const std::string&, uint64_t, uint64_t) override {}
  void OnMainThread(const std::function<void()>& call) override { call(); }
};

bool StartBackground(const std::string& title, const std::string& cancelledText,
                     BackgroundJob job) {
  if (g_job) return false;
  if (Register("timer", reinterpret_cast<void*>(&OnTimer))) {
    g_job = std::make_unique<Job>(title, cancelledText, std::move(job));
    return true;
  }
  InlineContext context;
  std::string result;
  try {
    result = job(context);
  } catch (const std::exception& e) {
    result = title + " failed: " + e.what() + "\n";
  } catch (...) {
    result = title + " failed: unexpected error\n";
  }
  if (!result.empty()) Report(result);
  return true;
}

bool CancelBackground() {
  if (!g_job) return false;
  g_job->Cancel();
  return true;
}

void StopBackground() {
  if (!g_job) return;
  g_job->Cancel();
  g_job->Join();
  EndJob();
}

}  // namespace rext
