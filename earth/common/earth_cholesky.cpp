// Tiled Cholesky factorisation on a small task scheduler. A tile task becomes ready when the
// tasks whose tiles it reads, and the previous update of the tile it writes, are done; ready
// tasks are taken in the order in which their tiles are next needed, so the diagonal tiles
// (the critical path) go first. Idle threads sleep on a condition variable.
#include "earth/common/earth_cholesky.h"

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "earth/common/earth_threads.h"

extern "C" {
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const float* alpha, const float* a, const int* lda, float* b,
            const int* ldb, size_t, size_t, size_t, size_t);
void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* beta, float* c, const int* ldc, size_t,
            size_t);
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
            const float* beta, float* c, const int* ldc, size_t, size_t);
}

namespace {

// Step k applied to tile (i, j), i <= j: i == j == k factors the diagonal tile, i == k < j
// solves a tile of row k, k < i updates a trailing tile from row k.
struct Task {
  int k, i, j;
};

class TiledCholesky {
 public:
  TiledCholesky(float* a, int n, int lda)
      : a_(a), n_(n), lda_(lda), nt_((n + EARTH_CHOLESKY_TILE - 1) / EARTH_CHOLESKY_TILE) {
    const size_t nt = static_cast<size_t>(nt_);
    waiting_.assign(nt * nt * nt, 0);
    for (int k = 0; k < nt_; ++k)
      for (int i = k; i < nt_; ++i)
        for (int j = i; j < nt_; ++j) {
          ++total_;
          int deps = k > 0 ? 1 : 0;           // the previous step's update of this tile
          if (i == k && j > k) deps += 1;     // the factored diagonal tile
          if (i > k) deps += i == j ? 1 : 2;  // the solved tiles (k, i) and (k, j)
          waiting_[index(k, i, j)] = deps;
          if (deps == 0) ready_.push({k, i, j});
        }
  }

  int run(int threads) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
      try {
        pool.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones running share the rest
      }
    }
    work();
    for (std::thread& t : pool) t.join();
    return info_;
  }

 private:
  size_t index(int k, int i, int j) const {
    const size_t nt = static_cast<size_t>(nt_);
    return (static_cast<size_t>(k) * nt + static_cast<size_t>(i)) * nt + static_cast<size_t>(j);
  }
  float* tile(int i, int j) const {
    return a_ + static_cast<size_t>(i) * EARTH_CHOLESKY_TILE +
           static_cast<size_t>(j) * EARTH_CHOLESKY_TILE * static_cast<size_t>(lda_);
  }
  int size(int i) const {
    int rest = n_ - i * EARTH_CHOLESKY_TILE;
    return rest < EARTH_CHOLESKY_TILE ? rest : EARTH_CHOLESKY_TILE;
  }

  // The tile a task writes is next read at step i: earlier steps' tiles go first.
  struct Later {
    bool operator()(const Task& x, const Task& y) const {
      return std::tie(x.i, x.k, x.j) > std::tie(y.i, y.k, y.j);
    }
  };

  // Runs one task; false when a diagonal tile is not positive definite.
  bool execute(const Task& t) {
    const float one = 1.0f, minus_one = -1.0f;
    const int mk = size(t.k), mi = size(t.i), mj = size(t.j);
    if (t.i == t.k && t.j == t.k) {
      int info = 0;
      spotrf_("U", &mk, tile(t.k, t.k), &lda_, &info, 1);
      if (info != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (info_ == 0) info_ = info > 0 ? t.k * EARTH_CHOLESKY_TILE + info : info;
        return false;
      }
    } else if (t.i == t.k) {
      strsm_("L", "U", "T", "N", &mk, &mj, &one, tile(t.k, t.k), &lda_, tile(t.k, t.j), &lda_, 1, 1,
             1, 1);
    } else if (t.i == t.j) {
      ssyrk_("U", "T", &mj, &mk, &minus_one, tile(t.k, t.j), &lda_, &one, tile(t.j, t.j), &lda_, 1,
             1);
    } else {
      sgemm_("T", "N", &mi, &mj, &mk, &minus_one, tile(t.k, t.i), &lda_, tile(t.k, t.j), &lda_,
             &one, tile(t.i, t.j), &lda_, 1, 1);
    }
    return true;
  }

  // Counts one dependency of task (k, i, j) as met; queues the task when none is left.
  void release(int k, int i, int j) {
    if (--waiting_[index(k, i, j)] == 0) ready_.push({k, i, j});
  }

  // What a finished task makes possible (called with the lock held).
  void finish(const Task& t) {
    ++done_;
    if (t.i == t.k && t.j == t.k) {
      for (int j = t.k + 1; j < nt_; ++j) release(t.k, t.k, j);
    } else if (t.i == t.k) {
      // A solved tile (k, j) feeds the updates of column j and of row j.
      for (int i = t.k + 1; i <= t.j; ++i) release(t.k, i, t.j);
      for (int j = t.j + 1; j < nt_; ++j) release(t.k, t.j, j);
    } else {
      release(t.k + 1, t.i, t.j);
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return info_ != 0 || done_ == total_ || !ready_.empty(); });
      if (info_ != 0 || done_ == total_) break;
      Task t = ready_.top();
      ready_.pop();
      lock.unlock();
      bool ok = execute(t);
      lock.lock();
      if (ok) finish(t);
      cv_.notify_all();
    }
  }

  float* a_;
  int n_, lda_, nt_;
  std::vector<int> waiting_;  // unmet dependencies of each task, by (k, i, j)
  std::priority_queue<Task, std::vector<Task>, Later> ready_;
  int total_ = 0, done_ = 0;
  int info_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace

int earth_cholesky_upper(float* a, int n, int lda, int threads) {
  if (threads <= 1 || n <= EARTH_CHOLESKY_TILE) {
    int info = 0;
    spotrf_("U", &n, a, &lda, &info, 1);
    return info;
  }
  return TiledCholesky(a, n, lda).run(threads);
}

// ---- Solves and the condition estimate. The triangle is read once per solve, which makes the
// solves memory-bound: they are spread over the team in blocks of columns or rows.

extern "C" void slacn2_(const int* n, float* v, float* x, int* isgn, float* est, int* kase,
                        int* isave);

namespace {

constexpr int kBlock = 1024;  // columns solved per step: few steps, few waits
constexpr int kChunk = 32;    // columns per task
constexpr int kRows = 512;    // rows per task: long enough runs down each column

int chunks(int n) { return (n + kChunk - 1) / kChunk; }
int row_chunks(int n) { return (n + kRows - 1) / kRows; }

// x . y in eight interleaved partial sums, which the compiler keeps in one vector register.
float dot(const float* x, const float* y, int n) {
  float part[8] = {};
  int r = 0;
  for (; r + 8 <= n; r += 8)
    for (int l = 0; l < 8; ++l) part[l] = part[l] + x[r + l] * y[r + l];
  float s = 0.0f;
  for (int l = 0; l < 8; ++l) s = s + part[l];
  for (; r < n; ++r) s = s + x[r] * y[r];
  return s;
}

// U' y = b, forward: y(c) = (b(c) - U(1..c-1, c) . y(1..c-1)) / U(c, c). Per block of columns,
// the long dot products with the finished part of y run in parallel, then the block's own
// triangle is solved in order.
void solve_transposed(const float* a, int n, size_t lda, float* b, EarthTeam& team) {
  for (int c0 = 0; c0 < n; c0 += kBlock) {
    const int c1 = c0 + kBlock < n ? c0 + kBlock : n;
    if (c0 > 0)
      team.run(chunks(c1 - c0), [&](int task) {
        const int first = c0 + task * kChunk;
        const int last = first + kChunk < c1 ? first + kChunk : c1;
        for (int c = first; c < last; ++c)
          b[c] = b[c] - dot(a + static_cast<size_t>(c) * lda, b, c0);
      });
    for (int c = c0; c < c1; ++c) {
      const float* col = a + static_cast<size_t>(c) * lda;
      b[c] = (b[c] - dot(col + c0, b + c0, c - c0)) / col[c];
    }
  }
}

// U x = y, backward: per block of columns from the last, the block's own triangle is solved in
// order, then its columns are taken out of the rows above it in parallel.
void solve_upper(const float* a, int n, size_t lda, float* b, EarthTeam& team) {
  const int last_block = ((n - 1) / kBlock) * kBlock;
  for (int c0 = last_block; c0 >= 0; c0 -= kBlock) {
    const int c1 = c0 + kBlock < n ? c0 + kBlock : n;
    for (int c = c1 - 1; c >= c0; --c) {
      const float* col = a + static_cast<size_t>(c) * lda;
      const float x = b[c] / col[c];
      b[c] = x;
      for (int r = c0; r < c; ++r) b[r] = b[r] - x * col[r];
    }
    if (c0 > 0)
      team.run(row_chunks(c0), [&](int task) {
        const int first = task * kRows;
        const int last = first + kRows < c0 ? first + kRows : c0;
        for (int c = c0; c < c1; ++c) {
          const float* col = a + static_cast<size_t>(c) * lda;
          const float x = b[c];
          for (int r = first; r < last; ++r) b[r] = b[r] - x * col[r];
        }
      });
  }
}

}  // namespace

void earth_cholesky_solve(const float* a, int n, int lda, float* b, EarthTeam& team) {
  if (n < 1) return;
  solve_transposed(a, n, static_cast<size_t>(lda), b, team);
  solve_upper(a, n, static_cast<size_t>(lda), b, team);
}

float earth_cholesky_rcond(const float* a, int n, int lda, float anorm, EarthTeam& team,
                           const float* ginv_ones) {
  if (n < 1) return 1.0f;
  if (anorm == 0.0f) return 0.0f;
  std::vector<float> v(static_cast<size_t>(n)), x(static_cast<size_t>(n));
  std::vector<int> isgn(static_cast<size_t>(n));
  int isave[3] = {0, 0, 0};
  int kase = 0;
  float ainvnm = 0.0f;
  // G is symmetric, so both products slacn2 asks for are solves with G. Its first request is
  // always G x = 1/n.
  for (bool first = true;; first = false) {
    slacn2_(&n, v.data(), x.data(), isgn.data(), &ainvnm, &kase, isave);
    if (kase == 0) break;
    if (first && ginv_ones) {
      const float nf = static_cast<float>(n);
      for (size_t i = 0; i < x.size(); ++i) x[i] = ginv_ones[i] / nf;
    } else {
      earth_cholesky_solve(a, n, lda, x.data(), team);
    }
  }
  return ainvnm != 0.0f ? (1.0f / ainvnm) / anorm : 0.0f;
}

EarthMatrixScan earth_scan_upper(const float* a, int n, int lda, EarthTeam& team) {
  EarthMatrixScan scan;
  if (n < 1) return scan;
  const size_t ld = static_cast<size_t>(lda);
  // Column j of the whole matrix is the upper part of column j and the part of row j right of
  // the diagonal.
  std::vector<float> column(static_cast<size_t>(n)), row(static_cast<size_t>(n), 0.0f);
  std::vector<long long> bad(static_cast<size_t>(chunks(n)), -1);
  team.run(chunks(n), [&](int task) {
    const int first = task * kChunk;
    const int last = first + kChunk < n ? first + kChunk : n;
    for (int j = first; j < last; ++j) {
      const float* col = a + static_cast<size_t>(j) * ld;
      float s = 0.0f;
      for (int i = 0; i <= j; ++i) s = s + std::fabs(col[i]);
      column[static_cast<size_t>(j)] = s;
      if (!std::isfinite(s) && bad[static_cast<size_t>(task)] < 0) {
        int i = 0;
        while (std::isfinite(col[i])) ++i;
        bad[static_cast<size_t>(task)] = static_cast<long long>(j) * n + i;
      }
    }
  });
  // Rows first..last-1, right of the diagonal.
  team.run(row_chunks(n), [&](int task) {
    const int first = task * kRows;
    const int last = first + kRows < n ? first + kRows : n;
    for (int j = first + 1; j < n; ++j) {
      const float* col = a + static_cast<size_t>(j) * ld;
      const int end = last < j ? last : j;
      for (int i = first; i < end; ++i) row[static_cast<size_t>(i)] += std::fabs(col[i]);
    }
  });
  for (long long pos : bad) {
    if (pos >= 0) {
      scan.bad_i = static_cast<int>(pos % n) + 1;
      scan.bad_j = static_cast<int>(pos / n) + 1;
      return scan;
    }
  }
  for (int j = 0; j < n; ++j) {
    float s = column[static_cast<size_t>(j)] + row[static_cast<size_t>(j)];
    if (s > scan.norm1) scan.norm1 = s;
  }
  return scan;
}
