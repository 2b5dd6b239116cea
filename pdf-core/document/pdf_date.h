#pragma once
// PDF date strings of the current UTC time, behind a clock that tests can replace so that the
// documents they write are reproducible.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

using UtcClock = std::function<std::chrono::system_clock::time_point()>;

// "D:YYYYMMDDHHmmSSZ00'00'" of `t` in UTC. Years outside 0..9999 are held at the nearer end.
std::string pdf_date(std::chrono::system_clock::time_point t);
// pdf_date of the clock's current time.
std::string current_pdf_date();
// The time a PDF date text names, in milliseconds since 1970 (UTC): "D:" optional, then the year and as many
// of month, day, hour, minute and second as given, then an optional Z or +/-HH'mm' offset. None for a text
// that is not such a date or names a time before 1970.
std::optional<std::uint64_t> pdf_date_ms(std::string_view text);

// Replaces the clock for as long as the object lives (the system clock before and after); for tests.
class ScopedPdfDateClock {
 public:
  explicit ScopedPdfDateClock(UtcClock clock);
  ~ScopedPdfDateClock();
  ScopedPdfDateClock(const ScopedPdfDateClock&) = delete;
  ScopedPdfDateClock& operator=(const ScopedPdfDateClock&) = delete;

 private:
  UtcClock previous_;
};

}  // namespace quorvan::core
