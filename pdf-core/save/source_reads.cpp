/*
 * Keeps, for each source document of one save, its bytes, parsed objects and strict-check result,
 * so later calls reuse the first answer. Public calls lock the mutex and go through read_of, which
 * fills a document's slot on first use. A failed read stays in the slot and is answered again.
 */
#include "pdf-core/save/source_reads.h"

#include <vector>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {
namespace {

// The open's read of `doc`'s file when the file is still as it was then: none once it changed on disk.
ScannedFile* unchanged_scan(const OwnedDocument& doc, const pdf::FileReader& reader) {
  // A scan lacking its bytes or stamp counts as changed, which makes read_of read the file again.
  ScannedFile* scan = doc.scan.get();
  if (!scan || !scan->read || !scan->stamp || scan->bytes.size() != reader.size()) return nullptr;
  return stamp_of(reader.fd()) == scan->stamp ? scan : nullptr;
}

}  // namespace

// Takes no lock itself: callers must hold mutex_.
SourceReads::Read& SourceReads::read_of(const OwnedDocument& doc) {
  auto& slot = reads_[&doc];
  if (slot) return *slot;
  slot = std::make_unique<Read>();
  if (const pdf::FileReader* reader = doc.document.reader()) {
    if (ScannedFile* scan = unchanged_scan(doc, *reader)) {
      // Holds no error, which is what callers test; the bytes themselves stay in the scan.
      slot->file = std::string();
      slot->bytes = scan->bytes.view();
      if (scan->objects) slot->objects = &*scan->objects;
      // Set even when the scan has no objects, so objects() then answers null without parsing.
      slot->objects_asked = true;
    } else {
      slot->file = opened_bytes_of(doc);
      if (slot->file) slot->bytes = *slot->file;
    }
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

Result<raw::RawObjects*> SourceReads::objects(const OwnedDocument& doc) {
  std::lock_guard g(mutex_);
  Read& r = read_of(doc);
  if (!r.file) return fail(r.file.error());
  if (!r.objects_asked) {
    r.objects_asked = true;
    if (auto xref = raw::read_raw_xref(r.bytes)) r.objects = &r.own.emplace(r.bytes, std::move(*xref));
  }
  return r.objects;
}

Result<std::uint32_t> SourceReads::strict_kinds(const OwnedDocument& doc) {
  std::lock_guard g(mutex_);
  Read& r = read_of(doc);
  if (!r.file) return fail(r.file.error());
  if (!r.kinds) {
    std::vector<const raw::RawObjects*> known;
    if (r.objects) known.push_back(r.objects);
    const auto problem = strict_check(r.bytes, std::move(known));
    r.kinds = problem ? problem->kinds : 0;
  }
  return *r.kinds;
}

std::optional<StrictProblem> SourceReads::strict_check_written(std::string_view written) {
  std::vector<const raw::RawObjects*> known;
  {
    // Held only while the pointers are gathered; the check itself runs unlocked, so bytes() on
    // another thread need not wait for it.
    std::lock_guard g(mutex_);
    for (const auto& [doc, r] : reads_)
      if (r->objects) known.push_back(r->objects);
  }
  return strict_check(written, std::move(known));
}

}  // namespace quorvan::core
