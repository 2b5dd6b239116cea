#pragma once
// What a command body returns, and how it becomes the answer the page receives.
//
// A body returns `Reply<T>`: its result, written as JSON by the field tables, or the CommandError it
// failed with, sent as {"code", "message"}. Three result types have answers of their own: `Null`
// (the JSON null), `RawBytes` (the binary answer of the renders) and `PathText` (a path as text).

#include <expected>
#include <filesystem>
#include <string>
#include <utility>

#include "apps/desktop/host/answer.h"
#include "base/json/json_write.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

using CommandError = core::CommandError;

template <class T>
using Reply = std::expected<T, CommandError>;

struct Null {};
inline void write_json(json::Writer& w, const Null&) { w.null(); }

struct RawBytes {
  std::string bytes;
};

// A path answered as text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
struct PathText {
  std::filesystem::path path;
};
void write_json(json::Writer& w, const PathText& p);

inline std::unexpected<CommandError> failure(const core::CoreError& e) {
  return std::unexpected(core::to_command_error(e));
}

// {"code": ..., "message": ...}.
std::string command_error_json(const CommandError& e);

template <class T>
Answer answer_of(Reply<T>&& reply) {
  if (!reply) return Answer::error(command_error_json(reply.error()));
  if constexpr (std::is_same_v<T, RawBytes>) {
    return Answer::raw(std::move(reply->bytes));
  } else {
    return Answer::json(json::to_text(*reply));
  }
}

}  // namespace quorvan::host
