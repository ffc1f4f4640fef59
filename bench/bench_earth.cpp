// Benchmark of the two mesh solvers near their largest element counts with a 1000-point
// profile: the whole program run beside the Cholesky factorisation and inversion alone on the
// same matrix, and the time of each step of the method in process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earth/common/earth_geometry.h"
#include "earth/common/earth_method.h"

extern "C" {
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
void spotri_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Case {
  const char* program;
  const char* input;
  int Nmax;
  EarthMesh mesh;
  float Ls, ds, Nr;  // rods when Nr > 0
};

std::string input_lines(const Case& c) {
  const EarthMesh& m = c.mesh;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "100.\n%g\n%g.\n%g.\n%g.\n%g.\n%g.\n%g.\n%g\n-50.\n100.\n250.\n100.\n0.\n100.\n"
                "200.\n100.\n1000.\n10.\n",
                static_cast<double>(m.h), static_cast<double>(m.A), static_cast<double>(m.Brx),
                static_cast<double>(m.m_a), static_cast<double>(m.B), static_cast<double>(m.Bry),
                static_cast<double>(m.m_b), static_cast<double>(m.d));
  std::string text = buf;
  if (c.Nr > 0) {
    std::snprintf(buf, sizeof buf, "%g.\n%g\n%g.\n", static_cast<double>(c.Ls),
                  static_cast<double>(c.ds), static_cast<double>(c.Nr));
    text += buf;
  }
  return text;
}

double run_program(const Case& c, const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / c.input) << input_lines(c);
  std::string cmd = "cd '" + dir.string() + "' && '" + EARTH_BIN_DIR + "/" + c.program +
                    "' >stdout.txt 2>stderr.txt";
  auto t0 = Clock::now();
  int status = std::system(cmd.c_str());
  double t = seconds_since(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", c.program);
    std::exit(1);
  }
  return t;
}

void bench(const Case& c, const fs::path& root) {
  const bool rods = c.Nr > 0;
  EarthMeshCounts counts = earth_mesh_counts(c.mesh, rods, c.Nr);
  const int n = static_cast<int>(counts.Ne);

  double whole = 1e30;
  EarthElementTable table;
  earth_table_init(table, c.Nmax);
  table.count = n;
  earth_cut_mesh_strips(table, c.mesh, counts);
  if (rods) earth_cut_perimeter_rods(table, c.mesh, counts, c.Ls, c.ds, c.Nr);
  EarthParameters p;
  p.rho = 100, p.I = 10, p.x1 = -50, p.y1 = 100, p.x2 = 250, p.y2 = 100;
  p.xs = 0, p.ys = 100, p.xe = 200, p.ye = 100, p.NP = 1000, p.NPi = 1000;
  p.variant = rods ? EarthVariant::RhoInMatrix : EarthVariant::OneDepth;
  p.h = c.mesh.h;
  p.Nx = static_cast<int>(counts.Nx);

  // Whole runs and in-process steps alternate, so both see the same load of the machine; the
  // best of five of each is reported.
  double t_inv = 1e30, t_asm = 1e30, t_lib = 1e30, t_res = 1e30, t_prof = 1e30;
  for (int k = 0; k < 5; ++k) {
    whole = std::min(whole, run_program(c, root / c.program));
    EarthCoefficientMatrix g;
    earth_matrix_init(g, c.Nmax);
    auto t0 = Clock::now();
    earth_assemble_matrix(table, p, g, earth_mesh_lx(c.mesh), earth_mesh_ly(c.mesh));
    t_asm = std::min(t_asm, seconds_since(t0));
    // The factorisation and inversion alone, on a copy of the same matrix.
    EarthCoefficientMatrix copy;
    earth_matrix_init(copy, c.Nmax);
    std::copy(g.data.get(), g.data.get() + static_cast<size_t>(c.Nmax) * n, copy.data.get());
    int info = 0;
    const int lda = c.Nmax;
    t0 = Clock::now();
    spotrf_("U", &n, copy.data.get(), &lda, &info, 1);
    spotri_("U", &n, copy.data.get(), &lda, &info, 1);
    t_inv = std::min(t_inv, seconds_since(t0));
    // The method's own inversion step (checks, condition estimate, mirror).
    t0 = Clock::now();
    earth_invert_matrix(g, n, "bench");
    t_lib = std::min(t_lib, seconds_since(t0));
    t0 = Clock::now();
    std::vector<float> sums;
    earth_inverse_sums(g, n, sums);
    EarthResult r = earth_resistance(sums, p);
    t_res = std::min(t_res, seconds_since(t0));
    EarthProfile prof;
    t0 = Clock::now();
    earth_surface_profile(table, p, sums, r.U, prof, nullptr);
    t_prof = std::min(t_prof, seconds_since(t0));
  }
  std::printf("%-9s Ne=%d NP=1000: whole run %.3f s, spotrf+spotri alone %.3f s, ratio %.2f\n",
              c.program, n, whole, t_inv, whole / t_inv);
  std::printf(
      "          in process: assembly %.3f s, inversion step %.3f s, sums and resistance %.3f s, "
      "profile %.3f s\n",
      t_asm, t_lib, t_res, t_prof);
}

}  // namespace

int main() {
  const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
  std::printf("LAPACK threads (OPENBLAS_NUM_THREADS): %s\n", threads ? threads : "library default");
  fs::path root = fs::temp_directory_path() / ("bench_earth_" + std::to_string(getpid()));
  const Case cases[] = {
      {"meshgrid", "MREZA.TXT", 6000, {0.8f, 200, 21, 7, 200, 21, 7, 0.01f}, 0, 0, 0},
      {"meshrods", "SONDE.TXT", 5700, {0.8f, 200, 21, 6, 200, 21, 6, 0.01f}, 3, 0.02f, 8},
  };
  for (const Case& c : cases) bench(c, root);
  fs::remove_all(root);
  return 0;
}
