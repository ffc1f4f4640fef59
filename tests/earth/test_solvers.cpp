// The six solver programs run end to end in fresh folders: report text, numbers against the
// double-precision reference, profile file, console records, exact scalings, monotonicity,
// symmetry, far field, and every input limit and file failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/earth/earth_oracle.h"
#include "tests/earth/earth_test_support.h"

namespace fs = std::filesystem;

namespace {

// The numbers of the input file by 0-based line, so v[k] below is line k + 1 in the programs' own
// messages.
std::vector<double> values(const SolverSetup& s) {
  std::vector<double> v;
  for (const auto& l : s.lines) v.push_back(std::strtod(l.text.c_str(), nullptr));
  return v;
}

// The ten values starting at first are the same block in each program: four for the profile, four
// for the zone, NP and the current. The current comes last in the input but second in OracleLine.
// For duorect first is 10, so NP is v[18] and the current v[19].
OracleLine line_from(const std::vector<double>& v, size_t first, double rho) {
  return {rho,
          v[first + 9],
          v[first],
          v[first + 1],
          v[first + 2],
          v[first + 3],
          v[first + 4],
          v[first + 5],
          v[first + 6],
          v[first + 7],
          static_cast<int>(v[first + 8])};
}

// Translates a program's input lines into the reference's arguments. The position of each value
// depends on the program, so a change to an input layout has to be repeated here. Programs without
// rods pass zeros for the three rod values.
OracleResult oracle_for(const SolverSetup& s) {
  std::vector<double> v = values(s);
  const std::string& p = s.program;
  if (p == "duoframe+rods" || p == "duorect") {
    double H[] = {v[1], v[4]}, Lx[] = {v[2], v[5]}, Ly[] = {v[3], v[6]}, d[] = {v[8], v[9]};
    bool rods = p == "duoframe+rods";
    auto el = oracle_rectangles(2, H, Lx, Ly, d, static_cast<int>(v[7]), rods ? v[10] : 0,
                                rods ? v[11] : 0, rods ? static_cast<int>(v[12]) : 0);
    // The three rod lines sit before the profile block here, which moves its start from 10 to 13;
    // with three rectangles it moves from 13 to 16.
    return oracle_solve(el, line_from(v, rods ? 13 : 10, v[0]));
  }
  if (p == "trinest" || p == "triframe+rods") {
    double H[] = {v[1], v[4], v[7]}, Lx[] = {v[2], v[5], v[8]}, Ly[] = {v[3], v[6], v[9]};
    // Three rectangles but only two input values: v[12] serves both the second and the third.
    double d[] = {v[11], v[12], v[12]};
    bool rods = p == "triframe+rods";
    auto el = oracle_rectangles(3, H, Lx, Ly, d, static_cast<int>(v[10]), rods ? v[13] : 0,
                                rods ? v[14] : 0, rods ? static_cast<int>(v[15]) : 0);
    return oracle_solve(el, line_from(v, rods ? 16 : 13, v[0]));
  }
  bool rods = p == "meshrods";
  auto el = oracle_mesh(v[1], v[2], static_cast<int>(v[3]), static_cast<int>(v[4]), v[5],
                        static_cast<int>(v[6]), static_cast<int>(v[7]), v[8], rods ? v[19] : 0,
                        rods ? v[20] : 0, rods ? static_cast<int>(v[21]) : 0);
  return oracle_solve(el, line_from(v, 9, v[0]));
}

struct Case {
  // A function rather than a stored setup, so each test gets its own copy to edit.
  std::function<SolverSetup()> setup;
  std::vector<std::string> header;   // report lines before the resistance line
  std::vector<std::string> console;  // console records before R
};

// The position in this list is the test parameter, and an added entry also needs a wider Range
// below. The counts follow from the setups: two rectangles of four sides with 5 elements make 40,
// and four rods of 3 make 52 for duoframe+rods. Three rectangles give 60, or 72 with rods, and
// meshrods adds 24 and 16 to get 40.
std::vector<Case> cases() {
  return {
      {setup_duoframe_rods,
       {"     2 PRAVOUGAONIKA, MANJI UNUTAR VECEG, SA SONDAMA U TEMENIMA VECEG PRAVOUGAONIKA",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 1500", "     UKUPAN BROJ ELEMENATA=   52",
        "     BROJ ELEMENATA: JEDNE STRANICE=    5   JEDNE SONDE  3.0"},
       {"10"}},
      {setup_triframe_rods,
       {"     3 KONCENTRICNA PRAVOUGAONIKA SA SONDAMA U TEMENIMA SPOLJNJEG PRAVOUGAONIKA",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 2000", "     UKUPAN BROJ ELEMENATA=   72",
        "     BROJ ELEMENATA: JEDNE STRANICE=   5   JEDNE SONDE=   3.0"},
       {"10", "72 5"}},
      {setup_duorect,
       {"     2 PRAVOUGAONIKA, MANJI UNUTAR VECEG",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 1500", "     UKUPAN BROJ ELEMENATA=   40",
        "     BROJ ELEMENATA: JEDNE STRANICE=    5"},
       {"10"}},
      {setup_trinest,
       {"     TRI PRAVOUGAONIKA JEDAN UNUTAR DRUGOG",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 2000", "     UKUPAN BROJ ELEMENATA=   60",
        "     UKUPAN BROJ ELEMENATA JEDNE STRANICE=    5"},
       {"10", "60 5"}},
      {setup_meshgrid,
       {"     OPSTI MREZASTI UZEMLJIVAC SA Brx=  5. Bry=  5.",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 6000", "     UKUPAN BROJ ELEMENATA=   80",
        "     BROJ ELEMENATA na trakama po X-osi=   40",
        "     BROJ ELEMENATA na trakama po Y-osi=   40"},
       {"10", "80 40 40", "5 8"}},
      {setup_meshrods,
       {"     MREZA SA SONDAMA U OBODNIM CVOROVIMA MREZE",
        "     MAKSIMALAN DOZVOLJEN BROJ ELEMENATA= 5700", "     UKUPAN BROJ ELEMENATA=   40",
        "     UKUPAN BROJ ELEMENATA MREZE=   24", "     UKUPAN BROJ ELEMENATA SONDI=   16"},
       {"10", "2 2", "2 2"}},
  };
}

class SolverEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  // Must stay declared before s: members are initialised in declaration order, and s is built from
  // c.
  Case c = cases()[static_cast<size_t>(GetParam())];
  SolverSetup s = c.setup();
  // Each test passes its own word, so the runs of one program do not share a folder: duoframe+rods
  // with base gives duoframe_rods-base.
  std::string folder(const std::string& what) {
    std::string name = s.program + "-" + what;
    for (char& ch : name)
      if (ch == '+') ch = '_';
    return name;
  }
};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// the plus sign has to go.
std::string name_of(const ::testing::TestParamInfo<int>& info) {
  std::string n = cases()[static_cast<size_t>(info.param)].setup().program;
  for (char& ch : n)
    if (ch == '+') ch = '_';
  return n;
}

// A value printed with 4 decimals agrees with the reference.
void expect_printed(const std::string& line, const std::string& prefix, size_t width,
                    double expected) {
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix. The
  // number is then read from the width characters that follow it.
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  double printed = std::strtod(line.substr(prefix.size(), width).c_str(), nullptr);
  // Half a unit of the fourth decimal is 5e-5, so the fixed part covers the rounding of the
  // printed value and the relative part the float arithmetic. An expected 2 may be off by 2e-4 +
  // 5.1e-5 = 2.51e-4.
  EXPECT_NEAR(printed, expected, 1e-4 * std::fabs(expected) + 5.1e-5) << line;
}

TEST_P(SolverEndToEnd, AgreesWithReference) {
  SolverOutput out = run_solver(s, folder("reference"));
  ASSERT_EQ(out.status, 0) << out.err;
  OracleResult ref = oracle_for(s);

  // Report: the header byte for byte, then the three result lines.
  ASSERT_EQ(out.report_lines.size(), c.header.size() + 3);
  for (size_t i = 0; i < c.header.size(); ++i) EXPECT_EQ(out.report_lines[i], c.header[i]);
  const std::string& rline = out.report_lines[c.header.size()];
  expect_printed(rline, "     Ruzemljenja=", 10, ref.R);
  // The layout adds up to 53: a prefix of 17, a field of 10, 14 characters of text from column 27,
  // another field of 10, and kV at 51. The offsets below depend on it.
  ASSERT_EQ(rline.size(), 53u) << rline;
  EXPECT_EQ(rline.substr(27, 14), "oma     NAPON=") << rline;
  expect_printed(rline.substr(27), "oma     NAPON=", 10, ref.U);
  EXPECT_EQ(rline.substr(51), "kV");
  expect_printed(out.report_lines[c.header.size() + 1],
                 "     MAX. POTENCIJALNA RAZLIKA KORAKA=", 10, ref.Vs);
  expect_printed(out.report_lines[c.header.size() + 2],
                 "     MAX. POTENCIJALNA RAZLIKA DODIRA=", 10, ref.Vt);
  EXPECT_EQ(out.report_lines[c.header.size() + 1].size(), 50u);
  // A prefix of 38 and a field of 10 put the unit at 48.
  EXPECT_EQ(out.report_lines[c.header.size() + 1].substr(48), "kV");

  // Console: I and the solver's echoes, then R at full precision.
  std::vector<std::string> console = split_lines(out.out);
  ASSERT_EQ(console.size(), c.console.size() + 1);
  for (size_t i = 0; i < c.console.size(); ++i) EXPECT_EQ(console[i], c.console[i]);
  // Read back as float, because the U column below is compared with R times the current without a
  // tolerance. That works only if the console prints enough digits to restore the same float.
  float R = std::strtof(console.back().c_str(), nullptr);
  EXPECT_NEAR(R, ref.R, 1e-4 * ref.R);
  const float current = std::strtof(c.console[0].c_str(), nullptr);

  // Profile: one record per point, "dist POT U".
  ASSERT_EQ(out.profile_lines.size(), ref.pot.size());
  for (size_t m = 0; m < ref.pot.size(); ++m) {
    std::vector<float> rec = parse_floats(out.profile_lines[m]);
    ASSERT_EQ(rec.size(), 3u) << out.profile_lines[m];
    EXPECT_NEAR(rec[0], ref.dist[m], 1e-5 * (1 + ref.dist[m])) << m;
    EXPECT_NEAR(rec[1], ref.pot[m], 1e-4 * ref.pot[m]) << m;
    // U is the same at each point, as it is the voltage of the whole electrode and not of a place
    // on the surface.
    EXPECT_EQ(rec[2], R * current) << m;
  }
  EXPECT_EQ(parse_floats(out.profile_lines[0])[0], 0.0f);
}

// Console R, the profile's POT and U columns, and the step and touch fields of a run.
struct Numbers {
  float R;
  std::vector<float> dist, pot, U;
  std::string step, touch;
};

// Meant for runs that succeeded: at() throws when a profile record has fewer than three numbers or
// the report fewer than two lines. R is the last console line, whatever echoes come before it.
Numbers numbers_of(const SolverOutput& out) {
  Numbers n{};
  std::vector<std::string> console = split_lines(out.out);
  n.R = console.empty() ? 0 : std::strtof(console.back().c_str(), nullptr);
  for (const auto& l : out.profile_lines) {
    std::vector<float> rec = parse_floats(l);
    n.dist.push_back(rec.at(0));
    n.pot.push_back(rec.at(1));
    n.U.push_back(rec.at(2));
  }
  size_t k = out.report_lines.size();
  n.step = out.report_lines.at(k - 2);
  n.touch = out.report_lines.at(k - 1);
  return n;
}

// R is proportional to the resistivity and does not depend on the current, while POT and U are
// proportional to both. The factor 4 is a power of two, so it changes only the exponent of a float
// and the results can be compared exactly. A factor such as 3 would bring in rounding.
TEST_P(SolverEndToEnd, ResistivityAndCurrentScaleExactly) {
  SolverOutput base = run_solver(s, folder("base"));
  SolverOutput rho4 = run_solver(scaled(s, 'r', 4), folder("rho4"));
  SolverOutput cur4 = run_solver(scaled(s, 'I', 4), folder("current4"));
  ASSERT_EQ(base.status, 0);
  ASSERT_EQ(rho4.status, 0) << rho4.err;
  ASSERT_EQ(cur4.status, 0) << cur4.err;
  Numbers b = numbers_of(base), r = numbers_of(rho4), i = numbers_of(cur4);
  EXPECT_EQ(r.R, 4 * b.R);
  EXPECT_EQ(i.R, b.R);
  ASSERT_EQ(r.pot.size(), b.pot.size());
  ASSERT_EQ(i.pot.size(), b.pot.size());
  for (size_t m = 0; m < b.pot.size(); ++m) {
    EXPECT_EQ(r.pot[m], 4 * b.pot[m]) << m;
    EXPECT_EQ(r.U[m], 4 * b.U[m]) << m;
    EXPECT_EQ(i.pot[m], 4 * b.pot[m]) << m;
    EXPECT_EQ(i.U[m], 4 * b.U[m]) << m;
  }
}

// With all lengths times four, R and the potentials fall to a quarter at the same current, and the
// distances along the profile grow fourfold. Multiplying the scaled result by 4 is exact, so again
// no tolerance is needed.
TEST_P(SolverEndToEnd, LengthsScaledByFourDivideR) {
  SolverOutput base = run_solver(s, folder("base-len"));
  SolverOutput len4 = run_solver(scaled(s, 'L', 4), folder("len4"));
  ASSERT_EQ(base.status, 0);
  ASSERT_EQ(len4.status, 0) << len4.err;
  Numbers b = numbers_of(base), l = numbers_of(len4);
  EXPECT_EQ(l.R * 4, b.R);
  ASSERT_EQ(l.pot.size(), b.pot.size());
  for (size_t m = 0; m < b.pot.size(); ++m) {
    EXPECT_EQ(l.pot[m] * 4, b.pot[m]) << m;  // POT / U unchanged
    EXPECT_EQ(l.dist[m], 4 * b.dist[m]) << m;
  }
}

TEST_P(SolverEndToEnd, StopsInTheInversionKeepingTheHeader) {
  // Inputs that pass every limit but give a matrix that is not positive definite.
  SolverSetup bad = s;
  if (s.program == "meshgrid" || s.program == "meshrods") {
    bad.lines[8].text = "-0.01";  // a negative diameter gives negative self terms
  } else {
    // Inner rectangle equal to the next one at the same depth: coincident centres.
    bad.lines[1] = bad.lines[4];
    bad.lines[2] = bad.lines[5];
    bad.lines[3] = bad.lines[6];
  }
  SolverOutput out = run_solver(bad, folder("singular"));
  EXPECT_NE(out.status, 0);
  // The two inputs fail at different stages. Coincident centres give a zero distance and so an
  // entry that is not finite, while negative self terms are finite numbers and are noticed only as
  // a matrix that is not positive definite.
  EXPECT_NE(out.err.find(s.program.rfind("mesh", 0) == 0 ? "not positive definite" : "not finite"),
            std::string::npos)
      << out.err;
  // The header is written before the inversion and the result lines after it, so exactly the
  // header is left in the report and nothing in the profile.
  EXPECT_EQ(out.report_lines.size(), c.header.size());
  EXPECT_TRUE(out.profile_exists);
  EXPECT_TRUE(out.profile_lines.empty());
}

// Range excludes its end, so this gives the indices 0 to 5 of cases().
INSTANTIATE_TEST_SUITE_P(All, SolverEndToEnd, ::testing::Range(0, 6), name_of);

// Each pair must differ in nothing but the rods, otherwise the comparison would say nothing about
// them.
TEST(SolverChecks, AddingConductorsNeverRaisesR) {
  // Returns a value, so it can use EXPECT_EQ but not ASSERT_EQ, which needs a void function.
  auto R_of = [](const SolverSetup& s, const char* name) {
    SolverOutput out = run_solver(s, name);
    EXPECT_EQ(out.status, 0) << out.err;
    return numbers_of(out).R;
  };
  EXPECT_LT(R_of(setup_duoframe_rods(), "mono-duoframe"), R_of(setup_duorect(), "mono-duorect"));
  SolverSetup trinest = setup_trinest();
  trinest.lines[0] = setup_triframe_rods().lines[0];
  trinest.lines[12] = {"0.012", 'L'};
  SolverSetup triframe = setup_triframe_rods();
  triframe.lines[12] = {"0.012", 'L'};
  EXPECT_LT(R_of(triframe, "mono-triframe"), R_of(trinest, "mono-trinest"));
  SolverSetup grid = setup_meshgrid();
  SolverSetup rods = setup_meshrods();
  // The first 19 lines of meshrods, up to the current, form a complete meshgrid input; only the
  // three rod lines are dropped.
  grid.lines.assign(rods.lines.begin(), rods.lines.begin() + 19);
  EXPECT_LT(R_of(rods, "mono-meshrods"), R_of(grid, "mono-meshgrid"));
}

TEST(SolverChecks, SymmetricMeshGivesSymmetricProfile) {
  // The diagonal profile passes through the centre of a square mesh: point m and point
  // NPi + 2 - m lie symmetrically about it.
  SolverOutput out = run_solver(setup_meshgrid(), "symmetry");
  ASSERT_EQ(out.status, 0);
  Numbers n = numbers_of(out);
  // Despite the name, this is the number of points in the profile.
  const size_t NPi = n.pot.size();
  // Starts at 2 because point 1 would pair with point NPi + 1, which does not exist. With 80
  // points, point 2 pairs with point 80, at indices 1 and 79, and point 41 with itself.
  for (size_t m = 2; m <= NPi; ++m)
    EXPECT_NEAR(n.pot[m - 1], n.pot[NPi + 1 - m], 2e-5 * n.pot[m - 1]) << m;
}

TEST(SolverChecks, FarFieldTendsToPointSource) {
  SolverSetup s = setup_meshgrid();
  const char* line[] = {"10.", "10.", "1010.", "10.", "20.", "10.", "30.", "10.", "1000."};
  for (int k = 0; k < 9; ++k) s.lines[9 + static_cast<size_t>(k)].text = line[k];
  SolverOutput out = run_solver(s, "far-field");
  ASSERT_EQ(out.status, 0) << out.err;
  Numbers n = numbers_of(out);
  ASSERT_EQ(n.pot.size(), 1000u);
  // Nearer points are skipped because the shape of the grid still matters there.
  for (size_t m = 100; m < 1000; m += 50) {
    double D = n.dist[m];
    // From far away the grid acts like a point on the surface of a half space, with potential rho
    // I / (2 pi D). For rho = 100, I = 10 and D = 100 that is about 1.59, and 0.5 percent allows
    // about 0.008.
    double point = 100.0 * 10.0 / (2 * M_PI * D);
    EXPECT_NEAR(n.pot[m], point, 0.005 * point) << D;
  }
}

TEST(SolverChecks, MeshrodsEchoesCurrentBeforeReadingRods) {
  SolverSetup s = setup_meshrods();
  s.lines.resize(19);
  SolverOutput out = run_solver(s, "meshrods-short");
  EXPECT_NE(out.status, 0);
  EXPECT_EQ(out.out, "10\n");
  EXPECT_NE(out.err.find("line 19"), std::string::npos) << out.err;
}

// ---- Input limits: each stops after the header, before any element, with a message.

struct LimitCase {
  std::function<SolverSetup()> setup;
  std::vector<std::pair<size_t, const char*>> edits;  // 0-based line, new text
  const char* message;
  // 4 or 5, depending on the program, as in the header lists of cases().
  size_t header_lines;
};

// The element limits follow from the geometry: 200 per side gives 2 * 4 * 200 = 1600 for duorect,
// above 1500, and 3 * 4 * 200 = 2400 for trinest, above 2000. The text 400 without a decimal point
// has five implied decimals, so it reads as 0.004 and fails as not whole.
class SolverLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SolverLimits, StopsWithMessageAndKeepsHeader) {
  const LimitCase& lc = GetParam();
  SolverSetup s = lc.setup();
  // at() throws for a line the setup does not have, so a wrong index in the table cannot pass
  // unnoticed.
  for (auto& [line, text] : lc.edits) s.lines.at(line).text = text;
  // The name reads like StopsWithMessageAndKeepsHeader/case3. Only the part after the slash is
  // used, which gives the folder limit-case3 and keeps the slash out of the path.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  SolverOutput out = run_solver(s, "limit-" + name.substr(name.rfind('/') + 1));
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.err.find(lc.message), std::string::npos) << out.err;
  EXPECT_EQ(out.report_lines.size(), lc.header_lines) << out.err;
  EXPECT_TRUE(out.profile_exists);
  EXPECT_TRUE(out.profile_lines.empty());
  // Only the I echo reached the console (the rectangle solvers with three rectangles and
  // meshgrid echo their counts too).
  EXPECT_EQ(split_lines(out.out).at(0), "10");
}

// duorect lines: 7 N, 10-13 profile, 14-17 zone, 18 NP. duoframe: 12 Nr. mesh: 3 Brx, 4 m_a,
// 6 Bry, 7 m_b; meshrods 21 Nr.
INSTANTIATE_TEST_SUITE_P(
    Guards, SolverLimits,
    ::testing::Values(
        LimitCase{setup_duorect, {{7, "1."}}, "N (elements per side) = 1 is below", 4},
        LimitCase{setup_duorect, {{7, "2.5"}}, "not a whole number", 4},
        LimitCase{setup_duorect, {{7, "200."}}, "1600 elements; it must have 1 to 1500", 4},
        LimitCase{setup_duorect, {{7, "-5."}}, "is below its least value 2", 4},
        LimitCase{setup_duoframe_rods, {{12, "0."}}, "Nr (elements per rod) = 0", 4},
        LimitCase{setup_duoframe_rods, {{12, "1.5"}}, "Nr (elements per rod) = 1.5", 4},
        LimitCase{setup_trinest, {{10, "200."}}, "2400 elements; it must have 1 to 2000", 4},
        LimitCase{setup_duorect, {{18, "0."}}, "NP (profile steps) = 0 is below", 4},
        LimitCase{setup_duorect, {{18, "10.5"}}, "NP (profile steps) = 10.5", 4},
        LimitCase{setup_duorect, {{18, "400"}}, "not a whole number", 4},
        LimitCase{setup_duorect, {{18, "1001."}}, "at most 1000", 4},
        LimitCase{setup_duorect, {{12, "10."}, {13, "-10."}}, "no usable length", 4},
        LimitCase{setup_duorect, {{14, "10."}, {15, "-10."}}, "less than one profile step", 4},
        LimitCase{setup_duorect, {{17, "40."}}, "beyond the last computed point 80", 4},
        LimitCase{setup_meshgrid, {{3, "1."}}, "Brx (conductors along X) = 1", 5},
        LimitCase{setup_meshgrid, {{6, "2.5"}}, "Bry (conductors along Y) = 2.5", 5},
        LimitCase{setup_meshgrid, {{4, "0."}}, "m_a (elements per opening along X) = 0", 5},
        LimitCase{setup_meshgrid, {{3, "100."}, {6, "100."}}, "it must have 1 to 6000", 5},
        LimitCase{setup_meshrods, {{7, "-1."}}, "m_b (elements per opening along Y) = -1", 5},
        LimitCase{setup_meshrods, {{21, "0."}}, "Nr (elements per rod) = 0", 5},
        LimitCase{setup_meshrods, {{13, "-10."}}, "less than one profile step", 5}),
    [](const ::testing::TestParamInfo<LimitCase>& info) {
      // The index keeps the names unique; inserting a case renumbers those after it.
      return "case" + std::to_string(info.index);
    });

// ---- The file frame.

TEST(SolverFiles, MissingInputCreatesNoOutput) {
  SolverSetup s = setup_duorect();
  // The folder stays empty because no input is written into it before the run. With no input to
  // open, the program must stop before it creates either output, unlike the next test, where the
  // input opens but cannot be used.
  std::string dir = fresh_folder("missing-input");
  SolverOutput out = run_in_folder(s, dir);
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.err.find("cannot open the input file DUORECT.TXT"), std::string::npos) << out.err;
  EXPECT_FALSE(out.report_exists);
  EXPECT_FALSE(out.profile_exists);
}

// Once the input is open, old results must not survive a failed read, or they could be taken for
// the results of this input.
TEST(SolverFiles, ShortOrBadInputLeavesEmptyOutputsOverStaleOnes) {
  struct Bad {
    const char* name;
    std::function<void(SolverSetup&)> edit;
    const char* message;
  };
  const Bad bad[] = {
      {"short", [](SolverSetup& s) { s.lines.resize(12); }, "ends after line 12"},
      {"non-number", [](SolverSetup& s) { s.lines[5].text = "abc"; },
       "line 6 (B): \"abc\" is not a number"},
      {"decimal-comma", [](SolverSetup& s) { s.lines[1].text = "0,5"; }, "is not a number"},
  };
  for (const Bad& b : bad) {
    SolverSetup s = setup_meshrods();
    b.edit(s);
    std::string dir = fresh_folder(std::string("bad-input-") + b.name);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program starts.
    std::ofstream(fs::path(dir) / s.input) << input_text(s);
    std::ofstream(fs::path(dir) / s.report) << "stale report\n";
    std::ofstream(fs::path(dir) / s.profile) << "stale profile\n";
    SolverOutput out = run_in_folder(s, dir);
    EXPECT_NE(out.status, 0) << b.name;
    EXPECT_NE(out.err.find(b.message), std::string::npos) << out.err;
    EXPECT_TRUE(out.report_exists && out.report_lines.empty()) << b.name;
    EXPECT_TRUE(out.profile_exists && out.profile_lines.empty()) << b.name;
  }
}

TEST(SolverFiles, InputNameDifferingInCaseIsUsed) {
  SolverSetup s = setup_trinest();
  std::string dir = fresh_folder("case-blind");
  // Written by hand under a lower-case name instead of s.input. The test tells the two names apart
  // only on a file system that distinguishes case.
  std::ofstream(fs::path(dir) / "trirect.txt") << input_text(s);
  SolverOutput out = run_in_folder(s, dir);
  EXPECT_EQ(out.status, 0) << out.err;
  // Four header lines and three result lines, so the run went to its end.
  EXPECT_EQ(out.report_lines.size(), 7u);
}

TEST(SolverFiles, SurprisingFieldsWarnButKeepTheirValue) {
  // Comments after the field and CR LF line ends are read as the plain file; a count without
  // a decimal point is read with its implied decimals and warned about.
  SolverSetup plain = setup_triframe_rods();
  SolverOutput ref = run_solver(plain, "warn-plain");
  SolverSetup noisy = plain;
  // Blanks pad the value to 12 characters, which puts the note beyond the ten columns of the
  // field. The carriage return at the end, followed by the newline, makes a CR LF line end.
  for (auto& l : noisy.lines) l.text = (l.text + "            ").substr(0, 12) + "note\r";
  SolverOutput out = run_solver(noisy, "warn-noisy");
  ASSERT_EQ(out.status, 0) << out.err;
  // The warnings go to standard error only, so the report and the profile must match the plain run
  // exactly.
  EXPECT_EQ(out.report_lines, ref.report_lines);
  EXPECT_EQ(out.profile_lines, ref.profile_lines);
  EXPECT_NE(out.err.find("text after column 10 is ignored"), std::string::npos);

  SolverSetup no_point = plain;
  // 10025000 / 100000 = 100.25. The equal report below shows that this is the resistivity of the
  // plain setup.
  no_point.lines[0].text = "10025000";  // 100.25 with five implied decimals
  SolverOutput np = run_solver(no_point, "warn-no-point");
  ASSERT_EQ(np.status, 0) << np.err;
  EXPECT_EQ(np.report_lines, ref.report_lines);
  EXPECT_NE(np.err.find("has no decimal point and reads as 100.25"), std::string::npos) << np.err;
}

// ---- Output files that cannot be written, planted links, endless lines.

std::string file_text(const fs::path& p) {
  // Gives an empty string for a file that does not exist, so a comparison with old text also
  // proves that the file is still there.
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(SolverFiles, FileThatCannotBeWrittenCompletelyFailsAndKeepsTheOldFiles) {
  // ulimit -f counts 1024-byte blocks. With 80 points the profile (about 2.4 kB) stays in the
  // write buffer until the close; with 400 points a write fails while the profile is written.
  // With no room at all the report fails as well (and so does the message: standard error is
  // a file under the same limit).
  const struct {
    const char* name;
    const char* limit;
    const char* NP;
    // Null where standard error has no room for the message either; the text checks are then
    // skipped.
    const char* message;
  } cases[] = {
      {"at-close", "1", "80.", "cannot write the file P-MREZA completely: File too large"},
      {"while-writing", "1", "400.", "cannot write the file P-MREZA completely: File too large"},
      {"no-room", "0", "80.", nullptr}};
  for (const auto& c : cases) {
    SolverSetup s = setup_meshgrid();
    s.lines[17].text = c.NP;
    std::string dir = fresh_folder(std::string("full-") + c.name);
    std::ofstream(fs::path(dir) / s.input) << input_text(s);
    std::ofstream(fs::path(dir) / s.report) << "old report\n";
    std::ofstream(fs::path(dir) / s.profile) << "old profile\n";
    // The prefix runs in the shell that starts the program, so the limit holds for the program and
    // not for the test itself.
    SolverOutput out = run_in_folder(s, dir, std::string("ulimit -f ") + c.limit + ";");
    EXPECT_NE(out.status, 0) << c.name;
    if (c.message) {
      EXPECT_NE(out.err.find(c.message), std::string::npos) << c.name << ": " << out.err;
      // The report is short enough to fit in one block, so only the profile may be named as
      // failing. Even so the finished report must not replace the old one: the two files change
      // together or not at all.
      EXPECT_EQ(out.err.find("ru-MREZA"), std::string::npos) << c.name << ": " << out.err;
    }
    // Neither output replaced the old files, and no new file is left behind.
    EXPECT_EQ(file_text(fs::path(dir) / s.report), "old report\n") << c.name;
    EXPECT_EQ(file_text(fs::path(dir) / s.profile), "old profile\n") << c.name;
    // Hidden files are where an unfinished output would remain after a failure.
    EXPECT_EQ(hidden_files(dir), std::vector<std::string>{}) << c.name;
  }
}

// Opening an output name for writing would follow a link and change its target. Putting a finished
// file in place of the name replaces the link itself, which is what the checks on both folders
// establish.
TEST(SolverFiles, PlantedLinksAreReplacedNeverFollowed) {
  SolverSetup s = setup_duorect();
  SolverOutput ref = run_solver(s, "links-reference");
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::string dir = fresh_folder("links");
  std::string outside = fresh_folder("links-outside");
  std::ofstream(fs::path(dir) / s.input) << input_text(s);
  std::ofstream(fs::path(outside) / "precious") << "keep me\n";
  // The report's name points at a file someone cares about, the profile's at a file that does
  // not exist yet.
  fs::create_symlink(fs::path(outside) / "precious", fs::path(dir) / s.report);
  // Opening this link for writing would create the target, so the absence of the file afterwards
  // shows that the link was not followed.
  fs::create_symlink(fs::path(outside) / "created", fs::path(dir) / s.profile);
  SolverOutput out = run_in_folder(s, dir);
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(file_text(fs::path(outside) / "precious"), "keep me\n");
  EXPECT_FALSE(fs::exists(fs::path(outside) / "created"));
  for (const std::string& name : {s.report, s.profile}) {
    // is_symlink looks at the name itself while is_regular_file follows links, so the second check
    // alone would also accept a link to a file.
    EXPECT_FALSE(fs::is_symlink(fs::path(dir) / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / name)) << name;
  }
  EXPECT_EQ(out.report_lines, ref.report_lines);
  EXPECT_EQ(out.profile_lines, ref.profile_lines);
  EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
  // A new file gets the permissions of any new file, not those of a private scratch file.
  EXPECT_NE(fs::status(fs::path(dir) / s.report).permissions() & fs::perms::owner_write,
            fs::perms::none);
}

TEST(SolverFiles, NameThatCannotBeReplacedFailsAndPutsNeitherFileInPlace) {
  SolverSetup s = setup_duorect();
  std::string dir = fresh_folder("report-is-folder");
  std::ofstream(fs::path(dir) / s.input) << input_text(s);
  // A file cannot be renamed over a directory, so the report fails at the very last step, when its
  // content is already complete.
  fs::create_directory(fs::path(dir) / s.report);
  SolverOutput out = run_in_folder(s, dir);
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.err.find("cannot put the file ru-DUORECT in place"), std::string::npos) << out.err;
  EXPECT_TRUE(fs::is_directory(fs::path(dir) / s.report));
  // The profile could have been put in place without trouble, but a profile without its report
  // would be half a result.
  EXPECT_FALSE(fs::exists(fs::path(dir) / s.profile));
  EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
}

TEST(SolverFiles, OverlongLineIsReportedWithItsNumber) {
  SolverSetup s = setup_meshgrid();
  // Hides the outer Case within this test. Here plant creates the input itself, because one of the
  // inputs is a link and not a text.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* message;
  };
  const Case cases[] = {
      {"endless",
       [&](const std::string& dir) { fs::create_symlink("/dev/zero", fs::path(dir) / s.input); },
       "MREZA.TXT line 1 (rho) is longer than 4096 bytes"},
      {"third-line",
       [&](const std::string& dir) {
         SolverSetup t = s;
         // 3 + 5000 = 5003 bytes, over the limit although the value stands within the first ten
         // columns. The endless case reads /dev/zero, which never delivers a newline, so without a
         // limit the read would not end.
         t.lines[2].text = "20." + std::string(5000, ' ');
         std::ofstream(fs::path(dir) / t.input) << input_text(t);
       },
       "MREZA.TXT line 3 (A) is longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    std::string dir = fresh_folder(std::string("long-line-") + c.name);
    c.plant(dir);
    // Only the report has an old version here, so the checks below cover both an output that is
    // emptied and one that is newly created.
    std::ofstream(fs::path(dir) / s.report) << "stale report\n";
    SolverOutput out = run_in_folder(s, dir);
    EXPECT_NE(out.status, 0) << c.name;
    EXPECT_NE(out.err.find(c.message), std::string::npos) << c.name << ": " << out.err;
    // A read failure leaves both outputs empty, as any unreadable input does.
    EXPECT_TRUE(out.report_exists && out.report_lines.empty()) << c.name;
    EXPECT_TRUE(out.profile_exists && out.profile_lines.empty()) << c.name;
    EXPECT_EQ(hidden_files(dir), std::vector<std::string>{}) << c.name;
  }
  // A line of exactly the limit is still read: the value and blanks after the field.
  SolverSetup t = s;
  // 3 + 4093 = 4096 bytes, the longest line still accepted; one more blank would exceed the limit.
  t.lines[2].text = "20." + std::string(4096 - 3, ' ');
  SolverOutput out = run_solver(t, "long-line-at-limit");
  EXPECT_EQ(out.status, 0) << out.err;
}

}  // namespace
