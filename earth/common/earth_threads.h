// How many threads a run uses, and spreading a loop over them. Idle threads sleep (they never
// spin) and take the next piece of work as they come free, so a thread that a busy machine
// holds back delays only the piece it holds.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// At most this many threads, whatever the machine offers: beyond it a loaded machine costs
// more in waiting than the extra threads gain.
inline constexpr int EARTH_MAX_THREADS = 8;

// OPENBLAS_NUM_THREADS when it holds a whole number of at least 1, else the CPUs this process
// may run on; at most EARTH_MAX_THREADS either way.
int earth_thread_count();

// Runs task(k) for k = 0..count-1 on up to `threads` threads, the caller being one of them;
// each thread takes the next k as it comes free. Returns when every task has run.
void earth_parallel_for(int count, int threads, const std::function<void(int)>& task);

// A set of threads kept for many short loops in a row (starting threads for each would cost
// more than the loops). Between loops the threads sleep.
class EarthTeam {
 public:
  explicit EarthTeam(int threads);
  ~EarthTeam();
  EarthTeam(const EarthTeam&) = delete;
  EarthTeam& operator=(const EarthTeam&) = delete;
  // As earth_parallel_for, on the team's threads and the caller.
  void run(int count, const std::function<void(int)>& task);

 private:
  void work();
  bool take_and_run(std::unique_lock<std::mutex>& lock);
  std::vector<std::thread> pool_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0, next_ = 0, running_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

// Makes an OpenBLAS behind LAPACK run every call on the calling thread: the solvers spread the
// linear algebra over their own threads, and OpenBLAS's own workers spin while they wait.
// Does nothing when the library is another one.
void earth_lapack_single_thread();
