#include "base/memory/huge_page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace quorvan::base {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t len) {
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (from + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t end = (from + len) / kHugePage * kHugePage;
  if (len < kHugePage || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

std::jthread populate_ahead(void* data, std::size_t len) {
  if (!data || len == 0) return {};
  return std::jthread([data, len] { madvise(data, len, MADV_POPULATE_WRITE); });
}

HugePageBuffer::HugePageBuffer(std::size_t size) {
  if (size == 0) return;
  // A small buffer gains nothing from a huge page: it maps as it is.
  const bool huge = size >= kHugePage / 2;
  const std::size_t rounded = huge ? (size + kHugePage - 1) / kHugePage * kHugePage : size;
  const std::size_t len = huge ? rounded + kHugePage : rounded;
  if (len < size) return;
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  map_ = static_cast<char*>(p);
  map_len_ = len;
  data_ = map_;
  if (huge) {
    // The bytes start on a huge page's boundary, so that every one of their pages can be huge; a refused
    // advice leaves ordinary pages, which work the same.
    const auto at = reinterpret_cast<std::uintptr_t>(map_);
    data_ = map_ + ((kHugePage - at % kHugePage) % kHugePage);
    madvise(data_, rounded, MADV_HUGEPAGE);
  }
  size_ = size;
}

HugePageBuffer::HugePageBuffer(HugePageBuffer&& o) noexcept
    : map_(std::exchange(o.map_, nullptr)),
      map_len_(std::exchange(o.map_len_, 0)),
      data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)) {}

HugePageBuffer& HugePageBuffer::operator=(HugePageBuffer&& o) noexcept {
  if (this != &o) {
    release();
    map_ = std::exchange(o.map_, nullptr);
    map_len_ = std::exchange(o.map_len_, 0);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

HugePageBuffer::~HugePageBuffer() { release(); }

void HugePageBuffer::shrink(std::size_t size) {
  if (size < size_) size_ = size;
}

void HugePageBuffer::release() {
  if (map_) munmap(map_, map_len_);
  map_ = data_ = nullptr;
  map_len_ = size_ = 0;
}

}  // namespace quorvan::base
