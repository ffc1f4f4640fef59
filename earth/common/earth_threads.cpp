// Thread count and a small work-sharing loop for the solvers.
#include "earth/common/earth_threads.h"

#include <dlfcn.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

int earth_thread_count() {
  int threads = 0;
  if (const char* env = std::getenv("OPENBLAS_NUM_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1)
      threads = n < EARTH_MAX_THREADS ? static_cast<int>(n) : EARTH_MAX_THREADS;
  }
  if (threads == 0) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      threads = CPU_COUNT(&set);
    else
      threads = static_cast<int>(std::thread::hardware_concurrency());
  }
  if (threads < 1) threads = 1;
  return threads < EARTH_MAX_THREADS ? threads : EARTH_MAX_THREADS;
}

void earth_parallel_for(int count, int threads, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (threads > count) threads = count;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(k);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the rest
    }
  }
  work();
  for (std::thread& t : pool) t.join();
}

EarthTeam::EarthTeam(int threads) {
  for (int t = 1; t < threads; ++t) {
    try {
      pool_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
}

EarthTeam::~EarthTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : pool_) t.join();
}

// Runs the next task of the current loop, if any is left (called and returning with the lock).
bool EarthTeam::take_and_run(std::unique_lock<std::mutex>& lock) {
  if (!task_ || next_ >= count_) return false;
  const int k = next_++;
  ++running_;
  const std::function<void(int)>* task = task_;
  lock.unlock();
  (*task)(k);
  lock.lock();
  if (--running_ == 0 && next_ >= count_) done_.notify_all();
  return true;
}

void EarthTeam::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = generation_;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    while (take_and_run(lock)) {
    }
  }
}

void EarthTeam::run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  ++generation_;
  if (!pool_.empty() && count > 1) wake_.notify_all();
  while (take_and_run(lock)) {
  }
  done_.wait(lock, [&] { return running_ == 0; });
  task_ = nullptr;
}

void earth_lapack_single_thread() {
  // Looked up at run time: the LAPACK that Debian installs may be the reference library.
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
    set(1);
}
