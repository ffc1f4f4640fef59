// Report fields: right-aligned integers and fixed-point reals, asterisks when too wide.
#include <gtest/gtest.h>

#include <cmath>

#include "earth/common/earth_format.h"
#include "earth/common/earth_run.h"

namespace {

// Pins the labels and spacing as well as the numbers. Values take ten columns with four decimals,
// so 100000.0000, at eleven characters, turns into asterisks while its label and unit stay.
TEST(EarthFormat, ResultLines) {
  EXPECT_EQ(earth_resistance_line(0.5f, 10.0f),
            "     Ruzemljenja=    0.5000oma     NAPON=   10.0000kV");
  EXPECT_EQ(earth_step_line(1.12224f), "     MAX. POTENCIJALNA RAZLIKA KORAKA=    1.1222kV");
  EXPECT_EQ(earth_touch_line(0.0f), "     MAX. POTENCIJALNA RAZLIKA DODIRA=    0.0000kV");
  EXPECT_EQ(earth_resistance_line(100000.0f, 1.0f),
            "     Ruzemljenja=**********oma     NAPON=    1.0000kV");
}

TEST(EarthFormat, Fields) {
  struct Case {
    float value;
    int width, decimals;
    const char* text;
  };
  // The sign and the point count towards the width: -9999.5000 just fits ten columns and
  // -10000.0000 does not. The float nearest 99999.99 prints as 99999.9922, and zero decimals still
  // leave the point, as in "5.".
  const Case cases[] = {
      {0.5f, 10, 4, "    0.5000"},      {99999.99f, 10, 4, "99999.9922"},
      {100000.0f, 10, 4, "**********"}, {-9999.5f, 10, 4, "-9999.5000"},
      {-10000.0f, 10, 4, "**********"}, {5.0f, 4, 0, "  5."},
      {12345.0f, 4, 0, "****"},         {3.0f, 5, 1, "  3.0"},
      {3.0f, 6, 1, "   3.0"},           {NAN, 10, 4, "       NaN"},
      {INFINITY, 10, 4, "  Infinity"},  {-INFINITY, 5, 1, "*****"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(earth_format_fixed(c.value, c.width, c.decimals), c.text) << c.value;
  EXPECT_EQ(earth_format_int(1500, 5), " 1500");
  EXPECT_EQ(earth_format_int(52, 5), "   52");
  EXPECT_EQ(earth_format_int(99999, 5), "99999");
  EXPECT_EQ(earth_format_int(100000, 5), "*****");
  // Four digits plus the sign need five columns, one more than the width.
  EXPECT_EQ(earth_format_int(-1000, 4), "****");
  EXPECT_EQ(earth_format_int(5, 4), "   5");
}

}  // namespace
