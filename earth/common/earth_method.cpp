// The earthing method: coefficients, inversion, resistance, profile, step and touch voltages.
// Every quantity is a float and every expression is evaluated in the order written, one
// rounding per operation, so the results are those of a single-precision computation.
#include "earth/common/earth_method.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>

#include "earth/common/earth_cholesky.h"
#include "earth/common/earth_threads.h"

// LAPACK's machine precision, called through its Fortran interface (hidden string length last).
extern "C" float slamch_(const char* cmach, size_t);

namespace {

constexpr float kC = 1.0f / (EARTH_PI * 4.0f);

// The coefficient factor c: 1/(4 pi), times rho when the matrix carries rho.
float factor_c(const EarthParameters& params) {
  return params.variant == EarthVariant::RhoInMatrix ? params.rho / (EARTH_PI * 4.0f) : kC;
}

// The column kernels vectorise; a wider instruction set is used where the processor has it.
// Square roots and divisions are correctly rounded in every set and nothing is contracted, so
// the bits do not depend on the choice.
#define EARTH_KERNEL __attribute__((target_clones("avx2", "default")))

// Fills rows 0..j-1 (0-based) of column j with the mutual coefficients.
EARTH_KERNEL void fill_column_general(const EarthElementTable& t, int j, float c, float* col) {
  const float* X = t.X.data();
  const float* Y = t.Y.data();
  const float* Z = t.Z.data();
  const float xj = X[j], yj = Y[j], zj = Z[j];
  for (int i = 0; i < j; ++i) {
    float dx = X[i] - xj;
    float dy = Y[i] - yj;
    float s = dx * dx + dy * dy;
    float dz = Z[i] - zj;
    float zz = Z[i] + zj;
    float r = std::sqrt(dz * dz + s);
    float rp = std::sqrt(s + zz * zz);
    col[i] = (1.0f / r + 1.0f / rp) * c;
  }
}

EARTH_KERNEL void fill_column_one_depth(const EarthElementTable& t, int j, float c, float h4h,
                                        float* col) {
  const float* X = t.X.data();
  const float* Y = t.Y.data();
  const float xj = X[j], yj = Y[j];
  for (int i = 0; i < j; ++i) {
    float dx = X[i] - xj;
    float dy = Y[i] - yj;
    float r = std::sqrt(dx * dx + dy * dy);
    float rp = std::sqrt(r * r + h4h);
    col[i] = (1.0f / r + 1.0f / rp) * c;
  }
}

// Columns per task when a loop over the matrix is shared among threads.
constexpr int kColumnBlock = 32;

int column_blocks(int n) { return (n + kColumnBlock - 1) / kColumnBlock; }

}  // namespace

void EarthCoefficientMatrix::Free::operator()(float* p) const { munmap(p, bytes); }

void earth_table_init(EarthElementTable& table, int capacity) {
  table.capacity = capacity;
  table.count = 0;
  for (auto* v : {&table.X, &table.Y, &table.Z, &table.L, &table.D})
    v->assign(static_cast<size_t>(capacity), 0.0f);
}

bool earth_set_element(EarthElementTable& table, int e, float x, float y, float z, float l,
                       float d) {
  if (e < 1 || e > table.capacity) return false;
  size_t k = static_cast<size_t>(e - 1);
  table.X[k] = x;
  table.Y[k] = y;
  table.Z[k] = z;
  table.L[k] = l;
  table.D[k] = d;
  return true;
}

bool earth_matrix_init(EarthCoefficientMatrix& matrix, int capacity) {
  matrix.capacity = capacity;
  size_t n = capacity > 0 ? static_cast<size_t>(capacity) : 1;
  size_t bytes = n * n * sizeof(float);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    matrix.data.reset();
    return false;
  }
  madvise(p, bytes, MADV_HUGEPAGE);  // fewer page faults and TLB misses; refusal is harmless
  matrix.data = std::unique_ptr<float, EarthCoefficientMatrix::Free>(
      static_cast<float*>(p), EarthCoefficientMatrix::Free{bytes});
  return true;
}

long long earth_trunc(float value) {
  constexpr float kLimit = 1073741824.0f;  // 2^30
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return 1LL << 30;
  if (value <= -kLimit) return -(1LL << 30);
  return static_cast<long long>(value);
}

float earth_mutual_coefficient(const EarthElementTable& t, const EarthParameters& params, int i,
                               int j) {
  size_t a = static_cast<size_t>(i - 1), b = static_cast<size_t>(j - 1);
  float c = factor_c(params);
  float dx = t.X[a] - t.X[b];
  float dy = t.Y[a] - t.Y[b];
  if (params.variant == EarthVariant::OneDepth) {
    float r = std::sqrt(dx * dx + dy * dy);
    float rp = std::sqrt(r * r + (params.h * 4.0f) * params.h);
    return (1.0f / r + 1.0f / rp) * c;
  }
  float s = dx * dx + dy * dy;
  float dz = t.Z[a] - t.Z[b];
  float zz = t.Z[a] + t.Z[b];
  float r = std::sqrt(dz * dz + s);
  float rp = std::sqrt(s + zz * zz);
  return (1.0f / r + 1.0f / rp) * c;
}

float earth_self_coefficient(const EarthParameters& params, float L, float D, float Z) {
  float q = (2.0f * L) / D;
  if (params.variant == EarthVariant::RhoInMatrix) {
    float rho = params.rho;
    float iq = 1.0f / q;
    return ((rho / (EARTH_PI * 2.0f)) / L) *
               (iq + (std::log(std::sqrt(q * q + 1.0f) + q) - std::sqrt(iq * iq + 1.0f))) +
           (rho / (EARTH_PI * 4.0f)) / (Z + Z);
  }
  float p = D / (2.0f * L);
  return (1.0f / ((EARTH_PI * 2.0f) * L)) *
             (p + (std::log(q + std::sqrt(q * q + 1.0f)) - std::sqrt(p * p + 1.0f))) +
         1.0f / ((EARTH_PI * 8.0f) * Z);
}

void earth_assemble_matrix(const EarthElementTable& table, EarthParameters& params,
                           EarthCoefficientMatrix& matrix, float lx, float ly) {
  const int n = table.count;
  const float c = factor_c(params);
  const bool one_depth = params.variant == EarthVariant::OneDepth;
  if (one_depth) {
    const float d = n > 0 ? table.D[0] : 0.0f;
    params.GX = earth_self_coefficient(params, lx, d, params.h);
    params.GY = earth_self_coefficient(params, ly, d, params.h);
  }
  const float h4h = (params.h * 4.0f) * params.h;
  // Column j holds j + 1 entries, so the blocks are handed out from the last (the longest)
  // down; every entry is computed on its own, so the result does not depend on the threads.
  const int blocks = column_blocks(n);
  earth_parallel_for(blocks, params.threads, [&](int task) {
    const int first = (blocks - 1 - task) * kColumnBlock;
    const int last = first + kColumnBlock < n ? first + kColumnBlock : n;
    for (int j = first; j < last; ++j) {
      float* col = matrix.column(j + 1);
      if (one_depth) {
        fill_column_one_depth(table, j, c, h4h, col);
        col[j] = j + 1 > params.Nx ? params.GY : params.GX;
      } else {
        fill_column_general(table, j, c, col);
        col[j] = earth_self_coefficient(params, table.L[j], table.D[j], table.Z[j]);
      }
    }
  });
}

int earth_invert_matrix(EarthCoefficientMatrix& matrix, int n, const char* program,
                        std::vector<float>& sums, int threads) {
  sums.clear();
  if (n < 1) {
    std::fprintf(stderr, "%s: the order of the matrix must be positive, but it is %d.\n", program,
                 n);
    return 1;
  }
  if (n > matrix.capacity) {
    std::fprintf(stderr, "%s: the order of the matrix, %d, exceeds its capacity %d.\n", program, n,
                 matrix.capacity);
    return 1;
  }
  const int lda = matrix.capacity;
  float* a = matrix.data.get();
  EarthTeam team(threads);
  // A coefficient that is not finite (coincident centres, a zero size) would pass through the
  // factorisation as NaN and end as a meaningless resistance; it is refused here.
  const EarthMatrixScan scan = earth_scan_upper(a, n, lda, team);
  if (scan.bad_i != 0) {
    std::fprintf(stderr,
                 "%s: the coefficient G(%d, %d) is not finite (elements %d and %d coincide, "
                 "or an element has no length, diameter or depth); the earthing system "
                 "cannot be solved.\n",
                 program, scan.bad_i, scan.bad_j, scan.bad_i, scan.bad_j);
    return 1;
  }
  earth_lapack_single_thread();
  int info = earth_cholesky_upper(a, n, lda, threads);
  if (info > 0) {
    std::fprintf(stderr,
                 "%s: the leading %d by %d submatrix of the coefficient matrix is not positive "
                 "definite; the earthing system cannot be solved.\n",
                 program, info, info);
    return 1;
  }
  if (info < 0) {
    std::fprintf(stderr, "%s: the factorisation refused argument %d.\n", program, -info);
    return 1;
  }
  // x = Ginv 1 from the factor: U' y = 1, then U x = y.
  sums.assign(static_cast<size_t>(n), 1.0f);
  earth_cholesky_solve(a, n, lda, sums.data(), team);
  const float rcond = earth_cholesky_rcond(a, n, lda, scan.norm1, team, sums.data());
  if (rcond < slamch_("P", 1))
    std::fprintf(stderr,
                 "%s: warning: the coefficient matrix is too ill-conditioned; an estimate of "
                 "the reciprocal of its condition number is %g.\n",
                 program, static_cast<double>(rcond));
  return 0;
}

EarthResult earth_resistance(const std::vector<float>& sums, const EarthParameters& params) {
  float S = 0.0f;
  for (float s : sums) S = S + s;
  EarthResult result;
  result.S = S;
  result.R = params.variant == EarthVariant::RhoInMatrix ? 1.0f / S : params.rho / S;
  result.U = result.R * params.I;
  return result;
}

void earth_profile_steps(const EarthParameters& params, EarthProfile& profile) {
  profile.sx = (params.x2 - params.x1) / params.NP;
  profile.sy = (params.y2 - params.y1) / params.NP;
  profile.hstep = std::sqrt(profile.sx * profile.sx + profile.sy * profile.sy);
}

// The weights of one profile point: W(j) = 2c / (distance from the point to element j's
// centre), the element and its image coinciding as seen from the surface.
EARTH_KERNEL static void point_weights(const float* X, const float* Y, const float* Z, int n,
                                       float x, float y, float c2, float* W) {
  for (int j = 0; j < n; ++j) {
    float ex = X[j] - x, ey = Y[j] - y;
    float rh = std::sqrt(ex * ex + ey * ey);
    float dj = std::sqrt(rh * rh + Z[j] * Z[j]);
    W[j] = c2 / dj;
  }
}

// The plan position of profile point m (1-based).
static void profile_point(const EarthParameters& params, const EarthProfile& profile, int m,
                          float* px, float* py) {
  float x = params.x1 + static_cast<float>(m - 1) * profile.sx;
  float y;
  if (profile.sx == 0.0f) {
    y = params.y1 + static_cast<float>(m - 1) * profile.sy;
  } else {
    float dy = params.y2 - params.y1, dx = params.x2 - params.x1;
    y = ((dy * x) / dx - (dy * params.x2) / dx) + params.y2;
  }
  *px = x;
  *py = y;
}

bool earth_surface_profile(const EarthElementTable& table, const EarthParameters& params,
                           const std::vector<float>& sums, float U, EarthProfile& profile,
                           std::FILE* out) {
  const int n = table.count;
  earth_profile_steps(params, profile);
  profile.POT.fill(0.0f);
  const float c2 = factor_c(params) * 2.0f;
  // The one-depth mesh uses its depth h for every element.
  std::vector<float> depth_h;
  const float* Z = table.Z.data();
  if (params.variant == EarthVariant::OneDepth) {
    depth_h.assign(static_cast<size_t>(n), params.h);
    Z = depth_h.data();
  }
  const int points = params.NPi < EARTH_PROFILE_PLACES ? params.NPi : EARTH_PROFILE_PLACES;
  // Points in blocks, each block with its own weight vector; every point is computed on its
  // own, so the result does not depend on the threads.
  constexpr int kPointBlock = 16;
  earth_parallel_for((points + kPointBlock - 1) / kPointBlock, params.threads, [&](int task) {
    std::vector<float> W(static_cast<size_t>(n));
    const int first = task * kPointBlock + 1;
    const int last = first + kPointBlock - 1 < points ? first + kPointBlock - 1 : points;
    for (int m = first; m <= last; ++m) {
      float x, y;
      profile_point(params, profile, m, &x, &y);
      point_weights(table.X.data(), table.Y.data(), Z, n, x, y, c2, W.data());
      // T = sum over a, b of W(b) Ginv(a, b) = sum over b of W(b) x(b).
      float T = 0.0f;
      for (size_t b = 0; b < W.size(); ++b) T = T + W[b] * sums[b];
      profile.POT[static_cast<size_t>(m - 1)] = T * U;
    }
  });
  if (!out) return true;
  for (int m = 1; m <= points; ++m) {
    float x, y;
    profile_point(params, profile, m, &x, &y);
    float px = x - params.x1, py = params.y1 - y;
    float dist = std::sqrt(px * px + py * py);
    if (std::fprintf(out, "%.9g %.9g %.9g\n", static_cast<double>(dist),
                     static_cast<double>(profile.POT[static_cast<size_t>(m - 1)]),
                     static_cast<double>(U)) < 0)
      return false;
  }
  return true;
}

float earth_step_voltage(const std::array<float, EARTH_PROFILE_PLACES>& POT, int NPi, float hstep) {
  long long ns = earth_trunc(1.0f / hstep);
  float Vs = 0.0f;
  for (long long j = 1; j <= NPi - ns - 1; ++j) {
    if (j + ns > EARTH_PROFILE_PLACES) break;
    float d = std::fabs(POT[j + ns - 1] - POT[j - 1]);
    if (d - Vs > 0.0f) Vs = d;
  }
  return Vs;
}

EarthTouchScan earth_touch_scan(const EarthParameters& p, float hstep) {
  float ex = p.xe - p.xs, ey = p.ye - p.ys;
  float Lz = std::sqrt(ex * ex + ey * ey);
  float sx = p.xs - p.x1, sy = p.ys - p.y1;
  float d0 = std::sqrt(sx * sx + sy * sy);
  return {earth_trunc(d0 / hstep), earth_trunc(Lz / hstep)};
}

float earth_touch_voltage(const std::array<float, EARTH_PROFILE_PLACES>& POT, float U,
                          EarthTouchScan scan) {
  float Vt = 0.0f;
  long long first = scan.i0 > 1 ? scan.i0 : 1;
  long long last = scan.i0 + scan.nz - 5;
  if (last > EARTH_PROFILE_PLACES) last = EARTH_PROFILE_PLACES;
  for (long long j = first; j <= last; ++j) {
    float d = std::fabs(U - POT[j - 1]);
    if (d - Vt > 0.0f) Vt = d;
  }
  return Vt;
}
