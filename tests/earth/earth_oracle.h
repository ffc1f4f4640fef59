// A double-precision reference for the earthing method, written independently of the solvers:
// it builds the electrode from its description, solves G v = 1 by its own Cholesky solve and
// derives R, the profile and the step and touch voltages from v.
#pragma once

#include <vector>

struct OracleElement {
  double x, y, z, l, d;
};

struct OracleLine {
  double rho, I;
  double x1, y1, x2, y2, xs, ys, xe, ye;
  int NP;
};

struct OracleResult {
  double R = 0, U = 0, Vs = 0, Vt = 0;
  std::vector<double> dist, pot;
};

// Nested rectangles (k = 0 innermost), N elements per side of length L/(N-1) starting half an
// element from the corner; rods of nr elements at the outer corners when ls > 0.
std::vector<OracleElement> oracle_rectangles(int K, const double* H, const double* Lx,
                                             const double* Ly, const double* d, int N, double ls,
                                             double ds, int nr);
// A mesh with brx conductors along X and bry along Y; rods at the perimeter nodes when ls > 0.
std::vector<OracleElement> oracle_mesh(double h, double A, int brx, int ma, double B, int bry,
                                       int mb, double d, double ls, double ds, int nr);

OracleResult oracle_solve(const std::vector<OracleElement>& elements, const OracleLine& line);
