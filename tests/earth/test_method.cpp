// The method on hand-built element tables: coefficients, the inversion wrapper, resistance,
// the step and touch scans, the single-precision counts, and the classical closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "earth/common/earth_method.h"
#include "earth/common/earth_run.h"

namespace {

EarthElementTable table_of(std::initializer_list<std::array<float, 5>> rows, int capacity = 0) {
  EarthElementTable t;
  earth_table_init(t, capacity ? capacity : static_cast<int>(rows.size()));
  int e = 0;
  for (const auto& r : rows) earth_set_element(t, ++e, r[0], r[1], r[2], r[3], r[4]);
  t.count = e;
  return t;
}

TEST(EarthCoefficients, MutualAndSelfTermsByHand) {
  // Centres 5 m apart at 1 m depth: (1/5 + 1/sqrt(29)) / (4 PI) with PI = 3.141592.
  EarthElementTable t = table_of({{0, 0, 1, 2, 0.02f}, {3, 4, 1, 2, 0.02f}});
  EarthParameters p;
  EXPECT_NEAR(earth_mutual_coefficient(t, p, 1, 2), 0.0306926662, 2e-8);
  // L = 2, D = 0.02, Z = 0.5: (asinh(200) - sqrt(1 + 0.005^2) + 0.005) / (4 PI) + 1 / (4 PI).
  EXPECT_NEAR(earth_self_coefficient(p, 2.0f, 0.02f, 0.5f), 0.4771830888, 5e-7);
  // The mesh-with-rods form carries rho and must give the same quantity.
  p.variant = EarthVariant::RhoInMatrix;
  p.rho = 100.0f;
  EXPECT_NEAR(earth_self_coefficient(p, 2.0f, 0.02f, 0.5f), 47.71830888, 5e-5);
  EXPECT_NEAR(earth_mutual_coefficient(t, p, 1, 2), 3.06926662, 2e-6);
}

TEST(EarthCoefficients, MatrixIsBitwiseSymmetric) {
  EarthElementTable t = table_of({{0, 0, 0.5f, 1, 0.01f},
                                  {1.3f, 0.2f, 0.8f, 1, 0.01f},
                                  {-2.7f, 5.1f, 1.9f, 0.5f, 0.02f},
                                  {4.4f, -3.3f, 0.65f, 2, 0.012f}});
  for (EarthVariant v : {EarthVariant::Plain, EarthVariant::RhoInMatrix}) {
    EarthParameters p;
    p.variant = v;
    p.rho = 37.0f;
    EarthCoefficientMatrix g;
    ASSERT_TRUE(earth_matrix_init(g, 6));
    earth_assemble_matrix(t, p, g);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(g.at(i, i), earth_self_coefficient(p, t.L[i - 1], t.D[i - 1], t.Z[i - 1]));
      for (int j = i + 1; j <= 4; ++j) {
        EXPECT_EQ(g.at(i, j), earth_mutual_coefficient(t, p, i, j));
        EXPECT_EQ(g.at(i, j), earth_mutual_coefficient(t, p, j, i));
      }
    }
  }
}

TEST(EarthCoefficients, OneDepthMeshChoosesSelfTermByIndex) {
  EarthElementTable t =
      table_of({{2, 0, 0.8f, 4, 0.01f}, {0, 1.5f, 0.8f, 3, 0.01f}, {4, 1.5f, 0.8f, 3, 0.01f}});
  EarthParameters p;
  p.variant = EarthVariant::OneDepth;
  p.h = 0.8f;
  p.Nx = 1;
  EarthCoefficientMatrix g;
  ASSERT_TRUE(earth_matrix_init(g, 3));
  earth_assemble_matrix(t, p, g, 4.0f, 3.0f);
  EXPECT_NE(p.GX, p.GY);
  EXPECT_EQ(g.at(1, 1), p.GX);
  EXPECT_EQ(g.at(2, 2), p.GY);
  EXPECT_EQ(g.at(3, 3), p.GY);
  EXPECT_EQ(p.GX, earth_self_coefficient(p, 4.0f, 0.01f, 0.8f));
  // Same depth: the general and the one-depth forms agree to rounding.
  EarthParameters plain;
  EXPECT_NEAR(g.at(1, 2), earth_mutual_coefficient(t, plain, 1, 2), 1e-7);
  EXPECT_EQ(g.at(2, 3), earth_mutual_coefficient(t, p, 3, 2));
}

EarthCoefficientMatrix matrix_of(int capacity, int n, std::initializer_list<float> by_rows) {
  EarthCoefficientMatrix g;
  earth_matrix_init(g, capacity);
  int k = 0;
  for (float v : by_rows) {
    g.at(k / n + 1, k % n + 1) = v;
    ++k;
  }
  return g;
}

TEST(EarthInversion, KnownMatrixGivesRowSumsOfTheInverse) {
  // The lower triangle is never read: garbage there must not matter.
  EarthCoefficientMatrix g = matrix_of(5, 3, {4, 1, 0, NAN, 3, 1, NAN, NAN, 2});
  std::vector<float> sums;
  ASSERT_EQ(earth_invert_matrix(g, 3, "test", sums), 0);
  // The inverse of [[4,1,0],[1,3,1],[0,1,2]] is [[5,-2,1],[-2,8,-4],[1,-4,11]] / 18.
  ASSERT_EQ(sums.size(), 3u);
  const double row_sums[3] = {4 / 18.0, 2 / 18.0, 8 / 18.0};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(sums[static_cast<size_t>(i)], row_sums[i], 1e-6) << i;
  // The upper triangle holds the Cholesky factor: U(1,1) = 2, U(1,2) = 1/2.
  EXPECT_FLOAT_EQ(g.at(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(g.at(1, 2), 0.5f);
  // Places outside the order are untouched.
  EXPECT_EQ(g.at(4, 1), 0.0f);
  EXPECT_EQ(g.at(1, 4), 0.0f);
  EarthParameters p;
  p.rho = 18.0f;
  EXPECT_NEAR(earth_resistance(sums, p).R, 18.0 * 18.0 / 14.0, 1e-4);  // S = 14/18
}

TEST(EarthInversion, RefusesWhatItCannotInvert) {
  struct Case {
    int n;
    std::initializer_list<float> rows;
    const char* message;
  };
  const Case cases[] = {
      {2, {1, 2, 2, 1}, "the leading 2 by 2 submatrix of the coefficient matrix is not positive"},
      {2, {-1, 0, 0, 1}, "the leading 1 by 1 submatrix"},
      {0, {}, "the order of the matrix must be positive, but it is 0"},
      {-3, {}, "must be positive, but it is -3"},
      {2, {1, INFINITY, INFINITY, 1}, "coefficient G(1, 2) is not finite"},
      {2, {1, 0, 0, NAN}, "coefficient G(2, 2) is not finite"},
  };
  for (const Case& c : cases) {
    EarthCoefficientMatrix g = matrix_of(2, c.n > 0 ? c.n : 1, c.rows);
    std::vector<float> sums;
    ::testing::internal::CaptureStderr();
    int status = earth_invert_matrix(g, c.n, "test", sums);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(EarthInversion, IllConditionedWarnsAndGoesOn) {
  EarthCoefficientMatrix g = matrix_of(2, 2, {1, 0, 0, 1e-8f});
  std::vector<float> sums;
  ::testing::internal::CaptureStderr();
  int status = earth_invert_matrix(g, 2, "test", sums);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("warning: the coefficient matrix is too ill-conditioned"), std::string::npos)
      << err;
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_NEAR(sums[0], 1.0, 1e-6);
  EXPECT_NEAR(sums[1], 1e8, 10.0);
}

std::array<float, EARTH_PROFILE_PLACES> pot_of(std::initializer_list<float> values) {
  std::array<float, EARTH_PROFILE_PLACES> pot{};
  size_t k = 0;
  for (float v : values) pot[k++] = v;
  return pot;
}

TEST(EarthScans, StepVoltage) {
  auto squares = pot_of({1, 4, 9, 16, 25, 36, 49, 64, 81, 100});
  // Half-metre steps: pairs two points apart; the last point never ends a pair (100 - 64).
  EXPECT_EQ(earth_step_voltage(squares, 10, 0.5f), 81.0f - 49.0f);
  EXPECT_EQ(earth_step_voltage(squares, 1, 0.5f), 0.0f);
  EXPECT_EQ(earth_step_voltage(squares, 10, 1.5f), 0.0f);  // longer than 1 m: ns = 0
  EXPECT_EQ(earth_step_voltage(squares, 10, 1.0f), 81.0f - 64.0f);
  EXPECT_EQ(earth_step_voltage(squares, 1000, 0.0f), 0.0f);  // never reads past the table
  // The largest difference may lie at the start.
  EXPECT_EQ(earth_step_voltage(pot_of({50, 1, 2, 3, 4}), 5, 1.0f), 49.0f);
}

TEST(EarthScans, TouchVoltage) {
  auto ramp = pot_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // From point i0 over nz - 4 points: j = 3..6, so POT(3) gives the largest |U - POT|.
  EXPECT_EQ(earth_touch_voltage(ramp, 100.0f, {3, 8}), 97.0f);
  EXPECT_EQ(earth_touch_voltage(ramp, 0.0f, {3, 8}), 6.0f);
  EXPECT_EQ(earth_touch_voltage(ramp, 100.0f, {3, 4}), 0.0f);   // a short zone: no points
  EXPECT_EQ(earth_touch_voltage(ramp, 100.0f, {3, 5}), 97.0f);  // one point
  // Places beyond the computed points hold 0 and count as |U - 0|.
  EXPECT_EQ(earth_touch_voltage(pot_of({200, 200, 200}), 150.0f, {2, 10}), 150.0f);
  // Starts before the first or runs past the last place read only places that exist.
  EXPECT_EQ(earth_touch_voltage(ramp, 100.0f, {-5, 20}), 99.0f);
  EXPECT_EQ(earth_touch_voltage(ramp, 100.0f, {-(1LL << 30), 1LL << 30}), 0.0f);
  EXPECT_EQ(earth_touch_voltage(ramp, 5.0f, {998, 100}), 5.0f);
}

TEST(EarthScans, SinglePrecisionCounts) {
  // A 0.1 m step: 1/0.1f rounds to 10 and 10/0.1f to 100 in single precision.
  EarthParameters p;
  p.x1 = 0, p.y1 = 0, p.x2 = 40, p.y2 = 0, p.NP = 400;
  p.xs = 10, p.ys = 0, p.xe = 20, p.ye = 0;
  EarthProfile prof;
  earth_profile_steps(p, prof);
  EXPECT_EQ(prof.hstep, 0.1f);
  EXPECT_EQ(earth_trunc(1.0f / prof.hstep), 10);
  EarthTouchScan scan = earth_touch_scan(p, prof.hstep);
  EXPECT_EQ(scan.i0, 100);
  EXPECT_EQ(scan.nz, 100);
  EXPECT_EQ(earth_trunc(2.9f), 2);
  EXPECT_EQ(earth_trunc(-2.9f), -2);
  EXPECT_EQ(earth_trunc(NAN), 0);
  EXPECT_EQ(earth_trunc(1e30f), 1LL << 30);
}

TEST(EarthScans, ProfileAlongYAndAlongALine) {
  // A lone element; points advance by sy when x1 = x2, else follow the line's equation.
  EarthElementTable t = table_of({{0, 0, 1, 1, 0.01f}});
  EarthCoefficientMatrix g;
  earth_matrix_init(g, 1);
  EarthParameters p;
  p.rho = 100, p.I = 1;
  earth_assemble_matrix(t, p, g);
  std::vector<float> sums;
  ASSERT_EQ(earth_invert_matrix(g, 1, "test", sums), 0);
  for (float x2 : {0.0f, 3.0f}) {
    p.x1 = 0, p.y1 = 0, p.x2 = x2, p.y2 = 4, p.NP = 4, p.NPi = 4;
    EarthProfile prof;
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(earth_surface_profile(t, p, sums, 2.0f, prof, f));
    std::rewind(f);
    float dist, pot, u;
    int m = 0;
    while (std::fscanf(f, "%f %f %f", &dist, &pot, &u) == 3) {
      EXPECT_NEAR(dist, m * (x2 == 0 ? 1.0f : 1.25f), 1e-6) << m;
      EXPECT_EQ(pot, prof.POT[static_cast<size_t>(m)]);
      EXPECT_EQ(u, 2.0f);
      ++m;
    }
    std::fclose(f);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(prof.POT[4], 0.0f);
    EXPECT_GT(prof.POT[0], prof.POT[3]);
  }
}

// R of an electrode given as its element table.
float resistance_of(const EarthElementTable& t, float rho) {
  EarthCoefficientMatrix g;
  earth_matrix_init(g, t.capacity);
  EarthParameters p;
  p.rho = rho;
  earth_assemble_matrix(t, p, g);
  std::vector<float> sums;
  EXPECT_EQ(earth_invert_matrix(g, t.count, "test", sums), 0);
  return earth_resistance(sums, p).R;
}

TEST(EarthPhysics, LoneRodAgreesWithClosedForm) {
  // A 3 m rod of 20 mm from the surface down: R = rho/(2 pi L) (ln(4L/a) - 1). The method's
  // point-source mutual terms make it read low by design; the band allows for that.
  for (int n : {15, 30, 60}) {
    EarthElementTable t;
    earth_table_init(t, n);
    const float L = 3.0f, lr = L / static_cast<float>(n);
    for (int k = 1; k <= n; ++k)
      earth_set_element(t, k, 0, 0, (static_cast<float>(k) - 0.5f) * lr, lr, 0.02f);
    t.count = n;
    double dwight = 100.0 / (2 * M_PI * 3.0) * (std::log(4 * 3.0 / 0.01) - 1);
    double ratio = resistance_of(t, 100.0f) / dwight;
    EXPECT_GT(ratio, 0.90) << n;
    EXPECT_LT(ratio, 0.98) << n;
  }
}

TEST(EarthPhysics, LoneWireAgreesWithClosedForm) {
  // A 20 m wire of 10 mm buried 0.8 m deep; closed form for length 2l at depth s/2:
  // rho/(4 pi l) (ln(4l/a) + ln(4l/s) - 2 + s/(2l) - s^2/(16 l^2) + s^4/(512 l^4)).
  for (int n : {20, 40}) {
    EarthElementTable t;
    earth_table_init(t, n);
    const float lw = 20.0f / static_cast<float>(n);
    for (int k = 1; k <= n; ++k)
      earth_set_element(t, k, (static_cast<float>(k) - 0.5f) * lw, 0, 0.8f, lw, 0.01f);
    t.count = n;
    const double l = 10, a = 0.005, s = 1.6;
    double dwight = 100.0 / (4 * M_PI * l) *
                    (std::log(4 * l / a) + std::log(4 * l / s) - 2 + s / (2 * l) -
                     s * s / (16 * l * l) + std::pow(s, 4) / (512 * std::pow(l, 4)));
    double ratio = resistance_of(t, 100.0f) / dwight;
    EXPECT_GT(ratio, 0.92) << n;
    EXPECT_LT(ratio, 0.99) << n;
  }
}

TEST(EarthLimits, ElementCountOutsideTheTable) {
  EarthParameters p;
  p.x2 = 10, p.NP = 10, p.NPi = 10;
  for (long long ne : {0LL, -4LL, 1501LL}) {
    EarthRun run;
    run.program = "test";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(earth_check_limits(run, p, ne, 1500));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("it must have 1 to 1500"), std::string::npos) << err;
  }
  EarthRun run;
  run.program = "test";
  EXPECT_TRUE(earth_check_limits(run, p, 1500, 1500));
}

}  // namespace
