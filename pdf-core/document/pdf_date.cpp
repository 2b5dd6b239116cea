#include "pdf-core/document/pdf_date.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace quorvan::core {
namespace {

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}

UtcClock& installed_clock() {
  static UtcClock clock;
  return clock;
}

}  // namespace

std::string pdf_date(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  hh_mm_ss<seconds> hms{floor<seconds>(t - days)};
  int y = static_cast<int>(ymd.year());
  unsigned mo = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
  long h = hms.hours().count(), mi = hms.minutes().count(), s = hms.seconds().count();
  if (y < 0) {
    y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  } else if (y > 9999) {
    y = 9999, mo = 12, d = 31, h = 23, mi = 59, s = 59;
  }
  // Integers only: the locale cannot change these digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "D:%04d%02u%02u%02ld%02ld%02ldZ00'00'", y, mo, d, h, mi, s);
  return buf;
}

std::string current_pdf_date() {
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard guard(clock_mutex());
    now = installed_clock() ? installed_clock()() : std::chrono::system_clock::now();
  }
  return pdf_date(now);
}

ScopedPdfDateClock::ScopedPdfDateClock(UtcClock clock) {
  std::lock_guard guard(clock_mutex());
  previous_ = std::exchange(installed_clock(), std::move(clock));
}

ScopedPdfDateClock::~ScopedPdfDateClock() {
  std::lock_guard guard(clock_mutex());
  installed_clock() = std::move(previous_);
}

}  // namespace quorvan::core
