#pragma once
// An open file that answers PDFium's block requests. Owns the descriptor.

#include <cstdint>
#include <filesystem>
#include <string>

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
  FileReader(FileReader&& o) noexcept;
  FileReader& operator=(FileReader&& o) noexcept;
  FileReader(const FileReader&) = delete;
  ~FileReader();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly `len` bytes at `pos`; false when the file ends first or a read fails.
  bool read_at(std::uint64_t pos, void* buf, std::size_t len) const;
  // Up to `len` bytes from the start; fewer when the file is shorter.
  Result<std::string> read_head(std::size_t len) const;

  // The access record PDFium reads through; it points at this reader, which must not move while
  // a document uses it.
  FPDF_FILEACCESS* access();

 private:
  FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  static int get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long len);
  int fd_ = -1;
  std::uint64_t size_ = 0;
  FPDF_FILEACCESS access_{};
};

}  // namespace quorvan::core::pdf
