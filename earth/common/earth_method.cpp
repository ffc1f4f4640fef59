// The earthing method: coefficients, inversion, resistance, profile, step and touch voltages.
// Every quantity is a float and every expression is evaluated in the order written, one
// rounding per operation, so the results are those of a single-precision computation.
#include "earth/common/earth_method.h"

#include <cmath>
#include <cstdlib>

// The LAPACK routines, called through their Fortran interface (hidden string lengths last).
extern "C" {
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
void spotri_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
float slansy_(const char* norm, const char* uplo, const int* n, const float* a, const int* lda,
              float* work, size_t, size_t);
void spocon_(const char* uplo, const int* n, const float* a, const int* lda, const float* anorm,
             float* rcond, float* work, int* iwork, int* info, size_t);
float slamch_(const char* cmach, size_t);
}

namespace {

constexpr float kC = 1.0f / (EARTH_PI * 4.0f);

// The coefficient factor c: 1/(4 pi), times rho when the matrix carries rho.
float factor_c(const EarthParameters& params) {
  return params.variant == EarthVariant::RhoInMatrix ? params.rho / (EARTH_PI * 4.0f) : kC;
}

// Fills column j (0-based) of the off-diagonal coefficients; the diagonal place receives a
// meaningless value and is overwritten by the caller. Written branch-free so the loop vectorises.
void fill_column_general(const EarthElementTable& t, int n, int j, float c, float* col) {
  const float* X = t.X.data();
  const float* Y = t.Y.data();
  const float* Z = t.Z.data();
  const float xj = X[j], yj = Y[j], zj = Z[j];
  for (int i = 0; i < n; ++i) {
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

void fill_column_one_depth(const EarthElementTable& t, int n, int j, float c, float h4h,
                           float* col) {
  const float* X = t.X.data();
  const float* Y = t.Y.data();
  const float xj = X[j], yj = Y[j];
  for (int i = 0; i < n; ++i) {
    float dx = X[i] - xj;
    float dy = Y[i] - yj;
    float r = std::sqrt(dx * dx + dy * dy);
    float rp = std::sqrt(r * r + h4h);
    col[i] = (1.0f / r + 1.0f / rp) * c;
  }
}

// Copies the upper triangle of the leading n by n block into the lower one, in tiles so that
// the strided side stays in cache.
void mirror_upper_to_lower(EarthCoefficientMatrix& m, int n) {
  constexpr int kTile = 64;
  float* a = m.data.get();
  const size_t ld = static_cast<size_t>(m.capacity);
  for (int jb = 0; jb < n; jb += kTile) {
    for (int ib = jb; ib < n; ib += kTile) {
      int iend = ib + kTile < n ? ib + kTile : n;
      int jend = jb + kTile < n ? jb + kTile : n;
      for (int j = jb; j < jend; ++j)
        for (int i = (ib > j + 1 ? ib : j + 1); i < iend; ++i) a[i + j * ld] = a[j + i * ld];
    }
  }
}

}  // namespace

void EarthCoefficientMatrix::Free::operator()(float* p) const { std::free(p); }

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
  matrix.data.reset(static_cast<float*>(std::calloc(n * n, sizeof(float))));
  return matrix.data != nullptr;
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
  if (params.variant == EarthVariant::OneDepth) {
    const float d = n > 0 ? table.D[0] : 0.0f;
    params.GX = earth_self_coefficient(params, lx, d, params.h);
    params.GY = earth_self_coefficient(params, ly, d, params.h);
    const float h4h = (params.h * 4.0f) * params.h;
    for (int j = 0; j < n; ++j) {
      float* col = matrix.column(j + 1);
      fill_column_one_depth(table, n, j, c, h4h, col);
      col[j] = j + 1 > params.Nx ? params.GY : params.GX;
    }
    return;
  }
  for (int j = 0; j < n; ++j) fill_column_general(table, n, j, c, matrix.column(j + 1));
  for (int i = 0; i < n; ++i)
    matrix.at(i + 1, i + 1) = earth_self_coefficient(params, table.L[i], table.D[i], table.Z[i]);
}

int earth_invert_matrix(EarthCoefficientMatrix& matrix, int n, const char* program) {
  if (n < 1) {
    std::fprintf(stderr, "%s: the order of the matrix must be positive, but it is %d.\n",
                 program, n);
    return 1;
  }
  if (n > matrix.capacity) {
    std::fprintf(stderr, "%s: the order of the matrix, %d, exceeds its capacity %d.\n", program,
                 n, matrix.capacity);
    return 1;
  }
  const int lda = matrix.capacity;
  float* a = matrix.data.get();
  // A coefficient that is not finite (coincident centres, a zero size) would pass through the
  // factorisation as NaN and end as a meaningless resistance; it is refused here.
  for (int j = 1; j <= n; ++j) {
    const float* col = matrix.column(j);
    for (int i = 1; i <= j; ++i) {
      if (!std::isfinite(col[i - 1])) {
        std::fprintf(stderr,
                     "%s: the coefficient G(%d, %d) is not finite (elements %d and %d coincide, "
                     "or an element has no length, diameter or depth); the earthing system "
                     "cannot be solved.\n",
                     program, i, j, i, j);
        return 1;
      }
    }
  }
  std::vector<float> work(3 * static_cast<size_t>(n));
  std::vector<int> iwork(static_cast<size_t>(n));
  const float anorm = slansy_("1", "U", &n, a, &lda, work.data(), 1, 1);
  int info = 0;
  spotrf_("U", &n, a, &lda, &info, 1);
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
  float rcond = 0.0f;
  spocon_("U", &n, a, &lda, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  if (info == 0 && rcond < slamch_("P", 1))
    std::fprintf(stderr,
                 "%s: warning: the coefficient matrix is too ill-conditioned; an estimate of "
                 "the reciprocal of its condition number is %g.\n",
                 program, static_cast<double>(rcond));
  spotri_("U", &n, a, &lda, &info, 1);
  if (info != 0) {
    std::fprintf(stderr, "%s: the coefficient matrix is singular (element %d).\n", program, info);
    return 1;
  }
  mirror_upper_to_lower(matrix, n);
  return 0;
}

EarthResult earth_resistance(const EarthCoefficientMatrix& matrix, int n,
                             const EarthParameters& params) {
  // S over the lower triangle, row by row; the inverse is mirrored bitwise, so G(i, j) is
  // read as G(j, i) down column i, the same values in the same order.
  float S = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float* col = matrix.column(i);
    for (int j = 1; j < i; ++j) S = S + 2.0f * col[j - 1];
    S = S + col[i - 1];
  }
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

void earth_surface_profile(const EarthElementTable& table, const EarthParameters& params,
                           const EarthCoefficientMatrix& matrix, float U, EarthProfile& profile,
                           std::FILE* out) {
  const int n = table.count;
  earth_profile_steps(params, profile);
  profile.POT.fill(0.0f);
  profile.W.assign(static_cast<size_t>(n), 0.0f);
  // The double sum over the inverse equals the weights times its column sums; those are formed
  // once. sums[b] adds G(1, b), G(2, b), ... in that order (read along rows of the symmetric
  // inverse, so the inner loop runs over contiguous memory).
  std::vector<float> sums(static_cast<size_t>(n), 0.0f);
  for (int a = 1; a <= n; ++a) {
    const float* col = matrix.column(a);
    for (int b = 0; b < n; ++b) sums[b] = sums[b] + col[b];
  }
  const float c2 = factor_c(params) * 2.0f;
  const bool one_depth = params.variant == EarthVariant::OneDepth;
  const int points = params.NPi < EARTH_PROFILE_PLACES ? params.NPi : EARTH_PROFILE_PLACES;
  for (int m = 1; m <= points; ++m) {
    float x = params.x1 + static_cast<float>(m - 1) * profile.sx;
    float y;
    if (profile.sx == 0.0f) {
      y = params.y1 + static_cast<float>(m - 1) * profile.sy;
    } else {
      float dy = params.y2 - params.y1, dx = params.x2 - params.x1;
      y = ((dy * x) / dx - (dy * params.x2) / dx) + params.y2;
    }
    float T = 0.0f;
    for (int j = 0; j < n; ++j) {
      float ex = table.X[j] - x, ey = table.Y[j] - y;
      float z = one_depth ? params.h : table.Z[j];
      float rh = std::sqrt(ex * ex + ey * ey);
      float dj = std::sqrt(rh * rh + z * z);
      profile.W[j] = c2 / dj;
    }
    for (int b = 0; b < n; ++b) T = T + profile.W[b] * sums[b];
    profile.POT[m - 1] = T * U;
    float px = x - params.x1, py = params.y1 - y;
    float dist = std::sqrt(px * px + py * py);
    if (out)
      std::fprintf(out, "%.9g %.9g %.9g\n", static_cast<double>(dist),
                   static_cast<double>(profile.POT[m - 1]), static_cast<double>(U));
  }
}

float earth_step_voltage(const std::array<float, EARTH_PROFILE_PLACES>& POT, int NPi,
                         float hstep) {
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
