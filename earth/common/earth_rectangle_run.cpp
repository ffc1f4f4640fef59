// Limits, element generation and method for the nested-rectangle solvers.
#include "earth/common/earth_rectangle_run.h"

// Checks the entered counts and limits before any element is stored, then cuts the rectangles and,
// where present, the corner rods into one table and hands it to earth_solve, whose exit status it
// returns. The caller works out Ne, which becomes the table's element count, so it must equal the
// number of elements the cutting stores.
int earth_run_rectangles(EarthRun& run, EarthRectangleInput& input, int Nmax, long long Ne,
                         int Nside, long long Nrect) {
  if (!earth_check_count(run, "N (elements per side)", input.rects.N, 2)) return EARTH_EXIT_FAILED;
  if (input.rods && !earth_check_count(run, "Nr (elements per rod)", input.Nr, 1))
    return EARTH_EXIT_FAILED;
  if (!earth_check_limits(run, input.params, Ne, Nmax)) return EARTH_EXIT_FAILED;
  EarthElementTable table;
  earth_table_init(table, Nmax);
  table.count = static_cast<int>(Ne);
  // The &= still makes each later call after a failure, so one test covers them all.
  bool ok = true;
  for (int i = 1; i <= input.rects.K; ++i) ok &= earth_cut_rectangle(table, input.rects, i, Nside);
  if (input.rods)
    ok &= earth_cut_corner_rods(table, input.rects, static_cast<int>(Nrect), input.Ls, input.ds,
                                input.Nr);
  if (!ok) return earth_fail(run, "an element number fell outside the element table.");
  input.params.variant = EarthVariant::Plain;
  return earth_solve(run, table, input.params);
}
