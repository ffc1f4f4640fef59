// meshrods: earthing of a rectangular mesh of buried conductors with a vertical rod at every
// node of its perimeter.
#include "earth/common/earth_format.h"
#include "earth/common/earth_geometry.h"
#include "earth/common/earth_run.h"

namespace {

// The record of the elements per mesh opening, echoed after the rods and after the matrix.
void echo_openings(void* context) {
  // The cast is unchecked, so whoever passes this function on must pass the address of an
  // EarthMesh with it, and that mesh must outlive the calls.
  const EarthMesh* m = static_cast<const EarthMesh*>(context);
  earth_console({m->m_a, m->m_b});
}

// Reads the input values in their order.
bool earth_read_input(EarthRun& run, EarthMesh& m, EarthParameters& p, float& Ls, float& ds,
                      float& Nr) {
  // The three lists are read strictly in turn, each only if the one before succeeded. The rod
  // values come last here, after the profile and current, whereas duoframe+rods reads them before;
  // swapping the calls would change the order the input must have.
  return earth_read_values(run, {{"rho", &p.rho},
                                 {"h", &m.h},
                                 {"A", &m.A},
                                 {"Brx", &m.Brx},
                                 {"m_a", &m.m_a},
                                 {"B", &m.B},
                                 {"Bry", &m.Bry},
                                 {"m_b", &m.m_b},
                                 {"d", &m.d}}) &&
         earth_read_profile_and_current(run, p) &&
         earth_read_values(run, {{"Ls", &Ls}, {"ds", &ds}, {"Nr", &Nr}});
}

}  // namespace

int main() {
  constexpr int kNmax = 5700;
  EarthRun run;
  run.program = "meshrods";
  run.format = EARTH_F5_10;
  if (!earth_open_files(run, "SONDE.TXT", "P-SONDE", "RU-SONDE")) return EARTH_EXIT_FAILED;
  EarthMesh m;
  EarthParameters p;
  float Ls = 0.0f, ds = 0.0f, Nr = 0.0f;
  if (!earth_read_input(run, m, p, Ls, ds, Nr)) return EARTH_EXIT_FAILED;

  // Nr must have been read by now, since the rods' elements are part of Ne, which the header, the
  // limit check and the table all use.
  const EarthMeshCounts counts = earth_mesh_counts(m, true, Nr);
  earth_write_header(run, "MREZA SA SONDAMA U OBODNIM CVOROVIMA MREZE", kNmax, counts.Ne,
                     {"     UKUPAN BROJ ELEMENATA MREZE=" + earth_format_int(counts.Nmesh, 5),
                      "     UKUPAN BROJ ELEMENATA SONDI=" + earth_format_int(counts.Nrod, 5)});

  // As in meshgrid, the first failure ends the run before the table is set up, with one more check
  // for at least one element per rod.
  if (!earth_check_count(run, "Brx (conductors along X)", m.Brx, 2) ||
      !earth_check_count(run, "Bry (conductors along Y)", m.Bry, 2) ||
      !earth_check_count(run, "m_a (elements per opening along X)", m.m_a, 1) ||
      !earth_check_count(run, "m_b (elements per opening along Y)", m.m_b, 1) ||
      !earth_check_count(run, "Nr (elements per rod)", Nr, 1) ||
      !earth_check_limits(run, p, counts.Ne, kNmax))
    return EARTH_EXIT_FAILED;

  EarthElementTable table;
  earth_table_init(table, kNmax);
  table.count = static_cast<int>(counts.Ne);
  // The strips are cut before the rods, and the rods are skipped if the strips fail. Both write to
  // one table, whose count already covers the two together.
  if (!earth_cut_mesh_strips(table, m, counts) ||
      !earth_cut_perimeter_rods(table, m, counts, Ls, ds, Nr))
    return earth_fail(run, "an element number fell outside the element table.");
  // This direct call gives the echo after the rods; the one after the matrix comes from handing
  // the same function to earth_solve. m is a local of main, so it is still alive then.
  echo_openings(&m);
  p.variant = EarthVariant::RhoInMatrix;
  return earth_solve(run, table, p, 0.0f, 0.0f, echo_openings, &m);
}
