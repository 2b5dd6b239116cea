/*
 * Lets PDFium read a document from an open file by offset. access() fills a C record with the
 * file's length, a callback and this object's address; the callback casts that address back and
 * reads the block asked for.
 */
#include "pdf-core/pdf/file_reader.h"

namespace quorvan::core::pdf {

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  auto file = base::PositionalFile::open(path);
  if (!file) return fail(CoreError::io(std::move(file.error())));
  return FileReader(std::move(*file));
}

Result<FileReader> FileReader::from_descriptor(int fd, std::uint64_t size) {
  auto file = base::PositionalFile::duplicate(fd, size);
  if (!file) return fail(CoreError::io(std::move(file.error())));
  return FileReader(std::move(*file));
}

Result<std::string> FileReader::read_head(std::size_t len) const {
  auto head = file_.read_head(len);
  if (!head) return fail(CoreError::io(std::move(head.error())));
  return std::move(*head);
}

FPDF_FILEACCESS* FileReader::access() {
  // The record is filled anew on each call, because moving the reader leaves the old address in
  // m_Param.
  access_.m_FileLen = static_cast<unsigned long>(file_.size());
  access_.m_GetBlock = &FileReader::get_block;
  access_.m_Param = this;
  return &access_;
}

int FileReader::get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long len) {
  auto* self = static_cast<FileReader*>(param);
  // PDFium takes nonzero as success, so a failed read must come back as 0.
  return self->file_.read_at(pos, buf, len) ? 1 : 0;
}

}  // namespace quorvan::core::pdf
