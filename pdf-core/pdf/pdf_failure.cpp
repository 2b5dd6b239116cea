/*
 * Turns PDFium error codes and the layer's own named failures into one failure type, then into a
 * sentence for the user or a CoreError. A failure with a code takes its sentence from the code;
 * one without is looked up by name, and its details fill the gaps in that sentence.
 */
#include "pdf-core/pdf/pdf_failure.h"

#include <string_view>
#include <utility>

#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core::pdf {
namespace {

const char* code_name(unsigned long code) {
  switch (code) {
    case 2:
      return "FileError";
    case 3:
      return "FormatError";
    case 4:
      return "PasswordError";
    case 5:
      return "SecurityError";
    case 6:
      return "PageError";
    default:
      return "Unknown";
  }
}

// What PDFium's error code says.
std::string_view code_sentence(unsigned long code) {
  switch (code) {
    case 2:
      return "файл не читается";
    case 3:
      return "PDFium не смог разобрать структуру документа";
    case 4:
      return "пароль не подошёл";
    case 5:
      return "защита этого документа не поддерживается";
    case 6:
      return "страница не читается";
    default:
      return "действие не выполнено, причину библиотека не назвала";
  }
}

}  // namespace

PdfFailure pdfium_code_failure(unsigned long code) {
  // Code 0 is PDFium's success, yet the caller already knows that something failed, so it becomes
  // 1, just as 7 does.
  if (code < 1 || code > 6) code = 1;
  return {"PdfiumLibraryInternalError", {code_name(code)}, code};
}

PdfFailure last_error(const PdfiumLock& lock) { return pdfium_code_failure(api(lock).FPDF_GetLastError()); }

PdfFailure failure(std::string name, std::vector<std::string> details) {
  return {std::move(name), std::move(details), std::nullopt};
}

std::string describe(const PdfFailure& f) {
  // Each "{}" takes the next detail.
  static constexpr std::pair<std::string_view, std::string_view> kSentences[] = {
      {"ImageTooLarge", "картинка слишком велика: {} × {} точек"},
      {"ImageSizeNotFinite", "размер картинки задан не конечными числами"},
      {"UndefinedAppearanceStream", "у переключателя нет вида для включённого состояния"},
      {"InjectedFault", "сбой, заданный проверкой, на шаге «{}»"},
      {"UnknownRotation", "неизвестный поворот страницы"},
      {"PageIndexOutOfBounds", "в документе нет такой страницы"},
      {"LibraryLoadError", "библиотека PDFium не загружается: {}"},
      {"MissingFunction", "в библиотеке PDFium нет функции {}"},
  };
  // A code wins over the name, and the details are then left out of the text.
  if (f.code) return std::string(code_sentence(*f.code));
  // A name missing from the list keeps this general sentence, so there is always something to
  // show.
  std::string_view sentence = code_sentence(1);
  for (const auto& [name, text] : kSentences)
    if (name == f.name) sentence = text;
  std::string out;
  std::size_t detail = 0;
  // Copies the text up to each gap, then the next detail. With details "800" and "600", the gaps
  // of "{} × {}" give "800 × 600"; the last round finds no gap, copies the rest and stops.
  for (std::size_t at = 0; at < sentence.size();) {
    const std::size_t hole = sentence.find("{}", at);
    out.append(sentence.substr(at, hole - at));
    if (hole == std::string_view::npos) break;
    // With too few details a gap stays blank; surplus details are ignored.
    if (detail < f.details.size()) out.append(f.details[detail++]);
    at = hole + 2;
  }
  return out;
}

CoreError core_error_from_pdfium(const PdfFailure& f) {
  // An empty code equals no number, so named failures fall through to the last line.
  if (f.code == 3u) return CoreError::malformed(std::string(code_sentence(3)));
  if (f.code == 4u) return CoreError::password_required();
  return CoreError::pdfium(describe(f));
}

CoreError core_error_pdfium(const PdfFailure& f) { return CoreError::pdfium(describe(f)); }

}  // namespace quorvan::core::pdf
