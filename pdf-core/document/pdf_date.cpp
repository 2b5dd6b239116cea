/*
 * Writes time points as PDF date text and reads such text back as milliseconds, working in UTC.
 * The current time comes from one clock shared by the process, and a mutex guards both reading and
 * swapping it. Scoped replacements nest: each keeps the clock it displaced, so they must end in
 * reverse order of their start.
 */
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

// An empty function stands for the system clock. Callers hold clock_mutex() while they use the
// reference.
UtcClock& installed_clock() {
  static UtcClock clock;
  return clock;
}

}  // namespace

std::string pdf_date(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: one second
  // before the epoch gives 1969-12-31 23:59:59.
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
    // The installed clock runs under the lock, so it must not call current_pdf_date() or create a
    // ScopedPdfDateClock itself.
    now = installed_clock() ? installed_clock()() : std::chrono::system_clock::now();
  }
  return pdf_date(now);
}

// "D:20240229120000+02'00'" reads as 29 February 2024, 12:00, offset 120 minutes, and so names
// 10:00 UTC.
std::optional<std::uint64_t> pdf_date_ms(std::string_view text) {
  using namespace std::chrono;
  if (text.starts_with("D:")) text.remove_prefix(2);
  std::size_t at = 0;
  // The next `n` digits as a number; -1 when they are not there.
  auto digits = [&](std::size_t n) -> int {
    if (at + n > text.size()) return -1;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text[at + i];
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    at += n;
    return v;
  };
  const int y = digits(4);
  if (y < 0) return std::nullopt;
  int parts[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
  for (int& part : parts) {
    const int v = digits(2);
    // The first missing pair ends the fields and the rest keep their defaults: "202405" is
    // midnight on 1 May 2024.
    if (v < 0) break;
    part = v;
  }
  const year_month_day ymd{year(y), month(static_cast<unsigned>(parts[0])), day(static_cast<unsigned>(parts[1]))};
  if (!ymd.ok() || parts[2] > 23 || parts[3] > 59 || parts[4] > 59) return std::nullopt;
  long long offset_min = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const int oh = digits(2);
    if (oh < 0 || oh > 23) return std::nullopt;
    if (at < text.size() && text[at] == '\'') ++at;
    const int om = digits(2);
    // Offset minutes that are missing or above 59 count as zero, while a bad offset hour rejects
    // the text.
    offset_min = sign * (oh * 60LL + (om > 0 && om < 60 ? om : 0));
  }
  const auto t = sys_days(ymd) + hours(parts[2]) + minutes(parts[3]) + seconds(parts[4]) - minutes(offset_min);
  const long long ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  if (ms < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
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
