// The fixed-field reader of the solvers' input lines, both layouts, as one table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "earth/common/earth_field.h"

namespace {

struct FieldCase {
  const char* line;
  const char* f5_10;  // expected value as decimal text, or nullptr for "not a number"
  const char* f10_5;
  bool no_point_f5, past_field_f5;
};

const FieldCase kCases[] = {
    {"25", "2.5e-9", "2.5e-4", true, false},
    {"3", "3e-10", "3e-5", true, false},
    {"3.", "3", "3", false, false},
    {"0.0125", "0.012", "0.0125", false, true},  // the last digit lies beyond column 5
    {"", "0", "0", false, false},
    {"     ", "0", "0", false, false},
    {"   10.0", "1e-9", "10", true, true},  // the point is pushed out of the 5-column field
    {"1 0.", "10", "10", false, false},
    {"10. 20.", "10.2", nullptr, false, true},
    {"1.5E2", "150", "150", false, false},
    {"1.5+2", "150", "150", false, false},
    {"1D2", "1e-8", "1e-3", true, false},
    {"-10.", "-10", "-10", false, false},
    {"1.5\r", "1.5", "1.5", false, false},
    {"1.5\r\n", "1.5", "1.5", false, false},
    {"100.      rho", "100", "100", false, true},
    {"abc", nullptr, nullptr, false, false},
    {"0,5", nullptr, nullptr, false, false},
    {"1.2.", nullptr, nullptr, false, false},
    {"-", nullptr, nullptr, false, false},
    {"1E", nullptr, nullptr, false, false},
};

void check(const char* line, EarthFieldFormat format, const char* expected) {
  EarthFieldResult r = earth_read_field(line, format);
  if (!expected) {
    EXPECT_EQ(r.status, EarthFieldStatus::NotANumber) << '"' << line << '"';
    return;
  }
  ASSERT_EQ(r.status, EarthFieldStatus::Ok) << '"' << line << '"';
  EXPECT_EQ(r.value, std::strtof(expected, nullptr)) << '"' << line << "\" width " << format.width;
}

TEST(EarthField, ReadsBothLayouts) {
  for (const FieldCase& c : kCases) {
    check(c.line, EARTH_F5_10, c.f5_10);
    check(c.line, EARTH_F10_5, c.f10_5);
  }
}

TEST(EarthField, FlagsSurprisingFieldsUnderFiveColumns) {
  for (const FieldCase& c : kCases) {
    if (!c.f5_10) continue;
    EarthFieldResult r = earth_read_field(c.line, EARTH_F5_10);
    EXPECT_EQ(r.no_point, c.no_point_f5) << '"' << c.line << '"';
    EXPECT_EQ(r.text_past_field, c.past_field_f5) << '"' << c.line << '"';
  }
}

TEST(EarthField, ValuesScaleExactlyByPowersOfTen) {
  // Correct rounding: "400" with 10 implied decimals is the float nearest 4e-8.
  EXPECT_EQ(earth_read_field("400", EARTH_F5_10).value, 4e-8f);
  EXPECT_EQ(earth_read_field("0.1", EARTH_F10_5).value, 0.1f);
  EXPECT_EQ(earth_read_field("12345", EARTH_F10_5).value, 0.12345f);
}

}  // namespace
