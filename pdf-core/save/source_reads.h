#pragma once
// The bytes each source of one save was opened from, read from its file once for the whole save however
// many of its steps look at them (the labels, the encryption check, the byte roads, the carry, the strict
// check), and the strict reading of them, done once too. One per save; the carry's worker reads it beside
// the save's own thread. What it answers stays valid while it lives.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

class SourceReads {
 public:
  // The bytes `doc` was opened from. Errors: Io when its file cannot be read again (answered again on a
  // later call, without a second read).
  Result<std::string_view> bytes(const OwnedDocument& doc);
  // kind_bit (strict_reading.h) of each kind of problem the strict reading finds in those bytes; 0 when
  // they read whole. Errors: as bytes().
  Result<std::uint32_t> strict_kinds(const OwnedDocument& doc);

 private:
  struct Read {
    Result<std::string> file;  // what was read from its file; empty for a source opened from bytes
    std::string_view bytes;    // those bytes, or the ones it was opened from
    std::optional<std::uint32_t> kinds;
  };
  Read& read_of(const OwnedDocument& doc);

  std::mutex mutex_;
  std::map<const OwnedDocument*, std::unique_ptr<Read>> reads_;
};

}  // namespace quorvan::core
