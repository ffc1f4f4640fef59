// Running a solver program on an input file in a fresh folder, and the input files the tests
// start from.
#pragma once

#include <string>
#include <vector>

// One input line: its text and what it holds ('r' resistivity, 'L' a length or coordinate,
// 'c' a count, 'I' the fault current).
struct InputLine {
  std::string text;
  char kind;
};

// One solver and its input file.
struct SolverSetup {
  std::string program, input, profile, report;
  int width;  // field width of its input format
  std::vector<InputLine> lines;
};

struct SolverOutput {
  int status = -1;
  std::string out, err;
  std::vector<std::string> report_lines, profile_lines;
  bool report_exists = false, profile_exists = false;
};

// The six solvers on small cases (the same electrode families as the examples, fewer elements).
SolverSetup setup_duoframe_rods();
SolverSetup setup_triframe_rods();
SolverSetup setup_duorect();
SolverSetup setup_trinest();
SolverSetup setup_meshgrid();
SolverSetup setup_meshrods();

// A fresh, empty folder under the test output folder.
std::string fresh_folder(const std::string& name);
std::string input_text(const SolverSetup& setup);
// Writes the input into a fresh folder named `name`, runs the program there and collects its
// outputs.
SolverOutput run_solver(const SolverSetup& setup, const std::string& name);
// Runs the program in an existing folder without writing an input; `shell_prefix` runs in the
// same shell just before it (for example "ulimit -f 1;").
SolverOutput run_in_folder(const SolverSetup& setup, const std::string& folder,
                           const std::string& shell_prefix = "");
// Names in the folder that begin with a dot other than "." and "..": new output files that
// were never put in place.
std::vector<std::string> hidden_files(const std::string& folder);

std::vector<std::string> split_lines(const std::string& text);
std::vector<float> parse_floats(const std::string& line);
// Replaces the value of every line of the given kind by `factor` times it.
SolverSetup scaled(SolverSetup setup, char kind, double factor);
