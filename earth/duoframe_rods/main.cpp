// duoframe+rods: earthing of two nested rectangles of buried conductor, the smaller inside the
// larger, with vertical rods hanging from the larger one's corners.
#include "earth/common/earth_format.h"
#include "earth/common/earth_rectangle_run.h"

namespace {

// Reads the input values in their order.
bool earth_read_input(EarthRun& run, EarthRectangleInput& in) {
  EarthRectangles& r = in.rects;
  EarthParameters& p = in.params;
  // The labels count the rectangles from 1 and the arrays from 0, so H(2) fills r.H[1]. The &&
  // reads the profile and current only after this whole list has been read.
  return earth_read_values(run, {{"rho", &p.rho},
                                 {"H(1)", &r.H[0]},
                                 {"Lx(1)", &r.Lx[0]},
                                 {"Ly(1)", &r.Ly[0]},
                                 {"H(2)", &r.H[1]},
                                 {"Lx(2)", &r.Lx[1]},
                                 {"Ly(2)", &r.Ly[1]},
                                 {"N", &r.N},
                                 {"d(1)", &r.d[0]},
                                 {"d(2)", &r.d[1]},
                                 {"Ls", &in.Ls},
                                 {"ds", &in.ds},
                                 {"Nr", &in.Nr}}) &&
         earth_read_profile_and_current(run, p);
}

}  // namespace

int main() {
  constexpr int kNmax = 1500;
  EarthRun run;
  run.program = "duoframe+rods";
  run.format = EARTH_F5_10;
  if (!earth_open_files(run, "DUOFRAME+ROD.TXT", "P-DUOFRAME+ROD", "ru-DUOFRAME+ROD"))
    return EARTH_EXIT_FAILED;
  EarthRectangleInput in;
  // r refers into in, so K and the values read through r reach earth_run_rectangles with in.
  EarthRectangles& r = in.rects;
  r.K = 2;
  in.rods = true;
  if (!earth_read_input(run, in)) return EARTH_EXIT_FAILED;

  const int Nside = static_cast<int>(earth_trunc(r.N));
  // Two rectangles of four sides give the 8. The product is truncated, not N: N = 2.5 gives 20
  // elements here, though Nside is 2.
  const long long Nrect = earth_trunc(r.N * 8.0f);
  // Four corner rods add Nr elements each: N = 10 and Nr = 5 give 80 + 20 = 100. A fractional Nr
  // also counts before the truncation, so 2.5 adds 10.
  const long long Ne = earth_trunc(static_cast<float>(Nrect) + in.Nr * 4.0f);
  earth_write_header(run,
                     "2 PRAVOUGAONIKA, MANJI UNUTAR VECEG, SA SONDAMA U TEMENIMA VECEG "
                     "PRAVOUGAONIKA",
                     kNmax, Ne,
                     {"     BROJ ELEMENATA: JEDNE STRANICE=" + earth_format_int(Nside, 5) +
                      "   JEDNE SONDE" + earth_format_fixed(in.Nr, 5, 1)});
  // Nrect goes along with Ne because the two differ by the rods' share, 20 in the example above.
  return earth_run_rectangles(run, in, kNmax, Ne, Nside, Nrect);
}
