// The part of a rectangle solver's run that follows its report header: the limits, cutting
// the rectangles and the corner rods, and the method.
#pragma once

#include "earth/common/earth_geometry.h"
#include "earth/common/earth_run.h"

struct EarthRectangleInput {
  EarthRectangles rects;
  bool rods = false;
  float Ls = 0.0f, ds = 0.0f, Nr = 0.0f;  // rods only
  EarthParameters params;
};

// Returns the exit status; the files are closed in every case.
int earth_run_rectangles(EarthRun& run, EarthRectangleInput& input, int Nmax, long long Ne,
                         int Nside, long long Nrect);
