// Date and time values: parsing of date and time tokens and the date and time labels.
#include "plot/graph/dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plot/graph/graph.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"

// Turns date and time tokens into numbers counted in days and prints such numbers back as labels.
// date_parse checks digits and separators first and only then hands the token to the time or the
// date reader. Day 1 is 1 January of year 0. Parsing and printing share the current graph's base
// day, the configured field order and the leap rule, so a change to one direction needs the
// matching change in the other.
const char* date_seconds_format = nullptr;

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool leap(int year) { return year % 4 == 0; }
int month_days(int month, int year) { return kMonthDays[month] + (month == 1 && leap(year)); }

int two_digits(const char* t, size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); }

// The graph's base day, or 0 when it has none.
int base_day() { return graph_current && graph_current->base_day != -1 ? graph_current->base_day : 0; }

int parse_time(const char* t, size_t len, float* value) {
    double decimals = 0;
    int count = 0;
    if (len > 8) {
        if (t[8] != '.') return 0;
        for (size_t i = 9; i < len; ++i) {
            if (t[i] < '0' || t[i] > '9') return 0;
            ++count;
        }
        decimals = std::atof(t + 8);
    }
    const double f = (two_digits(t, 0) * 3600.0 + two_digits(t, 3) * 60.0 + two_digits(t, 6) + decimals) / 86400.0;
    CurveRecord* p = cstyle_pending_curve;
    // The count is only ever raised, so the token with the most decimals decides; the clamp keeps
    // it within int8_t.
    if (p && count > p->decimals) p->decimals = int8_t(count > 127 ? 127 : count);
    *value = float(f);
    return 2;
}

int parse_date(const char* t, size_t len, float* value) {
    size_t year_pos = 6;
    if (len == 10) {
        if (t[8] < '0' || t[8] > '9' || t[9] < '0' || t[9] > '9') return 0;
        year_pos = 8;  // a four-digit year counts by its last two digits
    } else if (len != 8) {
        return 0;
    }
    const int field[3] = {two_digits(t, 0), two_digits(t, 3), two_digits(t, year_pos)};
    // order holds the positions of month, day and year in the token: with 1, 0, 2 the month of
    // 14/03/98 is field[1].
    const BYTE* order = app_settings.date_order;
    const int month = field[order[0] % 3], day = field[order[1] % 3], year = field[order[2] % 3];
    int days = day;
    // Adds the months before this one; m < 12 keeps the table index in range for a month field
    // such as 99.
    for (int m = 0; m + 1 < month && m < 12; ++m) days += month_days(m, year);
    // Adds the leap days of earlier years: 1 March of year 4 gives 1 + 31 + 29 + 1460 + 1 = 1522.
    days += year * 365 + (year + 3) / 4;
    if (graph_current && graph_current->base_day != -1) {
        days -= graph_current->base_day;
        if (days < -15000) days += 36525;  // two-digit years of the next century
    }
    *value = float(days);
    return 1;
}

}  // namespace

int date_parse(const char* t, float* value) {
    const size_t len = std::strlen(t);
    auto digit = [&](size_t i) { return i < len && t[i] >= '0' && t[i] <= '9'; };
    // Both readers index the token without checks of their own, so the length and these six digits
    // must be settled here.
    if (len < 8 || !digit(0) || !digit(1) || !digit(3) || !digit(4) || !digit(6) || !digit(7)) return 0;
    const char sep = char(app_settings.date_separator);
    if (t[2] == ':' && t[5] == ':') return parse_time(t, len, value);
    if (t[2] == sep && t[5] == sep) return parse_date(t, len, value);
    return 0;
}

void date_format_date(double value, char* out) {
    int day = int(value) + base_day(), year = 0, month = 0;
    while (day > (leap(year) ? 366 : 365)) day -= leap(year) ? 366 : 365, ++year;
    while (month < 11 && day > month_days(month, year)) day -= month_days(month, year), ++month;
    int field[3] = {0, 0, 0};
    const BYTE* order = app_settings.date_order;
    field[order[2] % 3] = year % 100;
    field[order[1] % 3] = day;
    field[order[0] % 3] = month + 1;
    const char sep = char(app_settings.date_separator);
    char text[48];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", field[0], sep, field[1], sep, field[2]);
    std::memcpy(out, text, 8);
    out[8] = 0;
}

void date_format_time(double value, char* out, bool elapsed) {
    const double f = value - std::floor(value);
    // An elapsed value of 1.5 gives 43200 + 86400 seconds, printed as 36:00:00.
    const long s = std::lround(f * 86400.0) + (elapsed ? long(std::floor(value)) * 86400 : 0);
    std::snprintf(out, 32, "%02ld:%02ld:%02ld", s / 3600, s % 3600 / 60, s % 60);
}

void date_format_label(double value, char* out, int flags, char sep) {
    out[0] = 0;
    // Written as a negation so that NaN is turned away too.
    if (!(std::fabs(value) < 1e8)) return;  // no date or time that far out
    char date[16] = "", time[32] = "";
    if (flags & 1) date_format_date(value, date);
    if ((flags & 2) && (!(flags & 1) || sep)) date_format_time(value, time, !(flags & 1));
    if (date[0] && time[0]) std::snprintf(out, 64, "%s%c%s", date, sep, time);
    else std::snprintf(out, 64, "%s%s", date, time);
}
