// The frame of one solver run: its three files, reading the input values one per line,
// the report lines and console records, the input limits, and the method from the coefficient
// matrix to the touch voltage. Every failure writes a message to standard error, keeps what
// the report already holds and gives a non-zero exit status.
//
// The report and the profile are written to new files beside their names and renamed over
// them when the run ends, so a name that is a symbolic link is replaced, never followed. When
// either file cannot be written completely, neither is put in place: the run ends with a
// message and a failure status, and the names keep what they held before.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "earth/common/earth_field.h"
#include "earth/common/earth_method.h"

inline constexpr int EARTH_EXIT_OK = 0;
inline constexpr int EARTH_EXIT_FAILED = 1;

// The longest input line read; a longer one stops the run (a value needs at most 10 columns).
inline constexpr size_t EARTH_MAX_LINE = 4096;

// One output file: written to `temp` in the same folder, renamed to `name` at the end.
struct EarthOutput {
  std::string name, temp;
  std::FILE* file = nullptr;
  int error = 0;  // errno of the first failed write, 0 while every write succeeded
};

struct EarthRun {
  const char* program = "";
  std::string input_name;
  EarthFieldFormat format = EARTH_F5_10;
  std::FILE* input = nullptr;
  EarthOutput profile_out, report_out;
  std::FILE* profile = nullptr;  // profile_out.file
  std::FILE* report = nullptr;   // report_out.file
  int line = 0;                  // input lines read so far
};

// Opens the input file (a file whose name differs only in case stands in for a missing exact
// name), then creates the new profile and report files. False after a message.
bool earth_open_files(EarthRun& run, const char* input, const char* profile, const char* report);
// Closes the report, profile and input files, in this order, and renames the outputs into
// place. When a write or a close failed, or a rename fails, it writes a message naming the
// file, removes the new files and returns false.
bool earth_close_files(EarthRun& run);
// Writes "program: message" to standard error, closes the files and returns the failure status.
int earth_fail(EarthRun& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads the next line as one value; false after a message when the file ends, the line is
// longer than EARTH_MAX_LINE or the field is not a number. Surprising but valid fields draw a
// warning.
bool earth_read_value(EarthRun& run, const char* name, float* value);
bool earth_read_values(EarthRun& run, std::initializer_list<std::pair<const char*, float*>> values);
// The block every solver reads last: the profile line x1, y1, x2, y2, the touch zone xs, ys,
// xe, ye and NP (NPi is taken from it at once), then the fault current I, echoed on the
// console as soon as it is read.
bool earth_read_profile_and_current(EarthRun& run, EarthParameters& params);

// One report line (a failed write is remembered for the end of the run), and one console
// record of free-form values.
void earth_report(EarthRun& run, const std::string& line);
void earth_console(std::initializer_list<float> values);
void earth_console_ints(std::initializer_list<long long> values);

// The report's first lines: title, capacity, total count and the solver's own count lines.
void earth_write_header(EarthRun& run, const std::string& title, int Nmax, long long Ne,
                        std::initializer_list<std::string> count_lines);
std::string earth_resistance_line(float R, float U);
std::string earth_step_line(float Vs);
std::string earth_touch_line(float Vt);

// Limits checked before any element exists; each returns false after the failure message.
// A count must be a whole number of at least `minimum`.
bool earth_check_count(EarthRun& run, const char* name, float value, int minimum);
// Ne within 1..Nmax, NP a whole number of points within 1..1000, a profile of non-zero length,
// and a touch scan that stays within the computed profile points.
bool earth_check_limits(EarthRun& run, const EarthParameters& params, long long Ne, int Nmax);

// Steps from the coefficient matrix on: assemble, invert, resistance (console and report),
// profile, step and touch lines. `before_inversion` runs between assembly and inversion.
// Returns the exit status; the files are closed in every case.
int earth_solve(EarthRun& run, const EarthElementTable& table, EarthParameters& params,
                float lx = 0.0f, float ly = 0.0f, void (*before_inversion)(void*) = nullptr,
                void* context = nullptr);
