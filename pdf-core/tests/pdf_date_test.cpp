#include "pdf-core/document/pdf_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <regex>

namespace quorvan::core {
namespace {
using namespace std::chrono;

TEST(PdfDate, WritesUtcTimesAsPdfDates) {
  struct Case {
    system_clock::time_point t;
    const char* text;
  } cases[] = {
      {system_clock::time_point{}, "D:19700101000000Z00'00'"},
      {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} + milliseconds{999},
       "D:20240229235959Z00'00'"},  // parts of a second are cut, never rounded up
      {sys_days{year{2000} / 1 / 1} + hours{7} + minutes{8} + seconds{9}, "D:20000101070809Z00'00'"},
      {sys_days{year{1969} / 12 / 31} + hours{23} + minutes{59} + seconds{58} + milliseconds{500},
       "D:19691231235958Z00'00'"},  // before 1970 too
      {sys_days{year{2200} / 12 / 31} + hours{23}, "D:22001231230000Z00'00'"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_date(c.t), c.text);
}

TEST(PdfDate, ClockCanBeReplacedForAScope) {
  const std::regex shape(R"(D:\d{14}Z00'00')");
  EXPECT_TRUE(std::regex_match(current_pdf_date(), shape));
  {
    ScopedPdfDateClock fixed([] { return system_clock::time_point{} + hours{24 * 365}; });
    EXPECT_EQ(current_pdf_date(), "D:19710101000000Z00'00'");
    {
      ScopedPdfDateClock inner([] { return system_clock::time_point{}; });
      EXPECT_EQ(current_pdf_date(), "D:19700101000000Z00'00'");
    }
    EXPECT_EQ(current_pdf_date(), "D:19710101000000Z00'00'");  // the outer clock again
  }
  // The system clock again: this year, not 1971.
  const int year_now = static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
  EXPECT_EQ(current_pdf_date().substr(2, 4), std::to_string(year_now));
}

TEST(PdfDate, DigitsIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8")) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  const std::string text = pdf_date(sys_days{year{2023} / 11 / 5} + hours{1} + minutes{2} + seconds{3});
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "D:20231105010203Z00'00'");
}

}  // namespace
}  // namespace quorvan::core
