#pragma once
// An open file that answers PDFium's block requests: a positional file (base/io) with the access record.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/io/positional_file.h"
#include "pdf-core/core_error.h"
#include "pdf-core/pdf/pdfium_types.h"

namespace quorvan::core::pdf {

class FileReader {
 public:
  // Opens for reading without following a final link into a FIFO or device: only regular files.
  static Result<FileReader> open(const std::filesystem::path& path);
  // Reads the same open file as `fd` through a duplicate of it (the caller keeps `fd`), as `size` bytes
  // long: a second reader of a file that is open, whatever now stands at its path.
  static Result<FileReader> from_descriptor(int fd, std::uint64_t size);

  const base::PositionalFile& file() const { return file_; }
  int fd() const { return file_.fd(); }
  std::uint64_t size() const { return file_.size(); }
  // Up to `len` bytes from the start; fewer when the file is shorter.
  Result<std::string> read_head(std::size_t len) const;

  // The access record PDFium reads through; it points at this reader, which must not move while
  // a document uses it.
  FPDF_FILEACCESS* access();

 private:
  explicit FileReader(base::PositionalFile file) : file_(std::move(file)) {}
  static int get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long len);
  base::PositionalFile file_;
  FPDF_FILEACCESS access_{};
};

}  // namespace quorvan::core::pdf
