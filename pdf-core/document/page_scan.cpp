#include "pdf-core/document/page_scan.h"

#include <sys/stat.h>

#include <utility>

#include "base/io/positional_file.h"
#include "pdf-core/syntax/raw_xref.h"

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

std::optional<FileStamp> stamp_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev),
                   static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size),
                   st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec,
                   st.st_ctim.tv_nsec};
}

ScannedFile scan_open_file(int fd, std::uint64_t len) {
  ScannedFile out;
  out.stamp = stamp_of(fd);
  out.read = read_open_file(fd, len, out.bytes);
  if (!out.read) return out;
  // The buffer's room stays where it is when the scan moves: the reading's views of it hold.
  if (auto xref = raw::read_raw_xref(out.bytes.view())) {
    out.objects.emplace(out.bytes.view(), std::move(*xref));
    out.boxes = raw::page_boxes(*out.objects);
  }
  return out;
}

std::future<ScannedFile> start_page_scan(int fd, std::uint64_t len) {
  auto file = base::PositionalFile::duplicate(fd, len);
  if (!file) return std::async(std::launch::deferred, [] { return ScannedFile{}; });
  return std::async(std::launch::async, [file = std::move(*file), len] { return scan_open_file(file.fd(), len); });
}

}  // namespace quorvan::core
