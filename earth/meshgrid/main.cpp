// meshgrid: earthing of a general rectangular mesh of buried conductors crossing at one depth.
#include "earth/common/earth_format.h"
#include "earth/common/earth_geometry.h"
#include "earth/common/earth_run.h"

namespace {

// Reads the input values in their order.
bool earth_read_input(EarthRun& run, EarthMesh& m, EarthParameters& p) {
  // The mesh values go into m and only rho into p, so main has to copy the depth over before it
  // solves. A failure in this list skips the profile and current.
  return earth_read_values(run, {{"rho", &p.rho},
                                 {"h", &m.h},
                                 {"A", &m.A},
                                 {"Brx", &m.Brx},
                                 {"m_a", &m.m_a},
                                 {"B", &m.B},
                                 {"Bry", &m.Bry},
                                 {"m_b", &m.m_b},
                                 {"d", &m.d}}) &&
         earth_read_profile_and_current(run, p);
}

}  // namespace

int main() {
  constexpr int kNmax = 6000;
  EarthRun run;
  run.program = "meshgrid";
  run.format = EARTH_F10_5;
  if (!earth_open_files(run, "MREZA.TXT", "P-MREZA", "ru-MREZA")) return EARTH_EXIT_FAILED;
  EarthMesh m;
  EarthParameters p;
  if (!earth_read_input(run, m, p)) return EARTH_EXIT_FAILED;

  // The false and the zero leave rods out of the count; meshrods passes true and its Nr to the
  // same function.
  const EarthMeshCounts counts = earth_mesh_counts(m, false, 0.0f);
  earth_console_ints({counts.Ne, counts.Nx, counts.Ny});
  // The header comes before the checks, so a run that they refuse has already been given its title
  // and element counts.
  earth_write_header(run,
                     "OPSTI MREZASTI UZEMLJIVAC SA Brx=" + earth_format_fixed(m.Brx, 4, 0) +
                         " Bry=" + earth_format_fixed(m.Bry, 4, 0),
                     kNmax, counts.Ne,
                     {"     BROJ ELEMENATA na trakama po X-osi=" + earth_format_int(counts.Nx, 5),
                      "     BROJ ELEMENATA na trakama po Y-osi=" + earth_format_int(counts.Ny, 5)});

  // The || stops at the first check that fails. Two conductors each way are the fewest that
  // enclose an opening. These checks must stay ahead of the table, which is set up for kNmax
  // elements and takes Ne narrowed to int.
  if (!earth_check_count(run, "Brx (conductors along X)", m.Brx, 2) ||
      !earth_check_count(run, "Bry (conductors along Y)", m.Bry, 2) ||
      !earth_check_count(run, "m_a (elements per opening along X)", m.m_a, 1) ||
      !earth_check_count(run, "m_b (elements per opening along Y)", m.m_b, 1) ||
      !earth_check_limits(run, p, counts.Ne, kNmax))
    return EARTH_EXIT_FAILED;
  earth_console_ints({earth_trunc(m.Brx), counts.nx1});

  EarthElementTable table;
  earth_table_init(table, kNmax);
  table.count = static_cast<int>(counts.Ne);
  // A false result ends the run here, so a table that was not cut in full does not reach the
  // solver.
  if (!earth_cut_mesh_strips(table, m, counts))
    return earth_fail(run, "an element number fell outside the element table.");
  // This variant is given the common depth and the count of elements along X in p; meshrods, with
  // another variant, sets neither.
  p.variant = EarthVariant::OneDepth;
  p.h = m.h;
  p.Nx = static_cast<int>(counts.Nx);
  return earth_solve(run, table, p, earth_mesh_lx(m), earth_mesh_ly(m));
}
