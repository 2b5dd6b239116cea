#pragma once
// Room for megabytes written once and read many times (a file's bytes, inflated streams), in memory of its
// own mapped in 2 MiB pages where the kernel allows them: touching a fresh 4 KiB page costs a fault each, and
// on a virtual machine that shadows page tables a file's megabytes read into malloc's room cost more than the
// reading itself (6.5 MB: some 60 ms against 3 ms measured). The bytes are not cleared first.

#include <cstddef>
#include <string_view>
#include <thread>

namespace quorvan::base {

// Asks for huge pages under the whole 2 MiB pages of [data, data + len) not touched yet, as room reserved for
// megabytes about to be written (a file being composed) is; a refused advice leaves ordinary pages.
void advise_huge_pages(void* data, std::size_t len);

// Maps the pages of [data, data + len) writable on a thread of its own without writing them, so that room
// about to be written is faulted in meanwhile (the kernel clears each page first, a huge page's 2 MiB at a
// time); where the kernel cannot, the pages fault when written, as before. The room must stay mapped until the
// thread, which ends when the pages are in, is joined.
std::jthread populate_ahead(void* data, std::size_t len);

class HugePageBuffer {
 public:
  HugePageBuffer() = default;
  // `size` bytes; empty (data() null) when the room cannot be mapped.
  explicit HugePageBuffer(std::size_t size);
  HugePageBuffer(HugePageBuffer&& o) noexcept;
  HugePageBuffer& operator=(HugePageBuffer&& o) noexcept;
  HugePageBuffer(const HugePageBuffer&) = delete;
  HugePageBuffer& operator=(const HugePageBuffer&) = delete;
  ~HugePageBuffer();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  // Keeps the first `size` bytes (at most size()); the room stays mapped until the buffer goes.
  void shrink(std::size_t size);

 private:
  void release();
  char* map_ = nullptr;  // the mapping, a little larger than the bytes to align them
  std::size_t map_len_ = 0;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quorvan::base
