// Benchmark of the two mesh solvers near their largest element counts with a 1000-point
// profile: the whole program run beside LAPACK's factorisation with the inversion, and with the
// solve, alone on the same matrix; the whole run again with as many busy processes as CPUs
// beside it; and the time of each step of the method in process.
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earth/common/earth_cholesky.h"
#include "earth/common/earth_geometry.h"
#include "earth/common/earth_method.h"
#include "earth/common/earth_threads.h"

extern "C" {
// LAPACK's Fortran entry points: each argument goes by address, matrices are stored column by
// column with lda floats from one column to the next, and the trailing size_t is the hidden length
// of the one-character uplo.
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
void spotri_(const char* uplo, const int* n, float* a, const int* lda, int* info, size_t);
void spotrs_(const char* uplo, const int* n, const int* nrhs, const float* a, const int* lda,
             float* b, const int* ldb, int* info, size_t);
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The first three fields of /proc/loadavg: the averages over 1, 5 and 15 minutes. When the file
// cannot be read the strings stay empty and only the two spaces come back.
std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  f >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Sets OpenBLAS's own thread count when the library is OpenBLAS.
void library_threads(int n) {
  using SetThreads = void (*)(int);
  // The symbol is looked up at run time, so the benchmark links against any LAPACK; with a library
  // that lacks it dlsym gives null and the thread count stays as it was.
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
    set(n);
}

// Busy processes, one per CPU, for as long as the object lives.
class BusyMachine {
 public:
  // Each child stays in the endless loop below and never returns from the constructor, so only the
  // parent goes on to fork the next one. A fork that fails is skipped, which leaves fewer busy
  // processes than count.
  explicit BusyMachine(int count) {
    for (int k = 0; k < count; ++k) {
      pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
        // A second limit on the child's life: the default action of SIGALRM ends it after 600 s.
        alarm(600);
        // volatile keeps the compiler from removing the loop, and the unsigned counter may wrap
        // around without undefined behaviour.
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  // All children are killed before the first wait, so the load ends at once; waitpid then reaps
  // them so that no zombies stay behind.
  ~BusyMachine() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// One benchmark run: the program to start from EARTH_BIN_DIR, the name under which its input file
// is written, the capacity given to the element table and the matrix, and the mesh.
struct Case {
  const char* program;
  const char* input;
  int Nmax;
  EarthMesh mesh;
  float Ls, ds, Nr;  // rods when Nr > 0
};

// Builds the program's input, one number per line. "%g." puts a decimal point after a whole number
// (200 becomes "200."), so those fields must hold whole values; plain "%g" serves the fractional
// ones such as 0.8. The fixed numbers are also set in bench()'s EarthParameters: change both
// together, or the whole run and the in-process steps compute different problems.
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

// The time covers everything a user would wait for: the shell, program start, reading the input,
// computing and writing the output.
double run_program(const Case& c, const fs::path& dir) {
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program starts.
  std::ofstream(dir / c.input) << input_lines(c);
  std::string cmd = "cd '" + dir.string() + "' && '" + EARTH_BIN_DIR + "/" + c.program +
                    "' >stdout.txt 2>stderr.txt";
  auto t0 = Clock::now();
  int status = std::system(cmd.c_str());
  double t = seconds_since(t0);
  // A run that failed may have ended early and would win as the best time, so it stops the
  // benchmark. std::exit skips the destructor of a live BusyMachine; the children then die through
  // their parent-death signal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", c.program);
    std::exit(1);
  }
  return t;
}

// LAPACK alone on a copy of the assembled matrix: spotrf, then spotri or a one-column spotrs.
double library_alone(const EarthCoefficientMatrix& g, int n, bool inverse) {
  EarthCoefficientMatrix copy;
  earth_matrix_init(copy, g.capacity);
  // Copies n whole columns of capacity floats each, so the copy keeps the leading dimension of the
  // original. LAPACK overwrites its input, and the copying is done before the clock starts.
  std::copy(g.data.get(), g.data.get() + static_cast<size_t>(g.capacity) * n, copy.data.get());
  std::vector<float> x(static_cast<size_t>(n), 1.0f);
  int info = 0;
  const int lda = g.capacity, one = 1;
  auto t0 = Clock::now();
  spotrf_("U", &n, copy.data.get(), &lda, &info, 1);
  if (inverse)
    spotri_("U", &n, copy.data.get(), &lda, &info, 1);
  else
    spotrs_("U", &n, &one, copy.data.get(), &lda, x.data(), &n, &info, 1);
  return seconds_since(t0);
}

// Measures one case: the elements are cut once, then whole runs alternate with in-process steps,
// then whole runs are repeated under load, and last the ratios are printed.
void bench(const Case& c, const fs::path& root, int threads, int cpus) {
  const bool rods = c.Nr > 0;
  EarthMeshCounts counts = earth_mesh_counts(c.mesh, rods, c.Nr);
  const int n = static_cast<int>(counts.Ne);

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
  p.threads = threads;

  // Whole runs and in-process steps alternate, so both see the same load of the machine; the
  // best of five of each is reported.
  double whole = 1e30, t_tri = 1e30, t_trs = 1e30;
  double t_asm = 1e30, t_fac = 1e30, t_prof = 1e30;
  const std::string quiet_load = load_average();
  for (int k = 0; k < 5; ++k) {
    whole = std::min(whole, run_program(c, root / c.program));
    EarthCoefficientMatrix g;
    // The matrix is set up anew in each round and before the clock starts, so its allocation is
    // not counted as assembly.
    earth_matrix_init(g, c.Nmax);
    auto t0 = Clock::now();
    earth_assemble_matrix(table, p, g, earth_mesh_lx(c.mesh), earth_mesh_ly(c.mesh));
    t_asm = std::min(t_asm, seconds_since(t0));
    library_threads(threads);
    // library_alone takes g as const and works on a copy, so earth_invert_matrix below still gets
    // the matrix as assembled.
    t_tri = std::min(t_tri, library_alone(g, n, true));
    t_trs = std::min(t_trs, library_alone(g, n, false));
    // The method's own step: checks, norm, factorisation, condition estimate and solve.
    std::vector<float> sums;
    t0 = Clock::now();
    earth_invert_matrix(g, n, "bench", sums, threads);
    t_fac = std::min(t_fac, seconds_since(t0));
    EarthResult r = earth_resistance(sums, p);
    EarthProfile prof;
    t0 = Clock::now();
    earth_surface_profile(table, p, sums, r.U, prof, nullptr);
    t_prof = std::min(t_prof, seconds_since(t0));
  }
  double loaded = 1e30;
  std::string busy_load;
  {
    // The inner block bounds the load: the busy processes end at its closing brace, before the
    // printing. load_average() is read inside it, while they still run.
    BusyMachine busy(cpus);
    // Gives the new processes a second to get going before the first loaded run.
    sleep(1);
    for (int k = 0; k < 3; ++k) loaded = std::min(loaded, run_program(c, root / c.program));
    busy_load = load_average();
  }
  std::printf("%s Ne=%d NP=1000 (load average %s)\n", c.program, n, quiet_load.c_str());
  std::printf("  whole run %.3f s; LAPACK alone: spotrf+spotri %.3f s, spotrf+spotrs %.3f s\n",
              whole, t_tri, t_trs);
  // Both ratios divide the best whole run by the best library time: 3 s against 5 s gives 0.60.
  std::printf("  whole / (spotrf+spotri) = %.2f (goal 0.60 or less)\n", whole / t_tri);
  std::printf("  whole / (spotrf+spotrs) = %.2f (goal 1.30 or less)\n", whole / t_trs);
  std::printf(
      "  with %d busy processes: whole run %.3f s, loaded / quiet = %.2f (goal 3.00 or "
      "less; load average then %s)\n",
      cpus, loaded, loaded / whole, busy_load.c_str());
  std::printf("  in process: assembly %.3f s, factorisation and solve %.3f s, profile %.3f s\n",
              t_asm, t_fac, t_prof);
}

}  // namespace

int main() {
  const char* env = std::getenv("OPENBLAS_NUM_THREADS");
  const int threads = earth_thread_count();
  const int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("threads %d (OPENBLAS_NUM_THREADS %s), %d CPUs; LAPACK alone runs on %d threads\n",
              threads, env ? env : "not set", cpus, threads);
  // The process id in the name keeps two benchmarks running at once from overwriting each other's
  // input files.
  fs::path root = fs::temp_directory_path() / ("bench_earth_" + std::to_string(getpid()));
  const Case cases[] = {
      {"meshgrid", "MREZA.TXT", 6000, {0.8f, 200, 21, 7, 200, 21, 7, 0.01f}, 0, 0, 0},
      {"meshrods", "SONDE.TXT", 5700, {0.8f, 200, 21, 6, 200, 21, 6, 0.01f}, 3, 0.02f, 8},
  };
  for (const Case& c : cases) bench(c, root, threads, cpus);
  fs::remove_all(root);
  return 0;
}
