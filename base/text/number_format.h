#pragma once
// Locale-free number text. GTK sets the process locale, so nothing here may use printf-family %f.

#include <string>

namespace quorvan::base {

// Shortest text that reads back as the same float; whole values end in ".0"; not finite gives "null".
std::string json_float(float v);
// The same for doubles.
std::string json_double(double v);
// Plain decimal for PDF content and objects: no exponent, no trailing zeros, "0" for -0 and non-finite.
std::string pdf_number(double v);
// Plain decimal with at most `decimals` digits after the point, trailing zeros dropped.
std::string pdf_number_fixed(double v, int decimals);
// Shortest plain decimal that reads back as the same float: 692, 238.7, 0.5; "0" for -0 and non-finite.
std::string pdf_float(float v);
// Exactly `decimals` digits after the point, zeros kept: 595.00, 0.80; "0" for non-finite.
std::string pdf_number_digits(double v, int decimals);

}  // namespace quorvan::base
