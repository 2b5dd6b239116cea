#include "pdf-core/document/page_scan.h"

#include <utility>

#include "base/io/positional_file.h"

namespace quorvan::core {

namespace {

// The one read of both targets: the first `len` bytes of the open file `fd` into `room`. Positional reads
// through a duplicate: a file cut short meanwhile only reads short, which the raw readers refuse.
base::IoResult<void> read_into(int fd, char* room, std::size_t len) {
  auto file = base::PositionalFile::duplicate(fd, len);
  if (!file) return std::unexpected(std::move(file.error()));
  auto got = file->read_some(0, room, len);
  if (!got) return std::unexpected(std::move(got.error()));
  if (*got != len) return std::unexpected(base::kFileEndsEarlyText);
  return {};
}

}  // namespace

base::IoResult<void> read_open_file(int fd, std::uint64_t len, std::string& out) {
  base::IoResult<void> whole;
  const auto size = static_cast<std::size_t>(len);
  // `len`, not the callback's count: g++ 12's library hands it the room grown (a short string's 15 doubled).
  out.resize_and_overwrite(size, [&](char* p, std::size_t) {
    whole = read_into(fd, p, size);
    return whole ? size : 0;
  });
  return whole;
}

bool read_open_file(int fd, std::uint64_t len, base::HugePageBuffer& out) {
  out = base::HugePageBuffer(static_cast<std::size_t>(len));
  if (len != 0 && !out.data()) return false;
  if (read_into(fd, out.data(), out.size())) return true;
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
