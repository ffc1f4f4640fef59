// Report field formatting for the solvers.
#include "earth/common/earth_format.h"

#include <cmath>
#include <cstdio>

namespace {

// Text exactly as long as the field is kept whole. Only longer text becomes asterisks, so 1234 in
// 3 columns gives "***" and the later columns of a line stay in place.
std::string fit(std::string text, int width) {
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string earth_format_int(long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", value);
  return fit(buf, width);
}

std::string earth_format_fixed(float value, int width, int decimals) {
  if (std::isnan(value)) return fit("NaN", width);
  if (std::isinf(value)) return fit(value > 0 ? "Infinity" : "-Infinity", width);
  char buf[64];
  // The # flag keeps the point when no decimals are printed, so 5 gives "5." and not "5".
  int n = std::snprintf(buf, sizeof buf, decimals == 0 ? "%#.*f" : "%.*f", decimals,
                        static_cast<double>(value));
  // snprintf returns the length it needed, so a result of 64 or more was cut short and must not be
  // shown as a number.
  if (n < 0 || n >= static_cast<int>(sizeof buf))
    return std::string(static_cast<size_t>(width), '*');
  return fit(buf, width);
}

std::string earth_format_free(float value) {
  char buf[32];
  // Nine significant digits are enough for any finite float to be read back as the same value.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  return buf;
}
