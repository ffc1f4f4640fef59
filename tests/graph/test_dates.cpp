// Date and time values: tokens to day numbers and fractions of a day, and labels back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/graph/dates.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"
#include "tests/support/reset_all.h"

namespace {

class Dates : public ::testing::Test {
protected:
    void SetUp() override {
        test_reset_all();
        graph_add();
    }
    void TearDown() override { test_reset_all(); }
    static std::string label(double v, int flags, char sep = 0) {
        char out[64];
        date_format_label(v, out, flags, sep);
        return out;
    }
};

TEST_F(Dates, TokensParse) {
    struct Case {
        const char* token;
        int kind;
        float value;
    };
    const std::vector<Case> cases = {
        {"01/01/00", 1, 1},
        {"03/01/96", 1, 35125},  // February of a leap year has 29 days
        {"12/31/95", 1, 35064},
        {"03/01/1996", 1, 35125},  // a four-digit year counts by its last two digits
        {"12:00:00", 2, 0.5f},
        {"00:00:30.5", 2, float(30.5 / 86400)},
        {"1/5/99", 0, 0},  // one-digit fields are padded by the reader, not here
        {"03/01/9", 0, 0},
        {"03-01-96", 0, 0},
        {"03/01:96", 0, 0},
        {"12:00:00x", 0, 0},
        {"12:00:00.5x", 0, 0},
        {"03/01/96x", 0, 0},
    };
    for (const Case& c : cases) {
        float v = -1;
        EXPECT_EQ(date_parse(c.token, &v), c.kind) << c.token;
        if (c.kind) {
            EXPECT_FLOAT_EQ(v, c.value) << c.token;
        }
    }
}

TEST_F(Dates, TimeDecimalsRaiseThePendingCurvesDecimals) {
    ASSERT_TRUE(cstyle_new_curve_record());
    float v;
    date_parse("00:00:01.250", &v);
    date_parse("00:00:01.5", &v);
    EXPECT_EQ(cstyle_pending_curve->decimals, 3);
}

TEST_F(Dates, BaseDayAndTheCenturyWrap) {
    float v;
    graph_current->base_day = 36161;  // 01/01/99
    ASSERT_EQ(date_parse("01/05/99", &v), 1);
    EXPECT_FLOAT_EQ(v, 4);
    ASSERT_EQ(date_parse("01/05/00", &v), 1);  // 5 - 36161 lies below -15000: the next century
    EXPECT_FLOAT_EQ(v, 369);
    // Labels count from the base day again.
    EXPECT_EQ(label(4, 1), "01/05/99");
    EXPECT_EQ(label(369, 1), "01/05/00");
}

TEST_F(Dates, EveryDayOfACenturyFormatsBackToItself) {
    for (int day = 1; day <= 36525; ++day) {
        const std::string text = label(day, 1);
        float v = 0;
        ASSERT_EQ(date_parse(text.c_str(), &v), 1) << day;
        ASSERT_EQ(int(v), day) << text;
    }
}

TEST_F(Dates, FieldOrderAndSeparator) {
    app_settings.date_order[0] = 1;  // month second: dd.mm.yy
    app_settings.date_order[1] = 0;
    app_settings.date_separator = '.';
    float v;
    ASSERT_EQ(date_parse("01.03.96", &v), 1);
    EXPECT_FLOAT_EQ(v, 35125);
    EXPECT_EQ(label(35125, 1), "01.03.96");
    EXPECT_EQ(date_parse("03/01/96", &v), 0);
}

TEST_F(Dates, Labels) {
    EXPECT_EQ(label(0.5, 2), "12:00:00");
    EXPECT_EQ(label(1.5, 2), "36:00:00");  // a time alone counts elapsed hours
    EXPECT_EQ(label(35125.25, 3, ' '), "03/01/96 06:00:00");
    EXPECT_EQ(label(35125.25, 3), "03/01/96");  // no separator: the date alone
    EXPECT_EQ(label(35125.25, 0), "");
    EXPECT_EQ(label(1e9, 3, ' '), "");  // nothing that far out
    EXPECT_EQ(label(std::nan(""), 1), "");
}

}  // namespace
