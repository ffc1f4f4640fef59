// Double-precision reference implementation of the earthing method for the tests.
#include "tests/earth/earth_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592;  // the method's own constant

void add(std::vector<OracleElement>& out, double x, double y, double z, double l, double d) {
  out.push_back({x, y, z, l, d});
}

// Cuts a vertical rod into nr equal pieces, each placed at its middle. A rod of length 3 from
// depth 0.5 in three pieces gives centres at 1, 2 and 3. nr must be at least 1.
void add_rod(std::vector<OracleElement>& out, double x, double y, double top, double ls, double ds,
             int nr) {
  double lr = ls / nr;
  for (int k = 0; k < nr; ++k) add(out, x, y, top + (k + 0.5) * lr, lr, ds);
}

// Effect of an element on itself: the cylinder's own term plus that of its mirror image above the
// surface, taken as a point 2z away. Length, diameter and depth must be above zero, as all three
// end up in a denominator.
double self_term(const OracleElement& e) {
  double a = e.d / 2.0;  // radius
  double L = e.l;
  double cylinder =
      (std::asinh(L / a) - std::sqrt(1.0 + (a / L) * (a / L)) + a / L) / (2.0 * kPi * L);
  return cylinder + 1.0 / (4.0 * kPi * 2.0 * e.z);
}

// Both elements are treated as points at their centres. Swapping a and b gives the same result,
// which the solver's need for a symmetric matrix rests on.
double mutual_term(const OracleElement& a, const OracleElement& b) {
  double dx = a.x - b.x, dy = a.y - b.y;
  double direct = std::sqrt(dx * dx + dy * dy + (a.z - b.z) * (a.z - b.z));
  double image = std::sqrt(dx * dx + dy * dy + (a.z + b.z) * (a.z + b.z));
  return (1.0 / direct + 1.0 / image) / (4.0 * kPi);
}

// Solves G v = rhs for symmetric positive definite G (row-major n by n) by Cholesky.
std::vector<double> cholesky_solve(std::vector<double> g, int n, std::vector<double> rhs) {
  for (int j = 0; j < n; ++j) {
    double s = g[j * n + j];
    for (int k = 0; k < j; ++k) s -= g[j * n + k] * g[j * n + k];
    if (s <= 0) std::abort();
    double ljj = std::sqrt(s);
    g[j * n + j] = ljj;
    for (int i = j + 1; i < n; ++i) {
      double t = g[i * n + j];
      for (int k = 0; k < j; ++k) t -= g[i * n + k] * g[j * n + k];
      g[i * n + j] = t / ljj;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) rhs[i] -= g[i * n + k] * rhs[k];
    rhs[i] /= g[i * n + i];
  }
  // The back substitution needs the transposed factor, hence the swapped index g[k * n + i].
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) rhs[i] -= g[k * n + i] * rhs[k];
    rhs[i] /= g[i * n + i];
  }
  return rhs;
}

}  // namespace

std::vector<OracleElement> oracle_rectangles(int K, const double* H, const double* Lx,
                                             const double* Ly, const double* d, int N, double ls,
                                             double ds, int nr) {
  std::vector<OracleElement> out;
  const double LX = Lx[K - 1], LY = Ly[K - 1];
  for (int r = 0; r < K; ++r) {
    // Smaller rectangles are centred in the last one, which sets the origin: a width of 4 inside
    // 10 starts at 3.
    double x0 = (LX - Lx[r]) / 2, y0 = (LY - Ly[r]) / 2;
    double ex = Lx[r] / (N - 1), ey = Ly[r] / (N - 1);
    for (int k = 0; k < N; ++k) {
      double x = x0 + (k + 0.5) * ex, y = y0 + (k + 0.5) * ey;
      add(out, x, y0, H[r], ex, d[r]);
      add(out, x, y0 + Ly[r], H[r], ex, d[r]);
      add(out, x0, y, H[r], ey, d[r]);
      add(out, x0 + Lx[r], y, H[r], ey, d[r]);
    }
  }
  if (ls > 0) {
    const double corners[4][2] = {{0, 0}, {LX, 0}, {LX, LY}, {0, LY}};
    for (const auto& c : corners) add_rod(out, c[0], c[1], H[K - 1], ls, ds, nr);
  }
  return out;
}

std::vector<OracleElement> oracle_mesh(double h, double A, int brx, int ma, double B, int bry,
                                       int mb, double d, double ls, double ds, int nr) {
  std::vector<OracleElement> out;
  // Bars in one direction are spaced by the count of the other, so both counts must be at least 2.
  // With A = 20, bry = 3 and ma = 2, a is 10 and lx is 5, with centres at 2.5, 7.5, 12.5 and 17.5.
  double a = A / (bry - 1), b = B / (brx - 1);
  double lx = a / ma, ly = b / mb;
  for (int i = 0; i < brx; ++i)
    for (int k = 0; k < (bry - 1) * ma; ++k) add(out, (k + 0.5) * lx, i * b, h, lx, d);
  for (int i = 0; i < bry; ++i)
    for (int k = 0; k < (brx - 1) * mb; ++k) add(out, i * a, (k + 0.5) * ly, h, ly, d);
  if (ls > 0) {
    for (int i = 0; i < bry; ++i) {
      add_rod(out, i * a, 0, h, ls, ds, nr);
      add_rod(out, i * a, B, h, ls, ds, nr);
    }
    // The first and last bars are skipped because their ends are the corners, which already got
    // rods above.
    for (int i = 1; i < brx - 1; ++i) {
      add_rod(out, 0, i * b, h, ls, ds, nr);
      add_rod(out, A, i * b, h, ls, ds, nr);
    }
  }
  return out;
}

OracleResult oracle_solve(const std::vector<OracleElement>& el, const OracleLine& line) {
  const int n = static_cast<int>(el.size());
  std::vector<double> g(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      g[i * n + j] = i == j ? self_term(el[i]) : mutual_term(el[i], el[j]);
  // All elements are held at potential 1, and v is the current each gives off. Their sum turns
  // into the resistance, and results for that unit potential are later scaled by U.
  std::vector<double> v = cholesky_solve(std::move(g), n, std::vector<double>(n, 1.0));
  double S = 0;
  for (double x : v) S += x;
  OracleResult res;
  res.R = line.rho / S;
  res.U = res.R * line.I;
  double sx = (line.x2 - line.x1) / line.NP, sy = (line.y2 - line.y1) / line.NP;
  double hstep = std::hypot(sx, sy);
  for (int m = 0; m < line.NP; ++m) {
    double x = line.x1 + m * sx, y = line.y1 + m * sy;
    double t = 0;
    for (int j = 0; j < n; ++j) {
      double dx = el[j].x - x, dy = el[j].y - y;
      // A point on the surface is equally far from an element and its image, hence the factor 2.
      t += v[j] * 2.0 / (4.0 * kPi * std::sqrt(dx * dx + dy * dy + el[j].z * el[j].z));
    }
    res.dist.push_back(m * hstep);
    res.pot.push_back(t * res.U);
  }
  // Step: pairs one metre apart (in whole steps), the last point never the far end.
  int ns = static_cast<int>(1.0 / hstep);
  for (int j = 0; j + ns < line.NP - 1; ++j)
    res.Vs = std::max(res.Vs, std::fabs(res.pot[j + ns] - res.pot[j]));
  // Touch: from one point before the zone's first point, nz - 4 points.
  int i0 = static_cast<int>(std::hypot(line.xs - line.x1, line.ys - line.y1) / hstep);
  int nz = static_cast<int>(std::hypot(line.xe - line.xs, line.ye - line.ys) / hstep);
  for (int k = 0; k < nz - 4; ++k) {
    int place = i0 + k;  // 1-based point number
    // A place beyond the end of the line counts as potential 0, so the full U enters the touch
    // voltage there.
    double pot = place <= line.NP ? res.pot[place - 1] : 0.0;
    res.Vt = std::max(res.Vt, std::fabs(res.U - pot));
  }
  return res;
}
