/*
 * Turns a path or a byte string into a loaded PDFium document. Files go through open_checked_file,
 * then load_file_now or load_file_later, and both end in open_with_reader; bytes go from
 * open_document_bytes through open_from_bytes to open_from_memory. The signature and password
 * checks come before PDFium is asked to load. Functions given a PdfiumLock run under the caller's
 * lock, while open_document_bytes, load_file_now and the task of load_file_later take it
 * themselves, so they must not be called with it held.
 */
#include "pdf-core/document/open.h"

#include <cstring>

#include "base/text/unicode.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/pdfium_loader.h"

namespace quorvan::core {
namespace {

constexpr std::size_t kSignatureWindow = 1024;

// PDFium takes the password as NUL-terminated text; one with a NUL inside cannot be passed whole.
Status check_password(const std::optional<std::string>& password) {
  // c_str() would end at the NUL: "ab\0cd" would reach PDFium as "ab", a different password, so
  // the open is refused before PDFium sees it.
  if (password && password->find('\0') != std::string::npos) {
    return fail(CoreError::password_required());
  }
  return {};
}

}  // namespace

Status check_pdf_signature(std::string_view head) {
  if (head.empty()) return fail(CoreError::malformed("файл пустой"));
  // The whole marker must fit in the window: its five bytes may start at offset 1019 at the
  // latest.
  std::string_view window = head.substr(0, std::min(head.size(), kSignatureWindow));
  if (window.find("%PDF-") == std::string_view::npos) {
    return fail(CoreError::malformed("не найдена сигнатура %PDF- в начале файла"));
  }
  return {};
}

std::string label_of_path(const std::filesystem::path& path) {
  // A path that ends in a separator, such as "/tmp/", has no file name and is shown whole.
  if (path.has_filename()) return base::to_display_text(path.filename().native());
  return base::to_display_text(path.native());
}

// Takes over the reader: on success it moves into the PdfDocument, on failure it is destroyed on
// return.
Result<LoadedPdf> open_with_reader(std::unique_ptr<pdf::FileReader> reader, std::string label, std::uint64_t byte_len,
                                   const std::optional<std::string>& password, const pdf::PdfiumLock& lock) {
  if (auto st = check_password(password); !st) return fail(st.error());
  const char* pw = password ? password->c_str() : "";
  // PDFium goes on reading through this pointer after the load, so the reader must live as long as
  // the document. Moving the unique_ptr below leaves the reader itself at the same address.
  pdf::FPDF_FILEACCESS* access = reader->access();
  pdf::FPDF_DOCUMENT doc = pdf::api(lock).FPDF_LoadCustomDocument(access, pw);
  // PDFium keeps one last error, so it is read under the same lock, before any other PDFium call.
  if (!doc) return fail(pdf::core_error_from_pdfium(pdf::last_error(lock)));
  return LoadedPdf{pdf::PdfDocument(doc, std::move(reader), lock), std::move(label), byte_len};
}

Result<LoadedPdf> open_from_memory(std::string_view bytes, const std::optional<std::string>& password,
                                   const pdf::PdfiumLock& lock) {
  if (auto st = check_pdf_signature(bytes); !st) return fail(st.error());
  if (auto st = check_password(password); !st) return fail(st.error());
  const char* pw = password ? password->c_str() : "";
  // PDFium does not copy the buffer; the document keeps reading from this address.
  pdf::FPDF_DOCUMENT doc = pdf::api(lock).FPDF_LoadMemDocument64(bytes.data(), bytes.size(), pw);
  if (!doc) return fail(pdf::core_error_from_pdfium(pdf::last_error(lock)));
  // There is no reader to own, and the label stays empty; open_from_bytes fills it in afterwards.
  return LoadedPdf{pdf::PdfDocument(doc, nullptr, lock), std::string(), bytes.size()};
}

Result<LoadedPdf> open_from_bytes(const DocumentBytes& bytes, const std::optional<std::string>& password,
                                  const pdf::PdfiumLock& lock) {
  auto loaded = open_from_memory(bytes.bytes, password, lock);
  if (loaded) loaded->label = label_of_source(bytes);
  return loaded;
}

Result<std::unique_ptr<OwnedDocument>> open_document_bytes(DocumentBytes bytes) {
  // PDFium reads the bytes in place and they move into the OwnedDocument below: keep them on the
  // heap (a short string would live inside the object and move with it).
  bytes.bytes.reserve(64);
  // Declared outside the block so that the result outlives the lock, which is released before the
  // OwnedDocument is built.
  std::optional<LoadedPdf> loaded;
  {
    pdf::PdfiumLock lock;
    if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
    // PDFium is given the string's address here, so from now on the string may be moved but not
    // grown or changed.
    auto r = open_from_bytes(bytes, std::nullopt, lock);
    if (!r) return fail(r.error());
    loaded.emplace(std::move(*r));
  }
  auto doc = std::make_unique<OwnedDocument>(std::move(*loaded), std::nullopt, std::nullopt, std::move(bytes));
  return doc;
}

Result<pdf::PdfDocument> new_document(const pdf::PdfiumLock& lock) {
  if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
  pdf::FPDF_DOCUMENT doc = pdf::api(lock).FPDF_CreateNewDocument();
  if (!doc) return fail(pdf::core_error_from_pdfium(pdf::last_error(lock)));
  // Wrapped first, so that the new handle has an owner before anything else is done with it.
  pdf::PdfDocument out(doc, nullptr, lock);
  out.set_output_version(17);
  return out;
}

Result<std::unique_ptr<pdf::FileReader>> open_checked_file(const std::filesystem::path& path) {
  auto reader = pdf::FileReader::open(path);
  if (!reader) return fail(reader.error());
  auto head = reader->read_head(kSignatureWindow);
  if (!head) return fail(head.error());
  if (auto st = check_pdf_signature(*head); !st) return fail(st.error());
  // The reader moves to the heap before PDFium is given its access structure, and its address
  // stays fixed from here on.
  return std::make_unique<pdf::FileReader>(std::move(*reader));
}

Result<std::unique_ptr<OwnedDocument>> load_file_now(std::unique_ptr<pdf::FileReader> reader,
                                                     const std::filesystem::path& path,
                                                     const std::optional<std::string>& password) {
  pdf::PdfiumLock lock;
  if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
  // Read before the call below: the order in which arguments are initialised is not fixed, so the
  // reader could already be moved from.
  const std::uint64_t size = reader->size();
  auto loaded = open_with_reader(std::move(reader), label_of_path(path), size, password, lock);
  if (!loaded) return fail(loaded.error());
  return std::make_unique<OwnedDocument>(std::move(*loaded), path, password, DocumentBytes{});
}

// Returns at once with the label and length set and an empty PdfDocument, which the started task
// fills in. Failures of PDFium, including a file that needs a password, therefore come out as the
// task's status and not from this call.
std::unique_ptr<OwnedDocument> load_file_later(std::unique_ptr<pdf::FileReader> reader,
                                               const std::filesystem::path& path) {
  auto doc = std::make_unique<OwnedDocument>(LoadedPdf{pdf::PdfDocument(), label_of_path(path), reader->size()}, path,
                                             std::nullopt, DocumentBytes{});
  // The task owns the reader but holds the document by plain pointer. That works because an
  // OwnedDocument is never moved and its destructor gives up a load still running. The lambda is
  // mutable so that the reader can be moved out of it.
  doc->load.start([doc = doc.get(), reader = std::move(reader)]() mutable -> Status {
    // Given up before it began: the document is being dropped and nothing reads it again.
    if (doc->load.stop_flag()->load()) return {};
    pdf::PdfiumLock lock;
    if (auto st = pdf::pdfium_status(lock); !st) return fail(st.error());
    auto loaded = open_with_reader(std::move(reader), doc->label, doc->byte_len, std::nullopt, lock);
    if (!loaded) return fail(loaded.error());
    // Still under the lock, so code that holds the lock finds either the empty document or the
    // loaded one. The label was passed as a copy and stays in place.
    doc->document = std::move(loaded->document);
    return {};
  });
  return doc;
}

Result<std::unique_ptr<OwnedDocument>> open_document_file(
    const std::filesystem::path& path, const std::optional<std::string>& password,
    const std::function<void(int fd, std::uint64_t len)>& before_load) {
  auto reader = open_checked_file(path);
  if (!reader) return fail(reader.error());
  // Runs without PDFIUM_LOCK and after the signature check; the load may still fail afterwards.
  // The descriptor remains the reader's, and PDFium reads through it next.
  if (before_load) before_load((*reader)->fd(), (*reader)->size());
  return load_file_now(std::move(*reader), path, password);
}

}  // namespace quorvan::core
