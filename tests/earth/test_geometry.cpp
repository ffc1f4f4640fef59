// Element tables of small electrodes of each family: positions, lengths and numbering.
#include <gtest/gtest.h>

#include "earth/common/earth_geometry.h"

namespace {

// The element number e counts from 1, as in the solvers' numbering, while the table's vectors are
// indexed from 0.
struct Expected {
  int e;
  float x, y, z, l;
};

// Checks just the listed elements, so a test may sample a long table. The floats are compared
// exactly, so expected values must equal the computed ones to the last bit.
void expect_elements(const EarthElementTable& t, std::initializer_list<Expected> list) {
  for (const Expected& x : list) {
    size_t k = static_cast<size_t>(x.e - 1);
    EXPECT_EQ(t.X[k], x.x) << "element " << x.e;
    EXPECT_EQ(t.Y[k], x.y) << "element " << x.e;
    EXPECT_EQ(t.Z[k], x.z) << "element " << x.e;
    EXPECT_EQ(t.L[k], x.l) << "element " << x.e;
  }
}

// Every element 1..count was written (lengths are positive) and none beyond.
void expect_filled(const EarthElementTable& t) {
  // Runs to the capacity, not the count. Writes past the end show up only if the test gave the
  // table spare places, and those must still hold the zero length left by earth_table_init.
  for (int e = 1; e <= t.capacity; ++e)
    EXPECT_EQ(t.L[static_cast<size_t>(e - 1)] > 0.0f, e <= t.count) << "element " << e;
}

TEST(EarthGeometry, TwoRectanglesWithTwoElementsPerSide) {
  // Inner 4 x 6 at 0.5 m centred in the outer 10 x 20 at 0.8 m: each side has two elements of
  // the side's full length, the second centred half an element beyond the far corner.
  EarthRectangles r;
  r.K = 2;
  r.N = 2.0f;
  r.H[0] = 0.5f, r.Lx[0] = 4.0f, r.Ly[0] = 6.0f, r.d[0] = 0.01f;
  r.H[1] = 0.8f, r.Lx[1] = 10.0f, r.Ly[1] = 20.0f, r.d[1] = 0.02f;
  EarthElementTable t;
  // Sixteen elements in twenty places leave four spare ones for expect_filled to examine.
  earth_table_init(t, 20);
  t.count = 16;
  ASSERT_TRUE(earth_cut_rectangle(t, r, 1, 2));
  ASSERT_TRUE(earth_cut_rectangle(t, r, 2, 2));
  // The inner corner is at ((10 - 4) / 2, (20 - 6) / 2) = (3, 7). Along X the elements are 4 / (2
  // - 1) = 4 long, so their centres are 3 + 2 = 5 and 5 + 4 = 9. Each rectangle lists its two
  // sides along X, then its two along Y.
  expect_elements(t, {{1, 5, 7, 0.5f, 4},
                      {2, 9, 7, 0.5f, 4},
                      {3, 5, 13, 0.5f, 4},
                      {4, 9, 13, 0.5f, 4},
                      {5, 3, 10, 0.5f, 6},
                      {6, 3, 16, 0.5f, 6},
                      {7, 7, 10, 0.5f, 6},
                      {8, 7, 16, 0.5f, 6},
                      {9, 5, 0, 0.8f, 10},
                      {10, 15, 0, 0.8f, 10},
                      {11, 5, 20, 0.8f, 10},
                      {12, 15, 20, 0.8f, 10},
                      {13, 0, 10, 0.8f, 20},
                      {14, 0, 30, 0.8f, 20},
                      {15, 10, 10, 0.8f, 20},
                      {16, 10, 30, 0.8f, 20}});
  EXPECT_EQ(t.D[0], 0.01f);
  EXPECT_EQ(t.D[15], 0.02f);
  expect_filled(t);
}

TEST(EarthGeometry, CornerRodsFollowTheRectangles) {
  // N = 10, Nr = 5: 80 rectangle elements, then a rod of 5 at each outer corner in turn.
  EarthRectangles r;
  r.K = 2;
  r.N = 10.0f;
  r.H[0] = 0.5f, r.Lx[0] = 9.0f, r.Ly[0] = 9.0f, r.d[0] = 0.01f;
  r.H[1] = 0.75f, r.Lx[1] = 18.0f, r.Ly[1] = 27.0f, r.d[1] = 0.01f;
  EarthElementTable t;
  earth_table_init(t, 120);
  t.count = 100;
  ASSERT_TRUE(earth_cut_rectangle(t, r, 1, 10));
  ASSERT_TRUE(earth_cut_rectangle(t, r, 2, 10));
  // The 80 is the number of elements already placed, so the rods start at 81. A 2.5 m rod in five
  // parts has 0.5 m elements; the first centre is 0.75 + 0.25 = 1.0 and the fifth is 3.0.
  ASSERT_TRUE(earth_cut_corner_rods(t, r, 80, 2.5f, 0.02f, 5.0f));
  const float lr = 0.5f;
  // The rods go round the rectangle: (0, 0), (18, 0), (18, 27), (0, 27). Elements 41 and 50 are
  // the ends of the outer rectangle's first side, whose elements are 18 / 9 = 2 long.
  expect_elements(t, {{81, 0, 0, 1.0f, lr},
                      {85, 0, 0, 3.0f, lr},
                      {86, 18, 0, 1.0f, lr},
                      {90, 18, 0, 3.0f, lr},
                      {91, 18, 27, 1.0f, lr},
                      {96, 0, 27, 1.0f, lr},
                      {100, 0, 27, 3.0f, lr},
                      {41, 1, 0, 0.75f, 2},
                      {50, 19, 0, 0.75f, 2}});
  EXPECT_EQ(t.D[80], 0.02f);
  expect_filled(t);
}

TEST(EarthGeometry, SingleSquareLoopMesh) {
  EarthMesh m{0.8f, 10.0f, 2.0f, 1.0f, 10.0f, 2.0f, 1.0f, 0.01f};
  EarthMeshCounts c = earth_mesh_counts(m, false, 0.0f);
  EXPECT_EQ(c.Nx, 2);
  EXPECT_EQ(c.Ny, 2);
  EXPECT_EQ(c.Ne, 4);
  EarthElementTable t;
  earth_table_init(t, 4);
  t.count = 4;
  ASSERT_TRUE(earth_cut_mesh_strips(t, m, c));
  // Conductors along X are numbered before those along Y.
  expect_elements(
      t, {{1, 5, 0, 0.8f, 10}, {2, 5, 10, 0.8f, 10}, {3, 0, 5, 0.8f, 10}, {4, 10, 5, 0.8f, 10}});
}

TEST(EarthGeometry, SquareLoopWithRods) {
  EarthMesh m{0.8f, 10.0f, 2.0f, 1.0f, 10.0f, 2.0f, 1.0f, 0.01f};
  EarthMeshCounts c = earth_mesh_counts(m, true, 1.0f);
  EXPECT_EQ(c.P, 4);
  EXPECT_EQ(c.Nrod, 4);
  EXPECT_EQ(c.Ne, 8);
  EarthElementTable t;
  earth_table_init(t, 8);
  t.count = 8;
  ASSERT_TRUE(earth_cut_mesh_strips(t, m, c));
  ASSERT_TRUE(earth_cut_perimeter_rods(t, m, c, 2.0f, 0.02f, 1.0f));
  // Rods follow the four strips, with centres at 0.8 + 2 / 2 = 1.8. They take the side Y = 0 first
  // and then Y = 10, unlike the corner rods of the rectangles, which go round.
  expect_elements(
      t, {{5, 0, 0, 1.8f, 2}, {6, 10, 0, 1.8f, 2}, {7, 0, 10, 1.8f, 2}, {8, 10, 10, 1.8f, 2}});
  expect_filled(t);
}

TEST(EarthGeometry, ThreeElementsPerOpening) {
  EarthMesh m{0.5f, 30.0f, 2.0f, 3.0f, 12.0f, 2.0f, 1.0f, 0.01f};
  // Each 30 m conductor along X has one opening cut into three 10 m elements. Two of these give 6
  // elements, and the two uncut conductors along Y bring the total to 8.
  EarthMeshCounts c = earth_mesh_counts(m, false, 0.0f);
  EXPECT_EQ(c.nx1, 3);
  EXPECT_EQ(c.Ne, 8);
  EarthElementTable t;
  earth_table_init(t, 8);
  t.count = 8;
  ASSERT_TRUE(earth_cut_mesh_strips(t, m, c));
  expect_elements(t, {{1, 5, 0, 0.5f, 10},
                      {2, 15, 0, 0.5f, 10},
                      {3, 25, 0, 0.5f, 10},
                      {4, 5, 12, 0.5f, 10},
                      {7, 0, 6, 0.5f, 12},
                      {8, 30, 6, 0.5f, 12}});
}

TEST(EarthGeometry, PerimeterRodsCoverEveryNodeOnce) {
  // Brx = 4, Bry = 3: 3 + 3 nodes on the sides Y = 0 and Y = B, 2 + 2 inner nodes on X = 0
  // and X = A; with Brx = 2 there are no inner nodes.
  for (float brx : {4.0f, 2.0f}) {
    EarthMesh m{0.6f, 20.0f, brx, 2.0f, 30.0f, 3.0f, 1.0f, 0.01f};
    EarthMeshCounts c = earth_mesh_counts(m, true, 2.0f);
    // Corners belong to two sides but count once: (4 + 3 - 2) * 2 = 10 nodes, or 6 when brx is 2.
    EXPECT_EQ(c.P, static_cast<long long>((brx + 3 - 2) * 2));
    EarthElementTable t;
    earth_table_init(t, static_cast<int>(c.Ne) + 5);
    t.count = static_cast<int>(c.Ne);
    ASSERT_TRUE(earth_cut_mesh_strips(t, m, c));
    ASSERT_TRUE(earth_cut_perimeter_rods(t, m, c, 3.0f, 0.02f, 2.0f));
    expect_filled(t);
    int on_sides_y = 0, on_sides_x = 0;
    for (long long e = c.Nmesh + 1; e <= c.Ne; ++e) {
      size_t k = static_cast<size_t>(e - 1);
      // Rod elements are numbered level by level: the upper element of all P rods comes before the
      // second element of the first rod.
      bool level1 = e <= c.Nmesh + c.P;
      // A 3 m rod in two parts has 1.5 m elements. The brackets fix the order of the additions,
      // which matters because the float sums are compared exactly.
      EXPECT_EQ(t.Z[k], level1 ? 0.6f + 0.75f : (0.6f + 0.75f) + 1.5f) << e;
      // A corner satisfies both conditions, so testing Y first counts it once, with the sides Y =
      // 0 and Y = 30.
      if (t.Y[k] == 0.0f || t.Y[k] == 30.0f)
        ++on_sides_y;
      else if (t.X[k] == 0.0f || t.X[k] == 20.0f)
        ++on_sides_x;
    }
    // Two levels on two sides with three nodes each give 12. For brx = 4 the inner nodes add 2 * 2
    // * 2 = 8, which makes the 20 elements of ten two-part rods.
    EXPECT_EQ(on_sides_y, 2 * 2 * 3);
    EXPECT_EQ(on_sides_x, brx == 2.0f ? 0 : 2 * 2 * 2);
  }
}

}  // namespace
