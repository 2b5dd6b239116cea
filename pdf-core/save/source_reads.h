#pragma once
// The bytes each source of one save was opened from, read from its file once for the whole save however
// many of its steps look at them (the labels, the encryption check, the byte roads, the carry, the strict
// check), the reading of their objects, and the strict reading of them, each done once too. A source whose
// open read its file (page_scan.h) gives what the open read while the file is unchanged since, instead of
// reading it again. One per save; the carry's worker reads the bytes beside the save's own thread. What it
// answers stays valid while it lives.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/save/strict_reading.h"
#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core {

class SourceReads {
 public:
  // The bytes `doc` was opened from. Errors: Io when its file cannot be read again (answered again on a
  // later call, without a second read).
  Result<std::string_view> bytes(const OwnedDocument& doc);
  // The reading of those bytes' objects (raw_objects.h), for the save's thread alone; null when their
  // cross-reference does not read (raw_xref.h). Errors: as bytes().
  Result<raw::RawObjects*> objects(const OwnedDocument& doc);
  // kind_bit (strict_reading.h) of each kind of problem the strict reading finds in those bytes; 0 when
  // they read whole. Errors: as bytes().
  Result<std::uint32_t> strict_kinds(const OwnedDocument& doc);
  // strict_check of a file the save wrote, its object streams that are stored as a source's are taken as
  // that source's reading inflated them. For the save's thread.
  std::optional<StrictProblem> strict_check_written(std::string_view written);

 private:
  struct Read {
    Result<std::string> file;  // what was read from its file; empty for a source opened from bytes
    std::string_view bytes;    // those bytes, or the ones it was opened from
    std::optional<std::uint32_t> kinds;
    raw::RawObjects* objects = nullptr;  // the open's, or the one below
    std::optional<raw::RawObjects> own;  // a reading made for this save
    bool objects_asked = false;
  };
  Read& read_of(const OwnedDocument& doc);

  std::mutex mutex_;
  std::map<const OwnedDocument*, std::unique_ptr<Read>> reads_;
};

}  // namespace quorvan::core
