#pragma once
// A file's bytes and page boxes (raw_page_boxes.h) read on a thread of their own: the open starts it before
// PDFium loads the file, so that both read the file side by side. Touches no PDFium and takes no lock.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/io/positional_file.h"
#include "base/memory/huge_page_buffer.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_boxes.h"

namespace quorvan::core {

// What tells that a file changed on disk since it was read: its size, times of change and inode.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the open file `fd` as it is now; none when it cannot be asked.
std::optional<FileStamp> stamp_of(int fd);

struct ScannedFile {
  bool read = false;  // the bytes below are the whole file
  base::HugePageBuffer bytes;
  std::optional<std::vector<raw::PageBoxes>> boxes;
  // The reading of those bytes' objects the boxes came from, and the file's stamp from before they were read:
  // kept with a document that answered its open from them, for the saves that write from its bytes.
  std::optional<raw::RawObjects> objects;
  std::optional<FileStamp> stamp;
  // The pages the open answered with, counted from the boxes; 0 until it answers from them.
  std::size_t page_count = 0;
};

// The `len` bytes of the open file `fd` as they are now, into room never cleared first (the file's megabytes
// are touched once); kFileEndsEarlyText when the file reads short, as one cut short meanwhile does, or the
// system's text of a failed read.
base::IoResult<void> read_open_file(int fd, std::uint64_t len, std::string& out);
// The `len` bytes of the open file `fd` as they are now, into room of its own never cleared first (the file's
// megabytes are touched once); false when the file reads short, as one cut short meanwhile does.
bool read_open_file(int fd, std::uint64_t len, base::HugePageBuffer& out);

// Reads the open file `fd` and its page tree, here.
ScannedFile scan_open_file(int fd, std::uint64_t len);
// The same on a thread of its own, through a duplicate of `fd` (the caller may close its own).
std::future<ScannedFile> start_page_scan(int fd, std::uint64_t len);

}  // namespace quorvan::core
