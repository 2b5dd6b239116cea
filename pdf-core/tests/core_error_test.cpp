/*
 * Checks the wording and the codes that failures reach the user with. A PDFium error number
 * becomes a PdfFailure, that becomes a CoreError, and to_command_error turns a CoreError into a
 * message and a numeric kind, which error_code_name names. Each step is tested on its own, so a
 * changed sentence or a shifted number shows where it happened.
 */
#include "pdf-core/core_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/io/os_error.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

TEST(CoreError, DisplayTextsAndCodes) {
  // An error next to the full sentence and the code name expected for it.
  struct Case {
    CoreError error;
    std::string display;
    std::string code;
  } cases[] = {
      {CoreError::io("No such file or directory (os error 2)"),
       "не удалось открыть файл: No such file or directory (os error 2)", "io"},
      {CoreError::io_write_errno(ENOSPC), "не удалось записать файл: " + base::os_error_text(ENOSPC), "io"},
      {CoreError::password_required(), "документ защищён паролем", "password_required"},
      {CoreError::malformed("документ 3 уже закрыт"), "файл повреждён или не является PDF: документ 3 уже закрыт",
       "malformed"},
      {CoreError::no_transparency("нет фона"), "нет фона", "no_transparency"},
      {CoreError::no_such_page(7, 5), "страница 7 не существует (в документе 5)", "no_such_page"},
      {CoreError::engine_init("не найдена библиотека PDFium; запустите scripts/fetch-pdfium.sh или задайте "
                              "QUORVAN_PDFIUM_LIB"),
       "PDFium не инициализирован: не найдена библиотека PDFium; запустите scripts/fetch-pdfium.sh или задайте "
       "QUORVAN_PDFIUM_LIB",
       "engine_init"},
      {CoreError::pdfium("x"), "ошибка PDFium: x", "pdfium"},
      {CoreError::cancelled(), "операция отменена", "cancelled"},
      {CoreError::unsupported("шрифт Type3"), "шрифт Type3", "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CommandError ce = to_command_error(c.error);
    EXPECT_EQ(ce.message, c.display);
    // The table covers nine different codes, so kinds counted from 0 end at 8. A new kind needs
    // this bound raised and a row of its own.
    EXPECT_LE(ce.kind, 8);
    EXPECT_EQ(error_code_name(ce.kind), c.code);
  }
}

TEST(CoreError, PdfiumFailureConversions) {
  using pdf::pdfium_code_failure;
  EXPECT_EQ(pdf::describe(pdfium_code_failure(4)), "пароль не подошёл");
  // Two conversions treat code 4 differently: this one turns it into a request for a password,
  // while core_error_pdfium keeps it as a plain PDFium error.
  EXPECT_EQ(pdf::core_error_from_pdfium(pdfium_code_failure(4)), CoreError::password_required());
  EXPECT_EQ(pdf::core_error_pdfium(pdfium_code_failure(4)).kind, ErrorKind::Pdfium);
  EXPECT_EQ(pdf::core_error_from_pdfium(pdfium_code_failure(3)),
            CoreError::malformed("PDFium не смог разобрать структуру документа"));
  // Code 2 has no kind of its own, so it stays a PDFium error and gets that prefix.
  EXPECT_EQ(core_error_display(pdf::core_error_from_pdfium(pdfium_code_failure(2))), "ошибка PDFium: файл не читается");
  // Codes outside 1..6, success included, read as Unknown.
  for (unsigned long code : {0ul, 7ul, 99ul}) {
    EXPECT_EQ(pdf::describe(pdfium_code_failure(code)), "действие не выполнено, причину библиотека не назвала");
  }
}

// Every failure the engine makes reads as a sentence with its details, never as the failure's name.
TEST(CoreError, PdfiumFailuresReadAsSentences) {
  // Details are woven into the sentence in their order. For a name that is not known, as in the
  // last row, they are dropped and the general sentence is used.
  struct Case {
    pdf::PdfFailure failure;
    std::string text;
  } cases[] = {
      {pdf::failure("ImageTooLarge", {"2147483648", "1"}), "картинка слишком велика: 2147483648 × 1 точек"},
      {pdf::failure("InjectedFault", {"save"}), "сбой, заданный проверкой, на шаге «save»"},
      {pdf::failure("MissingFunction", {"FPDF_InitLibrary"}), "в библиотеке PDFium нет функции FPDF_InitLibrary"},
      {pdf::failure("PageIndexOutOfBounds"), "в документе нет такой страницы"},
      {pdf::failure("SomethingNew", {"detail"}), "действие не выполнено, причину библиотека не назвала"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::describe(c.failure), c.text) << c.failure.name;
  // Runs over the codes 1 to 6 and one on either side of them.
  for (unsigned long code = 0; code <= 7; ++code) {
    const std::string shown = core_error_display(pdf::core_error_from_pdfium(pdf::pdfium_code_failure(code)));
    // An English "Error" in the text would mean that an identifier leaked into what the user
    // reads; the message must also fit on one line.
    EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  }
}

// The system's own text with the number appended; 2 is ENOENT.
TEST(CoreError, OsErrorText) { EXPECT_EQ(base::os_error_text(2), "No such file or directory (os error 2)"); }

}  // namespace
}  // namespace quorvan::core
