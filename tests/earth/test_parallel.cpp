// The threaded parts of the method: the tiled factorisation against LAPACK's, the solves and
// the condition estimate, the matrix scan, results that do not depend on the thread count,
// and the thread count itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "earth/common/earth_cholesky.h"
#include "earth/common/earth_geometry.h"
#include "earth/common/earth_method.h"
#include "earth/common/earth_threads.h"

extern "C" {
// LAPACK follows the Fortran calling convention: each argument goes by address, and each character
// argument adds a hidden length passed by value at the end, so one size_t here and two for
// slansy_.
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
float slansy_(const char* norm, const char* uplo, const int* n, const float* a, const int* lda,
              float* work, size_t, size_t);
void spocon_(const char* uplo, const int* n, const float* a, const int* lda, const float* anorm,
             float* rcond, float* work, int* iwork, int* info, size_t);
}

namespace {

// A mesh of 672 elements (three tiles and a part) and its assembled coefficient matrix.
struct MeshMatrix {
  EarthElementTable table;
  EarthParameters params;
  EarthCoefficientMatrix g;
  // Order of the matrix, which may be smaller than g.capacity, its leading dimension.
  int n = 0;
  float lx = 0, ly = 0;
};

// Seven conductors with six openings of eight elements give 7 * 6 * 8 = 336 elements per
// direction, 672 in both. A capacity above that leaves unused rows and columns. The result comes
// back through a reference because ASSERT_TRUE needs a void function.
void make_mesh(MeshMatrix& m, int capacity, int threads) {
  EarthMesh mesh{0.8f, 60, 7, 8, 60, 7, 8, 0.01f};
  EarthMeshCounts counts = earth_mesh_counts(mesh, false, 0);
  m.n = static_cast<int>(counts.Ne);
  earth_table_init(m.table, capacity);
  m.table.count = m.n;
  ASSERT_TRUE(earth_cut_mesh_strips(m.table, mesh, counts));
  m.params.variant = EarthVariant::OneDepth;
  m.params.h = mesh.h;
  m.params.Nx = static_cast<int>(counts.Nx);
  m.params.rho = 100, m.params.I = 10;
  m.params.x1 = -20, m.params.y1 = 30, m.params.x2 = 80, m.params.y2 = 30;
  m.params.NP = 500, m.params.NPi = 500;
  m.params.threads = threads;
  m.lx = earth_mesh_lx(mesh);
  m.ly = earth_mesh_ly(mesh);
  ASSERT_TRUE(earth_matrix_init(m.g, capacity));
  earth_assemble_matrix(m.table, m.params, m.g, m.lx, m.ly);
}

// Packs the upper triangle column by column, so entry (i, j), counted from 1, lands at j(j-1)/2 +
// i-1. The padding is left out, which makes matrices of different capacity comparable.
std::vector<float> upper_of(const EarthCoefficientMatrix& g, int n) {
  std::vector<float> v;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) v.push_back(g.at(i, j));
  return v;
}

TEST(EarthTiledCholesky, AgreesWithLapackAndNotWithTheThreadCount) {
  MeshMatrix m;
  make_mesh(m, 700, 1);
  ASSERT_EQ(m.n, 672);
  const int lda = m.g.capacity;
  earth_lapack_single_thread();
  std::vector<float> lapack;
  {
    // spotrf_ overwrites its matrix with the factor, so the reference and each thread count below
    // start from a freshly assembled mesh.
    MeshMatrix ref;
    make_mesh(ref, 700, 1);
    int info = 0;
    spotrf_("U", &ref.n, ref.g.data.get(), &lda, &info, 1);
    ASSERT_EQ(info, 0);
    lapack = upper_of(ref.g, ref.n);
  }
  std::vector<float> first;
  for (int threads : {2, 3, 8}) {
    MeshMatrix t;
    make_mesh(t, 700, 1);
    ASSERT_EQ(earth_cholesky_upper(t.g.data.get(), t.n, lda, threads), 0);
    std::vector<float> u = upper_of(t.g, t.n);
    // The run with two threads is checked against LAPACK with a tolerance, whose floor for entries
    // near zero is 2e-5 * 1e-3 = 2e-8. The later runs must then equal that first one exactly.
    if (first.empty()) {
      first = u;
      for (size_t k = 0; k < u.size(); ++k)
        ASSERT_NEAR(u[k], lapack[k], 2e-5f * (std::fabs(lapack[k]) + 1e-3f)) << k;
    } else {
      EXPECT_EQ(u, first) << threads << " threads";  // bit for bit
    }
    // The lower triangle and the rows past the order are left alone.
    EXPECT_EQ(t.g.at(2, 1), 0.0f);
    // Row 672 of column 1 is the far corner of the lower triangle. Row 673 in the next check
    // exists only because the capacity is 700.
    EXPECT_EQ(t.g.at(t.n, 1), 0.0f);
    EXPECT_EQ(t.g.at(t.n + 1, t.n), 0.0f);
  }
}

TEST(EarthTiledCholesky, ReportsTheFirstFailingMinorLikeLapack) {
  // A negative diagonal entry deep inside the third tile: the leading minor of that order is
  // the first that is not positive definite.
  for (int bad : {1, 256, 257, 672}) {
    MeshMatrix t, ref;
    make_mesh(t, 672, 1);
    make_mesh(ref, 672, 1);
    // A pivot is its diagonal entry minus a sum of squares, so -1 makes this one negative, while
    // the columns before it never see the change. Info must therefore equal bad itself.
    t.g.at(bad, bad) = -1.0f;
    ref.g.at(bad, bad) = -1.0f;
    int info = 0, lda = 672;
    spotrf_("U", &ref.n, ref.g.data.get(), &lda, &info, 1);
    EXPECT_EQ(earth_cholesky_upper(t.g.data.get(), t.n, lda, 4), info) << bad;
    EXPECT_EQ(info, bad);
  }
}

TEST(EarthTiledCholesky, SolveNormAndConditionAgreeWithLapack) {
  MeshMatrix m;
  make_mesh(m, 680, 1);
  const int lda = m.g.capacity, n = m.n;
  // Copied before the factorisation overwrites the matrix; the residual at the end needs the
  // original coefficients.
  const std::vector<float> G = upper_of(m.g, n);
  auto g_at = [&](int i, int j) {  // 0-based, symmetric
    if (i > j) std::swap(i, j);
    // Column j starts after j(j+1)/2 entries: (5, 2) is swapped to (2, 5) and read at 15 + 2 = 17.
    return static_cast<double>(G[static_cast<size_t>(j) * (j + 1) / 2 + static_cast<size_t>(i)]);
  };
  // spocon_ needs 3n floats of workspace; the 1-norm in slansy_ gets by with n.
  std::vector<float> work(static_cast<size_t>(3 * n));
  const float anorm = slansy_("1", "U", &n, m.g.data.get(), &lda, work.data(), 1, 1);
  EarthTeam team(4);
  // The scan has to run before the factorisation, since the norm belongs to G and not to its
  // factor. Indices count from 1, so bad_i = 0 means that no bad entry was found.
  EarthMatrixScan scan = earth_scan_upper(m.g.data.get(), n, lda, team);
  EXPECT_EQ(scan.bad_i, 0);
  EXPECT_NEAR(scan.norm1, anorm, 1e-5 * anorm);

  ASSERT_EQ(earth_cholesky_upper(m.g.data.get(), n, lda, 4), 0);
  float rcond = 0;
  std::vector<int> iwork(static_cast<size_t>(n));
  int info = 0;
  spocon_("U", &n, m.g.data.get(), &lda, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  EXPECT_NEAR(earth_cholesky_rcond(m.g.data.get(), n, lda, anorm, team), rcond, 1e-3 * rcond);
  // Started from the solution of G x = 1 instead of solving for it: the same estimate.
  std::vector<float> ones(static_cast<size_t>(n), 1.0f);
  // Solves in place: ones goes in as the right-hand side and comes out as the solution handed to
  // the estimate.
  earth_cholesky_solve(m.g.data.get(), n, lda, ones.data(), team);
  EXPECT_NEAR(earth_cholesky_rcond(m.g.data.get(), n, lda, anorm, team, ones.data()), rcond,
              1e-3 * rcond);

  // G x = b for a right-hand side with every sign, checked in double precision.
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = std::sin(0.37f * static_cast<float>(i));
  const std::vector<float> b = x;
  earth_cholesky_solve(m.g.data.get(), n, lda, x.data(), team);
  double worst = 0;
  for (int i = 0; i < n; ++i) {
    // Row i of G x - b, summed in double so that rounding in the check does not hide the error of
    // the float solve.
    double r = -b[static_cast<size_t>(i)];
    for (int j = 0; j < n; ++j) r += g_at(i, j) * x[static_cast<size_t>(j)];
    worst = std::max(worst, std::fabs(r));
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(EarthTiledCholesky, ScanFindsTheFirstEntryThatIsNotFinite) {
  EarthCoefficientMatrix g;
  ASSERT_TRUE(earth_matrix_init(g, 100));
  for (int j = 1; j <= 100; ++j) g.at(j, j) = 1.0f;
  // Entry (3, 40) comes before this one both by column and by row. The NAN in column 2 would come
  // earlier still by column if the lower triangle were read.
  g.at(70, 90) = INFINITY;
  g.at(3, 40) = NAN;
  g.at(5, 2) = NAN;  // lower triangle: never read
  EarthTeam team(3);
  EarthMatrixScan scan = earth_scan_upper(g.data.get(), 100, 100, team);
  EXPECT_EQ(scan.bad_i, 3);
  EXPECT_EQ(scan.bad_j, 40);
}

TEST(EarthThreads, MatrixAndProfileDoNotDependOnTheThreadCount) {
  MeshMatrix one, many;
  make_mesh(one, 672, 1);
  make_mesh(many, 672, 5);
  EXPECT_EQ(upper_of(one.g, one.n), upper_of(many.g, many.n));
  std::vector<float> x(static_cast<size_t>(one.n));
  // Unequal values make the rounded sums depend on the order of addition, so a change of order
  // between thread counts can show up.
  for (size_t k = 0; k < x.size(); ++k) x[k] = 1.0f / static_cast<float>(k + 3);
  EarthProfile p1, p5;
  ASSERT_TRUE(earth_surface_profile(one.table, one.params, x, 2.0f, p1, nullptr));
  ASSERT_TRUE(earth_surface_profile(many.table, many.params, x, 2.0f, p5, nullptr));
  EXPECT_EQ(p1.POT, p5.POT);
  // NPi is 500, so index 499 is the last computed point and index 500 must keep its zero.
  EXPECT_NE(p1.POT[499], 0.0f);
  EXPECT_EQ(p1.POT[500], 0.0f);
}

TEST(EarthThreads, CountFollowsOpenblasNumThreads) {
  const char* saved = std::getenv("OPENBLAS_NUM_THREADS");
  // setenv may invalidate the pointer from getenv, so the text is copied first. Afterwards saved
  // only tells whether the variable was set, which keeps unset apart from empty when it is
  // restored.
  std::string keep = saved ? saved : "";
  unsetenv("OPENBLAS_NUM_THREADS");
  const int machine = earth_thread_count();
  EXPECT_GE(machine, 1);
  EXPECT_LE(machine, EARTH_MAX_THREADS);
  // A positive whole number is taken up to EARTH_MAX_THREADS. Zero, negatives, words, an empty
  // value and trailing characters fall back to the count found with the variable unset.
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"3", 3},       {"1", 1},        {"100", EARTH_MAX_THREADS},
               {"0", machine}, {"-2", machine}, {"four", machine},
               {"", machine},  {"2x", machine}};
  for (const auto& c : cases) {
    setenv("OPENBLAS_NUM_THREADS", c.value, 1);
    EXPECT_EQ(earth_thread_count(), c.expected) << '"' << c.value << '"';
  }
  if (saved)
    setenv("OPENBLAS_NUM_THREADS", keep.c_str(), 1);
  else
    unsetenv("OPENBLAS_NUM_THREADS");
}

TEST(EarthThreads, EveryTaskRunsOnce) {
  EarthTeam team(4);
  for (int count : {0, 1, 3, 1000}) {
    // One earth_parallel_for and three rounds on the same team add up to 4 per index. The plain
    // increment needs no lock as long as no index is handed out twice within a job. Counts 0, 1
    // and 3 leave some threads without work.
    std::vector<int> runs(static_cast<size_t>(count), 0);
    earth_parallel_for(count, 6, [&](int k) { ++runs[static_cast<size_t>(k)]; });
    for (int round = 0; round < 3; ++round)
      team.run(count, [&](int k) { ++runs[static_cast<size_t>(k)]; });
    for (int k = 0; k < count; ++k) EXPECT_EQ(runs[static_cast<size_t>(k)], 4) << k;
  }
}

}  // namespace
