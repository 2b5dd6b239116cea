/*
 * Turns a CoreError into the Russian text shown to the user, and into a CommandError that pairs
 * this text with the number of its kind. error_code_name later maps that number to its wire name
 * by position, so its table must follow the order of ErrorKind. Operating-system errors get their
 * text from the error number first, and the writing flag then picks between the two Io wordings.
 */
#include "pdf-core/core_error.h"

#include <cstring>

#include "base/io/os_error.h"
#include "base/text/text_format.h"

namespace quorvan::core {

CoreError CoreError::io_errno(int err) { return io(base::os_error_text(err)); }

CoreError CoreError::io_write_errno(int err) {
  CoreError e = io_errno(err);
  e.writing = true;
  return e;
}

std::string core_error_display(const CoreError& e) {
  using base::fill;
  switch (e.kind) {
    case ErrorKind::Io:
      return e.writing ? fill("не удалось записать файл: {}", e.text) : fill("не удалось открыть файл: {}", e.text);
    case ErrorKind::PasswordRequired:
      return "документ защищён паролем";
    case ErrorKind::Malformed:
      return fill("файл повреждён или не является PDF: {}", e.text);
    case ErrorKind::NoTransparency:
      return e.text;
    case ErrorKind::NoSuchPage:
      return fill("страница {} не существует (в документе {})", e.page, e.count);
    case ErrorKind::EngineInit:
      return fill("PDFium не инициализирован: {}", e.text);
    case ErrorKind::Pdfium:
      return fill("ошибка PDFium: {}", e.text);
    case ErrorKind::Cancelled:
      return "операция отменена";
    case ErrorKind::Unsupported:
      return e.text;
  }
  // Reached only when `kind` holds a number outside the enumerators.
  return e.text;
}

CommandError to_command_error(const CoreError& e) { return {core_error_display(e), static_cast<std::uint8_t>(e.kind)}; }

const char* error_code_name(std::uint8_t kind) {
  static constexpr const char* names[] = {"io",           "password_required", "malformed", "no_transparency",
                                          "no_such_page", "engine_init",       "pdfium",    "cancelled",
                                          "unsupported"};
  // The bound is the length of the table: a new kind needs both a name and a higher bound, or it
  // is reported as "pdfium", as 9 is now.
  return kind < 9 ? names[kind] : "pdfium";
}

}  // namespace quorvan::core
