// The run frame shared by the six solvers.
#include "earth/common/earth_run.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "earth/common/earth_format.h"
#include "earth/common/earth_threads.h"

namespace {

// The name of a file in the working folder equal to `name` but for case, or "".
std::string find_case_blind(const char* name) {
  std::string found;
  // A folder that cannot be opened counts as no match, and the caller then reports the input as
  // missing.
  DIR* dir = opendir(".");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    // When several names differ only in case, the first one in directory order wins.
    if (strcasecmp(entry->d_name, name) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// End means that nothing was left to read, through the end of the file or a read error;
// earth_read_value tells the two apart with ferror.
enum class LineRead { Ok, End, TooLong };

// Reads one line without its line end, at most EARTH_MAX_LINE bytes of it.
LineRead read_line(std::FILE* f, std::string* line) {
  line->clear();
  int ch;
  bool any = false;
  while ((ch = std::fgetc(f)) != EOF) {
    // Separates an empty line, which is Ok with empty text, from the end of the file. A last line
    // without a line end also counts: "5" and then EOF gives Ok, and only the next call gives End.
    any = true;
    if (ch == '\n') break;
    // Tested after the line end, so a line of exactly 4096 bytes passes and the 4097th byte gives
    // TooLong. The rest of the line stays unread, so the caller must stop reading.
    if (line->size() == EARTH_MAX_LINE) return LineRead::TooLong;
    line->push_back(static_cast<char>(ch));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();  // CR LF line ends
  return any ? LineRead::Ok : LineRead::End;
}

// Creates the new file that will replace `name`: a fresh name in the same folder, created
// exclusively (never through a link), with the permissions a new file would get.
bool create_output(EarthOutput& out, const char* name) {
  out.name = name;
  out.temp = std::string(".") + name + ".XXXXXX";
  // mkstemp writes the chosen letters over the X's in out.temp itself, which then holds the real
  // name for the later rename or unlink.
  int fd = mkstemp(out.temp.data());
  if (fd < 0) {
    // An empty temp tells earth_close_files and discard_output that there is no new file to rename
    // or remove.
    out.temp.clear();
    return false;
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp gives the file
  // owner-only permissions; with a mask of 022 the fchmod turns them into 0644.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  out.file = fdopen(fd, "w");
  if (!out.file) {
    // close and unlink may change errno, and the caller's message needs the reason fdopen failed.
    int error = errno;
    close(fd);
    unlink(out.temp.c_str());
    out.temp.clear();
    errno = error;
    return false;
  }
  return true;
}

// Flushes and closes the file; false when a write or the close failed.
bool close_output(EarthOutput& out) {
  // With no open file, because it was never created or is already closed, only the recorded status
  // is left to give.
  if (!out.file) return out.error == 0;
  if (std::fflush(out.file) != 0 && out.error == 0) out.error = errno;
  // An earlier write may have failed without its errno being kept; EIO then stands for it, so that
  // the error is not zero.
  if (std::ferror(out.file) && out.error == 0) out.error = EIO;
  if (std::fclose(out.file) != 0 && out.error == 0) out.error = errno;
  out.file = nullptr;
  return out.error == 0;
}

// Removes the new file unless it has been renamed into place, which leaves temp empty.
void discard_output(EarthOutput& out) {
  if (!out.temp.empty()) unlink(out.temp.c_str());
  out.temp.clear();
}

}  // namespace

bool earth_open_files(EarthRun& run, const char* input, const char* profile, const char* report) {
  // A file-size limit must end in a failed write and its message, not in a signal.
  std::signal(SIGXFSZ, SIG_IGN);
  run.input_name = input;
  run.input = std::fopen(input, "r");
  if (!run.input) {
    std::string other = find_case_blind(input);
    if (!other.empty()) {
      // Later messages then name the file that was really opened.
      run.input_name = other;
      run.input = std::fopen(other.c_str(), "r");
    }
  }
  if (!run.input) {
    std::fprintf(stderr, "%s: cannot open the input file %s in the working folder.\n", run.program,
                 input);
    return false;
  }
  if (!create_output(run.profile_out, profile)) {
    earth_fail(run, "cannot create the profile file %s: %s.", profile, std::strerror(errno));
    return false;
  }
  run.profile = run.profile_out.file;
  // If this fails, the empty report_out.temp makes earth_close_files, called through earth_fail,
  // remove the profile file just created instead of renaming it.
  if (!create_output(run.report_out, report)) {
    earth_fail(run, "cannot create the report file %s: %s.", report, std::strerror(errno));
    return false;
  }
  run.report = run.report_out.file;
  return true;
}

bool earth_close_files(EarthRun& run) {
  // Both files or neither (short of a failed rename): a report without its profile, or the
  // reverse, would not belong together.
  bool written = !run.report_out.temp.empty() && !run.profile_out.temp.empty();
  // close_output stands to the left of && so that it runs whatever came before; the other way
  // round, a first failure would leave the second file open.
  written = close_output(run.report_out) && written;
  written = close_output(run.profile_out) && written;
  if (run.input) std::fclose(run.input);
  // A second call finds nothing to close and, as both temp names are empty by then, returns false.
  run.input = run.report = run.profile = nullptr;
  for (EarthOutput* out : {&run.report_out, &run.profile_out}) {
    if (out->error != 0)
      std::fprintf(stderr, "%s: cannot write the file %s completely: %s.\n", run.program,
                   out->name.c_str(), std::strerror(out->error));
  }
  if (written) {
    for (EarthOutput* out : {&run.report_out, &run.profile_out}) {
      if (std::rename(out->temp.c_str(), out->name.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot put the file %s in place: %s.\n", run.program,
                     out->name.c_str(), std::strerror(errno));
        written = false;
        break;
      }
      out->temp.clear();
    }
  }
  discard_output(run.report_out);
  discard_output(run.profile_out);
  return written;
}

int earth_fail(EarthRun& run, const char* format, ...) {
  // Console values echoed so far come out before the message when both streams go to the same
  // place.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: ", run.program);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // This also renames the outputs into place if both were written completely, so a run stopped by
  // bad input still leaves the report lines written up to then.
  earth_close_files(run);
  return EARTH_EXIT_FAILED;
}

bool earth_read_value(EarthRun& run, const char* name, float* value) {
  std::string text;
  LineRead got = read_line(run.input, &text);
  if (got == LineRead::End) {
    if (std::ferror(run.input))
      earth_fail(run, "%s cannot be read after line %d: %s.", run.input_name.c_str(), run.line,
                 std::strerror(errno));
    else
      earth_fail(run, "%s ends after line %d; the next value, %s, is missing.",
                 run.input_name.c_str(), run.line, name);
    return false;
  }
  ++run.line;
  if (got == LineRead::TooLong) {
    earth_fail(run, "%s line %d (%s) is longer than %zu bytes; a line holds one value.",
               run.input_name.c_str(), run.line, name, EARTH_MAX_LINE);
    return false;
  }
  EarthFieldResult field = earth_read_field(text, run.format);
  if (field.status != EarthFieldStatus::Ok) {
    earth_fail(run, "%s line %d (%s): \"%.*s\" is not a number in columns 1 to %d.",
               run.input_name.c_str(), run.line, name, run.format.width, text.c_str(),
               run.format.width);
    return false;
  }
  // Zero is the same with any number of implied decimals, so it draws no warning.
  if (field.no_point && field.value != 0.0f)
    std::fprintf(stderr,
                 "%s: warning: %s line %d (%s) has no decimal point and reads as %g (%d implied "
                 "decimals).\n",
                 run.program, run.input_name.c_str(), run.line, name,
                 static_cast<double>(field.value), run.format.decimals);
  if (field.text_past_field)
    std::fprintf(stderr,
                 "%s: warning: %s line %d (%s): text after column %d is ignored; the value "
                 "reads as %g.\n",
                 run.program, run.input_name.c_str(), run.line, name, run.format.width,
                 static_cast<double>(field.value));
  *value = field.value;
  return true;
}

bool earth_read_values(EarthRun& run,
                       std::initializer_list<std::pair<const char*, float*>> values) {
  // The order of the list is the order of the lines in the input file. Reading must stop at the
  // first failure, because earth_fail has then closed the input and set run.input to null.
  for (const auto& [name, value] : values)
    if (!earth_read_value(run, name, value)) return false;
  return true;
}

bool earth_read_profile_and_current(EarthRun& run, EarthParameters& p) {
  if (!earth_read_values(run, {{"x1", &p.x1},
                               {"y1", &p.y1},
                               {"x2", &p.x2},
                               {"y2", &p.y2},
                               {"xs", &p.xs},
                               {"ys", &p.ys},
                               {"xe", &p.xe},
                               {"ye", &p.ye},
                               {"NP", &p.NP}}))
    return false;
  // earth_trunc clamps to +-2^30, so the cast to int cannot overflow. A fractional NP such as 10.5
  // gives 10 here, but earth_check_limits later rejects it by testing NP itself.
  p.NPi = static_cast<int>(earth_trunc(p.NP));
  if (!earth_read_value(run, "I", &p.I)) return false;
  earth_console({p.I});
  return true;
}

void earth_report(EarthRun& run, const std::string& line) {
  if (std::fputs(line.c_str(), run.report) < 0 || std::fputc('\n', run.report) == EOF) {
    // Only the first error is kept, and EIO replaces an errno of 0. Output is buffered, so a
    // failure may show up only when close_output flushes.
    if (run.report_out.error == 0) run.report_out.error = errno ? errno : EIO;
  }
}

void earth_console(std::initializer_list<float> values) {
  const char* sep = "";
  for (float v : values) {
    std::printf("%s%s", sep, earth_format_free(v).c_str());
    sep = " ";
  }
  std::printf("\n");
}

void earth_console_ints(std::initializer_list<long long> values) {
  const char* sep = "";
  for (long long v : values) {
    std::printf("%s%lld", sep, v);
    sep = " ";
  }
  std::printf("\n");
}

void earth_write_header(EarthRun& run, const std::string& title, int Nmax, long long Ne,
                        std::initializer_list<std::string> count_lines) {
  earth_report(run, "     " + title);
  // The report texts are Serbian: this line gives the largest allowed number of elements, the next
  // one the total.
  earth_report(run, "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA=" + earth_format_int(Nmax, 5));
  earth_report(run, "     UKUPAN BROJ ELEMENATA=" + earth_format_int(Ne, 5));
  for (const std::string& line : count_lines) earth_report(run, line);
}

std::string earth_resistance_line(float R, float U) {
  return "     Ruzemljenja=" + earth_format_fixed(R, 10, 4) +
         "oma     NAPON=" + earth_format_fixed(U, 10, 4) + "kV";
}

std::string earth_step_line(float Vs) {
  return "     MAX. POTENCIJALNA RAZLIKA KORAKA=" + earth_format_fixed(Vs, 10, 4) + "kV";
}

std::string earth_touch_line(float Vt) {
  return "     MAX. POTENCIJALNA RAZLIKA DODIRA=" + earth_format_fixed(Vt, 10, 4) + "kV";
}

bool earth_check_count(EarthRun& run, const char* name, float value, int minimum) {
  // Written as a negated equality so that NaN, which equals nothing, fails too. Plus infinity
  // passes this function; for NP the clamped NPi of 2^30 is then stopped by the limit on profile
  // places.
  if (!(value == std::trunc(value))) {
    earth_fail(run, "%s = %g is not a whole number.", name, static_cast<double>(value));
    return false;
  }
  if (value < static_cast<float>(minimum)) {
    earth_fail(run, "%s = %g is below its least value %d.", name, static_cast<double>(value),
               minimum);
    return false;
  }
  return true;
}

bool earth_check_limits(EarthRun& run, const EarthParameters& p, long long Ne, int Nmax) {
  if (Ne < 1 || Ne > Nmax) {
    earth_fail(run, "the electrode has %lld elements; it must have 1 to %d.", Ne, Nmax);
    return false;
  }
  // Comes before earth_profile_steps so that NPi is at least 1 when the steps are worked out.
  if (!earth_check_count(run, "NP (profile steps)", p.NP, 1)) return false;
  if (p.NPi > EARTH_PROFILE_PLACES) {
    earth_fail(run, "NP = %d profile points; at most %d are possible.", p.NPi,
               EARTH_PROFILE_PLACES);
    return false;
  }
  EarthProfile steps;
  earth_profile_steps(p, steps);
  // The negated comparison also catches a NaN step, which hstep <= 0 would let through.
  if (!(steps.hstep > 0.0f) || !std::isfinite(steps.hstep)) {
    earth_fail(run, "the profile line from (%g, %g) to (%g, %g) has no usable length.",
               static_cast<double>(p.x1), static_cast<double>(p.y1), static_cast<double>(p.x2),
               static_cast<double>(p.y2));
    return false;
  }
  EarthTouchScan scan = earth_touch_scan(p, steps.hstep);
  // The touch scan covers points i0 to i0 + nz - 5, so with nz = 4 it ends at i0 - 1 and is empty;
  // its bounds then do not matter.
  if (scan.nz > 4) {
    if (scan.i0 < 1) {
      earth_fail(run,
                 "the touch zone starts less than one profile step (%g m) from the profile "
                 "start; it must start at least one step along the profile.",
                 static_cast<double>(steps.hstep));
      return false;
    }
    // With i0 = 10 and nz = 20 the last point scanned is 25, so NPi must be at least 25; places
    // beyond NPi hold no computed potential.
    if (scan.i0 + scan.nz - 5 > p.NPi) {
      earth_fail(run,
                 "the touch zone reaches profile point %lld, beyond the last computed point "
                 "%d.",
                 scan.i0 + scan.nz - 5, p.NPi);
      return false;
    }
  }
  return true;
}

int earth_solve(EarthRun& run, const EarthElementTable& table, EarthParameters& params, float lx,
                float ly, void (*before_inversion)(void*), void* context) {
  const int n = table.count;
  params.threads = earth_thread_count();
  EarthCoefficientMatrix matrix;
  if (!earth_matrix_init(matrix, table.capacity))
    return earth_fail(run, "not enough memory for the %d by %d coefficient matrix.", table.capacity,
                      table.capacity);
  earth_assemble_matrix(table, params, matrix, lx, ly);
  // The assembly has by now set GX and GY in params for OneDepth, so a hook that can reach params
  // may print them ahead of any inversion message.
  if (before_inversion) before_inversion(context);
  std::fflush(stdout);
  std::vector<float> sums;
  // The inversion has already written its reason, so the files are closed directly; earth_fail
  // would add a second message.
  if (earth_invert_matrix(matrix, n, run.program, sums, params.threads) != 0) {
    earth_close_files(run);
    return EARTH_EXIT_FAILED;
  }
  EarthResult result = earth_resistance(sums, params);
  earth_console({result.R});
  earth_report(run, earth_resistance_line(result.R, result.U));
  EarthProfile profile;
  // A failed profile write does not stop the run, since the step and touch voltages come from POT
  // in memory. The recorded error makes earth_close_files return false, and neither output is put
  // in place.
  if (!earth_surface_profile(table, params, sums, result.U, profile, run.profile) &&
      run.profile_out.error == 0)
    run.profile_out.error = errno ? errno : EIO;
  result.Vs = earth_step_voltage(profile.POT, params.NPi, profile.hstep);
  result.Vt = earth_touch_voltage(profile.POT, result.U, earth_touch_scan(params, profile.hstep));
  earth_report(run, earth_step_line(result.Vs));
  earth_report(run, earth_touch_line(result.Vt));
  // Success is known only here, as closing can still reveal a failed write and a rename can fail.
  return earth_close_files(run) ? EARTH_EXIT_OK : EARTH_EXIT_FAILED;
}
