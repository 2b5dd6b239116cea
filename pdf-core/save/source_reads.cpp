#include "pdf-core/save/source_reads.h"

#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/strict_reading.h"

namespace quorvan::core {

SourceReads::Read& SourceReads::read_of(const OwnedDocument& doc) {
  auto& slot = reads_[&doc];
  if (slot) return *slot;
  slot = std::make_unique<Read>();
  if (doc.document.reader()) {
    slot->file = opened_bytes_of(doc);
    if (slot->file) slot->bytes = *slot->file;
  } else {
    slot->bytes = doc.source_bytes.bytes;
  }
  return *slot;
}

Result<std::string_view> SourceReads::bytes(const OwnedDocument& doc) {
  std::lock_guard g(mutex_);
  const Read& r = read_of(doc);
  if (!r.file) return fail(r.file.error());
  return r.bytes;
}

Result<std::uint32_t> SourceReads::strict_kinds(const OwnedDocument& doc) {
  std::lock_guard g(mutex_);
  Read& r = read_of(doc);
  if (!r.file) return fail(r.file.error());
  if (!r.kinds) {
    const auto problem = strict_check(r.bytes);
    r.kinds = problem ? problem->kinds : 0;
  }
  return *r.kinds;
}

}  // namespace quorvan::core
