#pragma once
// What the passes over a save's written bytes could not do. A pass that cannot run (qpdf refuses what it
// reads or writes) leaves the bytes as they were and says so here; the save goes on and its answer carries
// the list, which the page shows beside its note of the save.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core {

struct PassWarnings {
  std::vector<std::string> texts;

  // "Файл сохранён без шага «step»: reason", once per step and reason.
  void add(std::string_view step, std::string_view reason);
  void add(std::string_view step, const std::exception& e) { add(step, e.what()); }
  // A whole text of its own, once.
  void note(std::string text);
};

// The same on an optional list, for the passes called without one (tests, tools).
inline void warn(PassWarnings* to, std::string_view step, const std::exception& e) {
  if (to) to->add(step, e);
}

}  // namespace quorvan::core
