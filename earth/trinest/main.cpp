// trinest: earthing of three rectangles of buried conductor, one inside the other.
#include "earth/common/earth_format.h"
#include "earth/common/earth_rectangle_run.h"

namespace {

// Reads the input values in their order.
bool earth_read_input(EarthRun& run, EarthRectangleInput& in) {
  EarthRectangles& r = in.rects;
  EarthParameters& p = in.params;
  // Three rectangles are read but only two values of d, so r.d[2] is still to be filled when this
  // returns.
  return earth_read_values(run, {{"rho", &p.rho},
                                 {"H(1)", &r.H[0]},
                                 {"Lx(1)", &r.Lx[0]},
                                 {"Ly(1)", &r.Ly[0]},
                                 {"H(2)", &r.H[1]},
                                 {"Lx(2)", &r.Lx[1]},
                                 {"Ly(2)", &r.Ly[1]},
                                 {"H(3)", &r.H[2]},
                                 {"Lx(3)", &r.Lx[2]},
                                 {"Ly(3)", &r.Ly[2]},
                                 {"N", &r.N},
                                 {"d(1)", &r.d[0]},
                                 {"d(2)", &r.d[1]}}) &&
         earth_read_profile_and_current(run, p);
}

}  // namespace

int main() {
  constexpr int kNmax = 2000;
  EarthRun run;
  run.program = "trinest";
  run.format = EARTH_F5_10;
  if (!earth_open_files(run, "TRIRECT.TXT", "P-TRIRECT", "ru-TRIRECT")) return EARTH_EXIT_FAILED;
  EarthRectangleInput in;
  EarthRectangles& r = in.rects;
  // K has to match the three sets of H, Lx and Ly that the input fills.
  r.K = 3;
  if (!earth_read_input(run, in)) return EARTH_EXIT_FAILED;
  // This must follow the reading, as r.d[1] has no input value before it.
  r.d[2] = r.d[1];  // the outer rectangle has the middle one's conductor

  const int Nside = static_cast<int>(earth_trunc(r.N));
  // Three rectangles of four sides give the 12: N = 10 makes 120 elements. N is multiplied before
  // the truncation, so N = 2.5 makes 30, while Nside shows 2.
  const long long Ne = earth_trunc(r.N * 12.0f);
  earth_write_header(run, "TRI PRAVOUGAONIKA JEDAN UNUTAR DRUGOG", kNmax, Ne,
                     {"     UKUPAN BROJ ELEMENATA JEDNE STRANICE=" + earth_format_int(Nside, 5)});
  earth_console_ints({Ne, Nside});
  // Ne is passed twice, as the total and as the rectangles' share, because there are no rods to
  // make them differ.
  return earth_run_rectangles(run, in, kNmax, Ne, Nside, Ne);
}
