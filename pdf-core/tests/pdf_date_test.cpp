/*
 * Checks the conversion between clock times and PDF date strings in both directions, and the clock
 * behind the current date. Writing is tested against fixed UTC texts, and reading against
 * milliseconds since 1970, with no value for text that is not a usable date. The clock is
 * process-wide state that a scoped object replaces and gives back, so nested scopes must end in
 * reverse order. The last test changes the process locale and has to restore it before it ends.
 */
#include "pdf-core/document/pdf_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <optional>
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

TEST(PdfDate, ReadsPdfDatesAsMilliseconds) {
  // The count is signed and is turned into an unsigned number, so this helper is only for times
  // from 1970 on; an earlier one would wrap to a huge value.
  const auto ms = [](system_clock::time_point t) {
    return std::optional<std::uint64_t>(duration_cast<milliseconds>(t.time_since_epoch()).count());
  };
  // The moment most cases below share. 21:11:51 at +01'00' is one hour less in UTC, and 18:41:51
  // at -01'30 is an hour and a half more; both give 20:11:51.
  const auto t2021 = sys_days{year{2021} / 1 / 4} + hours{20} + minutes{11} + seconds{51};
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"D:20210104201151Z00'00'", ms(t2021)},
      {"D:20210104201151Z", ms(t2021)},
      {"20210104201151", ms(t2021)},                 // without "D:"
      {"D:20210104211151+01'00'", ms(t2021)},        // an offset east of Greenwich
      {"D:20210104184151-01'30", ms(t2021)},         // west, the last quote left out
      {"D:2021", ms(sys_days{year{2021} / 1 / 1})},  // the parts not given are their first values
      {"D:202101042011", ms(t2021 - seconds{51})},
      {"D:19700101000000Z", ms(system_clock::time_point{})},
      {"D:19691231235959Z", std::nullopt},  // before 1970
      {"D:20210230120000Z", std::nullopt},  // no such day
      {"D:20210104250000Z", std::nullopt},
      {"D:21", std::nullopt},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_date_ms(c.text), c.expected) << c.text;
  // What pdf_date writes reads back to the same second.
  EXPECT_EQ(pdf_date_ms(pdf_date(t2021 + milliseconds{700})), ms(t2021));
}

TEST(PdfDate, ClockCanBeReplacedForAScope) {
  // The real clock moves between calls, so only the form of the text can be checked here.
  const std::regex shape(R"(D:\d{14}Z00'00')");
  EXPECT_TRUE(std::regex_match(current_pdf_date(), shape));
  {
    // 1970 had 365 days, so this many hours after the epoch is midnight on 1 January 1971.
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
  // Skips the two characters of "D:" and takes the four digits of the year.
  EXPECT_EQ(current_pdf_date().substr(2, 4), std::to_string(year_now));
}

TEST(PdfDate, DigitsIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string the pointer leads to.
  const std::string saved = previous ? previous : "C";
  // Systems spell the name in either way. A failed setlocale leaves the locale as it was, so the
  // skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8")) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  const std::string text = pdf_date(sys_days{year{2023} / 11 / 5} + hours{1} + minutes{2} + seconds{3});
  // Restored before the check, as the locale belongs to the whole process and later tests would
  // otherwise run under the German one.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "D:20231105010203Z00'00'");
}

}  // namespace
}  // namespace quorvan::core
