// Reads one value from one input line as a fixed-width numeric field with implied decimals,
// the way the solvers' input files are laid out (one value per line, columns 1..width).
#pragma once

#include <string_view>

enum class EarthFieldStatus { Ok, NotANumber };

// The result of reading one field. The flags report inputs that the fixed-field rules read in a
// surprising way; the value is still the one those rules give.
struct EarthFieldResult {
  EarthFieldStatus status = EarthFieldStatus::Ok;
  float value = 0.0f;
  bool no_point = false;         // digits without a decimal point: scaled by the implied decimals
  bool text_past_field = false;  // non-blank characters after the field's last column
};

// Width and implied decimals of the two layouts the solvers use.
struct EarthFieldFormat {
  int width;
  int decimals;
};
inline constexpr EarthFieldFormat EARTH_F5_10{5, 10};
inline constexpr EarthFieldFormat EARTH_F10_5{10, 5};

// Reads the field from one line (a trailing CR or LF is ignored). Blanks inside the field are
// ignored, an empty field is 0, a field with a decimal point is taken as written (an exponent
// applies on top), a field without one is an integer scaled by 10^-decimals.
EarthFieldResult earth_read_field(std::string_view line, EarthFieldFormat format);
