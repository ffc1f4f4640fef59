// Test-side helpers for running the solver programs.
#include "tests/earth/earth_test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Converts the literal pairs into InputLine records in the order given. That order matters twice:
// input_text writes the file in it, and some setups edit another setup's list by index.
std::vector<InputLine> make(std::initializer_list<std::pair<const char*, char>> items) {
  std::vector<InputLine> v;
  for (auto& [t, k] : items) v.push_back({t, k});
  return v;
}

// Returns false without touching *text when the file cannot be opened, so whatever the caller left
// in the string stays there.
bool read_file(const fs::path& p, std::string* text) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  *text = ss.str();
  return true;
}

}  // namespace

// These 23 lines are also the base for setup_duorect, which removes three of them by position.
// Inserting or moving a line here shifts that edit.
SolverSetup setup_duoframe_rods() {
  return {
      "duoframe+rods",
      "DUOFRAME+ROD.TXT",
      "P-DUOFRAME+ROD",
      "ru-DUOFRAME+ROD",
      5,
      make({{"100.", 'r'}, {"0.5", 'L'}, {"10.", 'L'},  {"10.", 'L'},  {"0.8", 'L'}, {"20.", 'L'},
            {"20.", 'L'},  {"5.", 'c'},  {"0.01", 'L'}, {"0.01", 'L'}, {"3.", 'L'},  {"0.02", 'L'},
            {"3.", 'c'},   {"10.", 'L'}, {"-10.", 'L'}, {"10.", 'L'},  {"30.", 'L'}, {"10.", 'L'},
            {"0.", 'L'},   {"10.", 'L'}, {"20.", 'L'},  {"80.", 'c'},  {"10.", 'I'}})};
}

SolverSetup setup_duorect() {
  SolverSetup s = setup_duoframe_rods();
  s.program = "duorect";
  s.input = "DUORECT.TXT";
  s.profile = "P-DUORECT";
  s.report = "ru-DUORECT";
  // The range is half open, so indexes 10, 11 and 12 go ("3.", "0.02" and "3."), leaving 20 of the
  // 23 lines.
  s.lines.erase(s.lines.begin() + 10, s.lines.begin() + 13);
  return s;
}

SolverSetup setup_trinest() {
  return {
      "trinest",
      "TRIRECT.TXT",
      "P-TRIRECT",
      "ru-TRIRECT",
      5,
      make({{"100.", 'r'},  {"0.5", 'L'}, {"6.", 'L'},   {"6.", 'L'},  {"0.65", 'L'}, {"12.", 'L'},
            {"12.", 'L'},   {"0.8", 'L'}, {"20.", 'L'},  {"20.", 'L'}, {"5.", 'c'},   {"0.01", 'L'},
            {"0.012", 'L'}, {"10.", 'L'}, {"-10.", 'L'}, {"10.", 'L'}, {"30.", 'L'},  {"10.", 'L'},
            {"0.", 'L'},    {"10.", 'L'}, {"20.", 'L'},  {"80.", 'c'}, {"10.", 'I'}})};
}

// Extends the setup_trinest list from 23 lines to 26 and moves it to a ten-column layout, which
// leaves room for six-character values such as "100.25".
SolverSetup setup_triframe_rods() {
  SolverSetup s = setup_trinest();
  s.program = "triframe+rods";
  s.input = "TRIFRAME+ROD.TXT";
  s.profile = "P-TRIFRAME+ROD";
  s.report = "ru-TRIFRAME+ROD";
  s.width = 10;
  // The three lines go in before index 13, directly after the "0.012" line and ahead of the first
  // profile coordinate.
  s.lines.insert(s.lines.begin() + 13, {{"3.", 'L'}, {"0.02", 'L'}, {"3.", 'c'}});
  // Values wider than five columns: read as 100.2 and 0.012 under the narrower layout.
  s.lines[0].text = "100.25";
  // Index 12 lies before the insertion point, so it still names the "0.012" line of setup_trinest.
  s.lines[12].text = "0.0125";
  return s;
}

SolverSetup setup_meshgrid() {
  return {"meshgrid",
          "MREZA.TXT",
          "P-MREZA",
          "ru-MREZA",
          10,
          make({{"100.", 'r'},
                {"0.8", 'L'},
                {"20.", 'L'},
                {"5.", 'c'},
                {"2.", 'c'},
                {"20.", 'L'},
                {"5.", 'c'},
                {"2.", 'c'},
                {"0.01", 'L'},
                {"-10.", 'L'},
                {"-10.", 'L'},
                {"30.", 'L'},
                {"30.", 'L'},
                {"0.2", 'L'},
                {"0.2", 'L'},
                {"19.8", 'L'},
                {"19.8", 'L'},
                {"80.", 'c'},
                {"10.", 'I'}})};
}

// Here the last three lines, "3.", "0.02" and "2.", follow the fault current, whereas the frame
// setups hold theirs in the middle of the list.
SolverSetup setup_meshrods() {
  return {
      "meshrods",
      "SONDE.TXT",
      "P-SONDE",
      "RU-SONDE",
      5,
      make({{"100.", 'r'}, {"0.8", 'L'}, {"20.", 'L'},  {"3.", 'c'},   {"2.", 'c'},  {"20.", 'L'},
            {"3.", 'c'},   {"2.", 'c'},  {"0.01", 'L'}, {"-10.", 'L'}, {"10.", 'L'}, {"30.", 'L'},
            {"10.", 'L'},  {"0.", 'L'},  {"10.", 'L'},  {"20.", 'L'},  {"10.", 'L'}, {"80.", 'c'},
            {"10.", 'I'},  {"3.", 'L'},  {"0.02", 'L'}, {"2.", 'c'}})};
}

// The same name gives the same folder, so a second call deletes what the first one left there.
// Tests that need their outputs side by side must use different names.
std::string fresh_folder(const std::string& name) {
  fs::path dir = fs::path(QMW_TEST_OUT) / "earth" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Each text starts in column one and ends with a newline, the last one included. Nothing is padded
// to the field width.
std::string input_text(const SolverSetup& setup) {
  std::string text;
  for (const auto& l : setup.lines) text += l.text + "\n";
  return text;
}

// The folder must already exist. Reports are looked up by name after the run, so one left there by
// an earlier run is collected as well if the program does not replace it.
SolverOutput run_in_folder(const SolverSetup& setup, const std::string& folder,
                           const std::string& shell_prefix) {
  fs::path dir(folder);
  std::string exe = std::string(EARTH_BIN_DIR) + "/" + setup.program;
  // The redirections come after the cd, so their relative names land in the folder. The prefix is
  // pasted in unchanged and must bring its own separator, such as the semicolon in "ulimit -f 1;".
  std::string cmd =
      "cd '" + dir.string() + "' && " + shell_prefix + " '" + exe + "' >stdout.txt 2>stderr.txt";
  int raw = std::system(cmd.c_str());
  SolverOutput out;
  // An exit status lies between 0 and 255, so 1000 cannot be mistaken for one. It marks a shell
  // that did not end normally.
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000;
  read_file(dir / "stdout.txt", &out.out);
  read_file(dir / "stderr.txt", &out.err);
  std::string text;
  out.report_exists = read_file(dir / setup.report, &text);
  out.report_lines = split_lines(text);
  // Without this, a missing profile would leave the report's text in place and it would be
  // returned as profile lines.
  text.clear();
  out.profile_exists = read_file(dir / setup.profile, &text);
  out.profile_lines = split_lines(text);
  return out;
}

std::vector<std::string> hidden_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name != "..") names.push_back(name);
  }
  return names;
}

SolverOutput run_solver(const SolverSetup& setup, const std::string& name) {
  std::string dir = fresh_folder(name);
  // The stream is a temporary, destroyed at the end of this statement. The input is therefore
  // flushed and closed before the program starts.
  std::ofstream(fs::path(dir) / setup.input, std::ios::binary) << input_text(setup);
  return run_in_folder(setup, dir);
}

// A final newline ends the last line and does not open another: "a\nb" and "a\nb\n" both give two
// lines, and empty text gives none. Blank lines inside the text are kept, as are carriage returns.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Each word yields one value, so positions match the columns. A word that does not begin with a
// number, such as a field of asterisks, becomes 0, and trailing letters are ignored.
std::vector<float> parse_floats(const std::string& line) {
  std::vector<float> v;
  std::istringstream in(line);
  std::string word;
  while (in >> word) v.push_back(std::strtof(word.c_str(), nullptr));
  return v;
}

// Works on its own copy, so the caller's setup keeps its values.
SolverSetup scaled(SolverSetup setup, char kind, double factor) {
  for (auto& l : setup.lines) {
    if (l.kind != kind) continue;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::strtod(l.text.c_str(), nullptr) * factor);
    std::string t = buf;
    // The reader takes digits without a point as implied decimals, so "20." times 5, printed as
    // "100", must become "100." to keep its value.
    if (t.find('.') == std::string::npos) t += ".";
    // The reader would cut off the extra columns and use a different number. For example, "0.012"
    // times 0.1 gives "0.0012", six characters, which is refused at width 5.
    if (static_cast<int>(t.size()) > setup.width) throw std::runtime_error("field too wide: " + t);
    l.text = t;
  }
  return setup;
}
