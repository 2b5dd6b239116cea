/*
 * Keeps the list of warnings free of repeats: add fills step and reason into one text, and note
 * compares whole texts before appending.
 */
#include "pdf-core/save/pass_warnings.h"

#include <algorithm>

#include "base/text/text_format.h"

namespace quorvan::core {

void PassWarnings::add(std::string_view step, std::string_view reason) {
  note(base::fill("Файл сохранён без шага «{}»: {}", step, reason));
}

void PassWarnings::note(std::string text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
}

}  // namespace quorvan::core
