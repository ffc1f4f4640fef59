// Fixed-width numeric field reader for the solvers' input lines.
// The field is rebuilt as a decimal string with an explicit exponent and converted by strtof,
// so the value is the correctly rounded single-precision number of what the field says.
#include "earth/common/earth_field.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

bool is_blank(char ch) { return ch == ' '; }

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Parses the blank-free field text: [sign] digits [. digits] [exponent]. The exponent is a
// letter E or D with an optional sign, or a bare sign, followed by digits.
bool parse_field(const std::string& text, int decimals, float* value, bool* no_point) {
  size_t pos = 0;
  std::string mantissa;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) mantissa += text[pos++];
  bool point = false;
  int digits = 0;
  while (pos < text.size()) {
    char ch = text[pos];
    if (std::isdigit(static_cast<unsigned char>(ch))) {
      mantissa += ch;
      ++digits;
    } else if (ch == '.' && !point) {
      mantissa += ch;
      point = true;
    } else {
      break;
    }
    ++pos;
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (pos < text.size()) {
    char ch = text[pos];
    if (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D')
      ++pos;
    else if (ch != '+' && ch != '-')
      return false;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    size_t exp_start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      if (exponent < 100000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == exp_start || pos != text.size()) return false;
    if (negative) exponent = -exponent;
  }
  if (!point) exponent -= decimals;
  std::string number = mantissa + "e" + std::to_string(exponent);
  *value = std::strtof(number.c_str(), nullptr);
  *no_point = !point;
  return true;
}

}  // namespace

EarthFieldResult earth_read_field(std::string_view line, EarthFieldFormat format) {
  EarthFieldResult result;
  line = strip_line_end(line);
  size_t width = static_cast<size_t>(format.width);
  std::string_view field = line.substr(0, width);
  if (line.size() > width) {
    for (char ch : line.substr(width))
      if (!is_blank(ch)) result.text_past_field = true;
  }
  std::string text;
  for (char ch : field)
    if (!is_blank(ch)) text += ch;
  if (text.empty()) return result;  // an empty field reads as 0
  if (!parse_field(text, format.decimals, &result.value, &result.no_point))
    result.status = EarthFieldStatus::NotANumber;
  return result;
}
