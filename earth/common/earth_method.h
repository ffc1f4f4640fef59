// The earthing method shared by the six solvers: potential coefficients between the elements
// of an electrode, their inversion, the earthing resistance, the surface-potential profile
// along a line and the largest step and touch voltages on it. All arithmetic is single
// precision, one rounding per operation.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

// The constant the method uses for pi (deliberately 3.141592, not the nearest float to pi).
inline constexpr float EARTH_PI = 3.141592f;
// Places of the profile table, whatever the electrode's capacity.
inline constexpr int EARTH_PROFILE_PLACES = 1000;

// How a solver evaluates the coefficients.
enum class EarthVariant {
  Plain,        // elements at their own depths; rho applied in the resistance
  RhoInMatrix,  // every coefficient carries rho; R = 1/S (mesh with perimeter rods)
  OneDepth,     // every element at depth h; two self terms chosen by index (general mesh)
};

// The elements of one run, numbered 1..count; each is a straight cylinder given by its
// centre (X, Y in the plan, Z depth below the surface), length L and diameter D.
struct EarthElementTable {
  int capacity = 0;
  int count = 0;
  std::vector<float> X, Y, Z, L, D;  // index e - 1 holds element e
};

void earth_table_init(EarthElementTable& table, int capacity);
// Stores element e (1-based); false when e lies outside the table.
bool earth_set_element(EarthElementTable& table, int e, float x, float y, float z, float l,
                       float d);

// Square matrix of potential coefficients, column-major with leading dimension `capacity`;
// replaced in place by its Cholesky factor. The storage is mapped zero-filled on first touch (in
// huge pages where the system allows), so a large capacity costs only what a run touches.
struct EarthCoefficientMatrix {
  int capacity = 0;
  struct Free {
    size_t bytes;  // length of the mapping
    void operator()(float* p) const;
  };
  std::unique_ptr<float, Free> data;
  float& at(int i, int j) { return data.get()[(i - 1) + static_cast<size_t>(j - 1) * capacity]; }
  float at(int i, int j) const {
    return data.get()[(i - 1) + static_cast<size_t>(j - 1) * capacity];
  }
  float* column(int j) { return data.get() + static_cast<size_t>(j - 1) * capacity; }
  const float* column(int j) const { return data.get() + static_cast<size_t>(j - 1) * capacity; }
};

// False when the storage cannot be had.
bool earth_matrix_init(EarthCoefficientMatrix& matrix, int capacity);

// Everything the method needs besides the elements.
struct EarthParameters {
  EarthVariant variant = EarthVariant::Plain;
  float rho = 0.0f;                                  // soil resistivity (ohm m)
  float I = 0.0f;                                    // fault current (kA)
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;  // observation line
  float xs = 0.0f, ys = 0.0f, xe = 0.0f, ye = 0.0f;  // touch zone
  float NP = 0.0f;                                   // profile steps as entered
  int NPi = 0;                                       // trunc(NP)
  // OneDepth only: the common depth, the number of elements parallel to X (the first ones)
  // and the self coefficients of those and of the rest.
  float h = 0.0f;
  int Nx = 0;
  float GX = 0.0f, GY = 0.0f;
  // Threads the assembly and the profile may use.
  int threads = 1;
};

// The profile of one run.
struct EarthProfile {
  float sx = 0.0f, sy = 0.0f, hstep = 0.0f;
  std::array<float, EARTH_PROFILE_PLACES> POT{};  // POT[m - 1] is point m (kV)
};

// The results of one run.
struct EarthResult {
  float S = 0.0f, R = 0.0f, U = 0.0f, Vs = 0.0f, Vt = 0.0f;
};

// Trunc toward zero of a real count, clamped into +-2^30 so that a wild value never overflows;
// NaN gives 0.
long long earth_trunc(float value);

float earth_mutual_coefficient(const EarthElementTable& table, const EarthParameters& params, int i,
                               int j);
float earth_self_coefficient(const EarthParameters& params, float L, float D, float Z);
// Fills G(i, j) for 1 <= i <= j <= table.count, the triangle the factorisation reads (for OneDepth
// it sets params.GX and GY first from the given lengths lx and ly and the elements' common
// diameter D). The coefficients are bitwise symmetric, so G(j, i) would hold the same bits.
void earth_assemble_matrix(const EarthElementTable& table, EarthParameters& params,
                           EarthCoefficientMatrix& matrix, float lx = 0.0f, float ly = 0.0f);

// Solves G x = 1 for x = Ginv 1, the row sums of the inverse (equal to its column sums):
// G(1..n, 1..n) is factored in place into U'U on up to `threads` threads (its upper triangle
// becomes U; the lower one is never read), then x comes from the factor. Returns 0, or
// non-zero after writing the reason to standard error (order below 1, a coefficient that is
// not finite, not positive definite). A poorly conditioned matrix draws a warning and the
// solve goes on.
int earth_invert_matrix(EarthCoefficientMatrix& matrix, int n, const char* program,
                        std::vector<float>& sums, int threads = 1);

// S, the sum of all entries of the inverse (the sum of x), then R and U.
EarthResult earth_resistance(const std::vector<float>& sums, const EarthParameters& params);

// Step vector and length of the profile.
void earth_profile_steps(const EarthParameters& params, EarthProfile& profile);
// Computes POT for points 1..NPi (which must not exceed the profile's places), each U times the
// dot product of its weights with x, then writes one record "dist POT U" per point to `out`
// when it is not null. False when a record could not be written.
bool earth_surface_profile(const EarthElementTable& table, const EarthParameters& params,
                           const std::vector<float>& sums, float U, EarthProfile& profile,
                           std::FILE* out);

// The largest |POT(j + ns) - POT(j)| for j = 1..NPi - ns - 1, ns the steps in one metre.
float earth_step_voltage(const std::array<float, EARTH_PROFILE_PLACES>& POT, int NPi, float hstep);
// Start point and length of the touch scan in profile steps.
struct EarthTouchScan {
  long long i0 = 0, nz = 0;
};
EarthTouchScan earth_touch_scan(const EarthParameters& params, float hstep);
// The largest |U - POT(j)| for j = i0..i0 + nz - 5; places outside the table never take part.
float earth_touch_voltage(const std::array<float, EARTH_PROFILE_PLACES>& POT, float U,
                          EarthTouchScan scan);
