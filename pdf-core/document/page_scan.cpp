#include "pdf-core/document/page_scan.h"

#include <utility>

#include "base/io/positional_file.h"

namespace quorvan::core {

base::IoResult<void> read_open_file(int fd, std::uint64_t len, std::string& out) {
  // Positional reads: a file cut short meanwhile only reads short, which the raw readers refuse.
  auto file = base::PositionalFile::duplicate(fd, len);
  if (!file) return std::unexpected(std::move(file.error()));
  base::IoResult<void> whole;
  out.resize_and_overwrite(len, [&](char* p, std::size_t n) {
    auto got = file->read_some(0, p, n);
    if (!got)
      whole = std::unexpected(std::move(got.error()));
    else if (*got != n)
      whole = std::unexpected(base::kFileEndsEarlyText);
    return whole ? n : 0;
  });
  return whole;
}

bool read_open_file(int fd, std::uint64_t len, base::HugePageBuffer& out) {
  // Positional reads: a file cut short meanwhile only reads short, which the raw readers refuse.
  auto file = base::PositionalFile::duplicate(fd, len);
  if (!file) return false;
  out = base::HugePageBuffer(static_cast<std::size_t>(len));
  if (len != 0 && !out.data()) return false;
  auto got = file->read_some(0, out.data(), out.size());
  if (got && *got == out.size()) return true;
  out.shrink(0);
  return false;
}

ScannedFile scan_open_file(int fd, std::uint64_t len) {
  ScannedFile out;
  out.read = read_open_file(fd, len, out.bytes);
  if (out.read) out.boxes = raw::page_boxes(out.bytes.view());
  return out;
}

std::future<ScannedFile> start_page_scan(int fd, std::uint64_t len) {
  auto file = base::PositionalFile::duplicate(fd, len);
  if (!file) return std::async(std::launch::deferred, [] { return ScannedFile{}; });
  return std::async(std::launch::async, [file = std::move(*file), len] { return scan_open_file(file.fd(), len); });
}

}  // namespace quorvan::core
