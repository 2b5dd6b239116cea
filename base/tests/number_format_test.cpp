/*
 * Compares the PDF number writers with exact strings: no exponent even at 1e20, no minus sign on a
 * zero, and "0" for the NaN and infinity cases.
 */
#include "base/text/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorvan::base {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberFormat, PdfNumbersArePlainDecimals) {
  // pdf_number_fixed takes its count as a maximum, so 2.5 with 3 stays "2.5", while
  // pdf_number_digits pads, so 595 with 2 is "595.00". At two places -0.001 rounds to zero and
  // loses its sign.
  struct Case {
    std::string got, want;
  } cases[] = {
      {pdf_number(692), "692"},
      {pdf_number(0.5), "0.5"},
      {pdf_number(-0.0), "0"},
      {pdf_number(1e20), "100000000000000000000"},
      {pdf_number(kNan), "0"},
      {pdf_number_fixed(1.23456, 2), "1.23"},
      {pdf_number_fixed(2.5, 3), "2.5"},
      {pdf_number_fixed(-0.001, 2), "0"},
      {pdf_number_fixed(kInf, 2), "0"},
      {pdf_float(238.7f), "238.7"},
      {pdf_float(0.1f), "0.1"},
      {pdf_float(-std::numeric_limits<float>::infinity()), "0"},
      {pdf_number_digits(595, 2), "595.00"},
      {pdf_number_digits(0.8, 2), "0.80"},
      {pdf_number_digits(kNan, 2), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace quorvan::base
