// Element generation for the rectangle and mesh electrodes.
// Positions are computed in single precision in the order written; element numbers that the
// layout defines as sums of reals are formed in reals and truncated.
#include "earth/common/earth_geometry.h"

namespace {

// earth_trunc turns NaN into 0 and limits the rest to 2^30 either way, so the cast to int cannot
// overflow. An index outside the table is then refused by earth_set_element.
int as_index(float value) { return static_cast<int>(earth_trunc(value)); }

}  // namespace

bool earth_cut_rectangle(EarthElementTable& table, const EarthRectangles& rects, int i, int Nside) {
  const int r = i - 1, outer = rects.K - 1;
  const float dx = rects.Lx[r] / (rects.N - 1.0f);
  const float dy = rects.Ly[r] / (rects.N - 1.0f);
  const float hx = dx / 2.0f, hy = dy / 2.0f;
  // Half the difference in size centres the rectangle in the outer one: lengths 10 and 6 give an
  // offset of 2. For the outer rectangle itself both offsets are 0.
  const float ox = (rects.Lx[outer] - rects.Lx[r]) / 2.0f;
  const float oy = (rects.Ly[outer] - rects.Ly[r]) / 2.0f;
  const float z = rects.H[r], d = rects.d[r];
  // Each rectangle takes four runs of Nside numbers, one per side. With Nside = 10, rectangle 2
  // has base 40 and fills 41 to 80: first the two sides along X, then the two along Y.
  const int base = (4 * i - 4) * Nside;
  bool ok = true;
  for (int k = 1; k <= Nside; ++k) {
    float x = static_cast<float>(k - 1) * dx + (ox + hx);
    float y = static_cast<float>(k - 1) * dy + (oy + hy);
    // The &= does not short-circuit, so after one refused element the others are still stored and
    // only the return value tells of the failure.
    ok &= earth_set_element(table, base + k, x, oy, z, dx, d);
    ok &= earth_set_element(table, base + Nside + k, x, oy + rects.Ly[r], z, dx, d);
    ok &= earth_set_element(table, base + 2 * Nside + k, ox, y, z, dy, d);
    ok &= earth_set_element(table, base + 3 * Nside + k, ox + rects.Lx[r], y, z, dy, d);
  }
  return ok;
}

bool earth_cut_corner_rods(EarthElementTable& table, const EarthRectangles& rects, int Nrect,
                           float Ls, float ds, float Nr) {
  const int outer = rects.K - 1;
  const float lr = Ls / Nr;
  const float LxK = rects.Lx[outer], LyK = rects.Ly[outer];
  const float corners[4][2] = {{0.0f, 0.0f}, {LxK, 0.0f}, {LxK, LyK}, {0.0f, LyK}};
  const long long rods = earth_trunc(Nr);
  bool ok = true;
  for (int m = 1; m <= 4; ++m) {
    for (long long k = 1; k <= rods; ++k) {
      // Rods are numbered corner by corner, top to bottom. With Nrect = 80 and Nr = 2, the first
      // element at corner 3 is 1 + (80 + 2 * 2) = 85.
      int e = as_index(static_cast<float>(k) +
                       (static_cast<float>(Nrect) + static_cast<float>(m - 1) * Nr));
      // Centres lie at odd multiples of half an element below the outer rectangle's depth: Ls = 3
      // and Nr = 2 give lr = 1.5 and centres 0.75 and 2.25 below H.
      float z = (static_cast<float>(2 * k - 1) * lr) / 2.0f + rects.H[outer];
      ok &= earth_set_element(table, e, corners[m - 1][0], corners[m - 1][1], z, lr, ds);
    }
  }
  return ok;
}

EarthMeshCounts earth_mesh_counts(const EarthMesh& m, bool rods, float Nr) {
  EarthMeshCounts c;
  // The Bry conductors parallel to Y divide each conductor parallel to X into Bry - 1 openings,
  // which is why the counts cross over. Brx = 3, Bry = 4, m_a = 2 and m_b = 5 give 6 and 10
  // elements per conductor and 6 * 3 + 10 * 4 = 58 in the mesh.
  const float along_x = (m.Bry - 1.0f) * m.m_a;
  const float along_y = (m.Brx - 1.0f) * m.m_b;
  const float mesh = along_x * m.Brx + along_y * m.Bry;
  c.nx1 = earth_trunc(along_x);
  c.ny1 = earth_trunc(along_y);
  c.Nx = earth_trunc(along_x * m.Brx);
  c.Ny = earth_trunc(along_y * m.Bry);
  c.Nmesh = earth_trunc(mesh);
  c.Ne = c.Nmesh;
  if (rods) {
    // Both pairs of opposite sides are counted in full, and the four corners, counted twice, are
    // taken off once: 3 and 4 conductors give 10 nodes.
    const float nodes = ((m.Brx + m.Bry) - 2.0f) * 2.0f;
    c.P = earth_trunc(nodes);
    c.Nrod = earth_trunc(nodes * Nr);
    // The sum is formed in reals before it is truncated, so with fractional inputs Ne can differ
    // from Nmesh + Nrod.
    c.Ne = earth_trunc(nodes * Nr + mesh);
  }
  return c;
}

// Needs Bry other than 1, as the division is by the number of openings; earth_mesh_ly needs the
// same of Brx.
float earth_mesh_lx(const EarthMesh& m) { return (m.A / (m.Bry - 1.0f)) / m.m_a; }
float earth_mesh_ly(const EarthMesh& m) { return (m.B / (m.Brx - 1.0f)) / m.m_b; }

bool earth_cut_mesh_strips(EarthElementTable& table, const EarthMesh& m,
                           const EarthMeshCounts& counts) {
  const float a = m.A / (m.Bry - 1.0f), b = m.B / (m.Brx - 1.0f);
  const float lx = a / m.m_a, ly = b / m.m_b;
  const float hx = lx / 2.0f, hy = ly / 2.0f;
  const long long brx = earth_trunc(m.Brx), bry = earth_trunc(m.Bry);
  bool ok = true;
  for (long long i2 = 1; i2 <= brx; ++i2) {
    for (long long i1 = 1; i1 <= counts.nx1; ++i1) {
      int e = static_cast<int>((i2 - 1) * counts.nx1 + i1);
      float x = static_cast<float>(i1 - 1) * lx + hx;
      ok &= earth_set_element(table, e, x, static_cast<float>(i2 - 1) * b, m.h, lx, m.d);
    }
  }
  // Numbering goes on directly after the last conductor parallel to X, using the truncated counts
  // that bounded the loops above.
  const long long base = brx * counts.nx1;
  for (long long i2 = 1; i2 <= bry; ++i2) {
    for (long long i1 = 1; i1 <= counts.ny1; ++i1) {
      int e = static_cast<int>(base + i1 + (i2 - 1) * counts.ny1);
      float x = (static_cast<float>(i2) - 1.0f) * a;
      float y = static_cast<float>(i1 - 1) * ly + hy;
      ok &= earth_set_element(table, e, x, y, m.h, ly, m.d);
    }
  }
  return ok;
}

bool earth_cut_perimeter_rods(EarthElementTable& table, const EarthMesh& m,
                              const EarthMeshCounts& counts, float Ls, float ds, float Nr) {
  const float a = m.A / (m.Bry - 1.0f), b = m.B / (m.Brx - 1.0f);
  const float lr = Ls / Nr, half = lr / 2.0f;
  const long long levels = earth_trunc(Nr);
  // The corners belong to the sides Y = 0 and Y = B, so the sides X = 0 and X = A keep only Brx -
  // 2 nodes each. With Brx = 2 the inner loop does not run.
  const long long bry = earth_trunc(m.Bry), inner = earth_trunc(m.Brx - 2.0f);
  const float nmesh = static_cast<float>(counts.Nmesh);
  bool ok = true;
  for (long long k = 1; k <= levels; ++k) {
    const float z = (m.h + half) + static_cast<float>(k - 1) * lr;
    // Each level takes P consecutive numbers, so the elements of one rod lie P apart. With 58 mesh
    // elements, Brx = 3 and Bry = 4, level 1 fills 59 to 62 at Y = 0, 63 to 66 at Y = B, then 67
    // and 68 on the other two sides; level 2 starts at 69.
    const long long q = (k - 1) * counts.P;
    const float fq = static_cast<float>(q);
    for (long long i = 1; i <= bry; ++i) {
      const float fi = static_cast<float>(i);
      const float x = static_cast<float>(i - 1) * a;
      ok &= earth_set_element(table, static_cast<int>(q + counts.Nmesh + i), x, 0.0f, z, lr, ds);
      ok &= earth_set_element(table, as_index((fi + (nmesh + m.Bry)) + fq), x, m.B, z, lr, ds);
    }
    for (long long i = 1; i <= inner; ++i) {
      const float fi = static_cast<float>(i);
      const float y = fi * b;
      ok &= earth_set_element(table, as_index((fi + (nmesh + m.Bry * 2.0f)) + fq), 0.0f, y, z, lr,
                              ds);
      ok &=
          earth_set_element(table, as_index((fi + (((nmesh + m.Bry * 2.0f) + m.Brx) - 2.0f)) + fq),
                            m.A, y, z, lr, ds);
    }
  }
  return ok;
}
