#pragma once
// The error of every document operation, and the command error it becomes.

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace quorvan::core {

enum class ErrorKind : std::uint8_t {
  Io = 0,
  PasswordRequired = 1,
  Malformed = 2,
  NoTransparency = 3,
  NoSuchPage = 4,
  EngineInit = 5,
  Pdfium = 6,
  Cancelled = 7,
  Unsupported = 8,
};

struct CoreError {
  ErrorKind kind = ErrorKind::Pdfium;
  std::string text;         // Io: the I/O error's own text; Malformed, NoTransparency, EngineInit, Pdfium, Unsupported
  std::uint32_t page = 0;   // NoSuchPage
  std::uint32_t count = 0;  // NoSuchPage
  bool writing = false;     // Io: the failure was in writing a file, not in reading one

  static CoreError io(std::string os_text) { return {ErrorKind::Io, std::move(os_text)}; }
  // An operating-system error as "{message} (os error {code})".
  static CoreError io_errno(int err);
  // The same, for a file being written.
  static CoreError io_write_errno(int err);
  static CoreError password_required() { return {ErrorKind::PasswordRequired, {}}; }
  static CoreError malformed(std::string t) { return {ErrorKind::Malformed, std::move(t)}; }
  static CoreError no_transparency(std::string t) { return {ErrorKind::NoTransparency, std::move(t)}; }
  static CoreError no_such_page(std::uint32_t page, std::uint32_t count) {
    return {ErrorKind::NoSuchPage, {}, page, count};
  }
  static CoreError engine_init(std::string t) { return {ErrorKind::EngineInit, std::move(t)}; }
  static CoreError pdfium(std::string t) { return {ErrorKind::Pdfium, std::move(t)}; }
  static CoreError cancelled() { return {ErrorKind::Cancelled, {}}; }
  static CoreError unsupported(std::string t) { return {ErrorKind::Unsupported, std::move(t)}; }

  bool operator==(const CoreError&) const = default;
};

template <class T>
using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected(std::move(e)); }

std::string core_error_display(const CoreError& e);

// The failure answer of every command: the text shown and the error variant number.
struct CommandError {
  std::string message;
  std::uint8_t kind = 0;
};

CommandError to_command_error(const CoreError& e);
// The wire code of a kind: "io", "password_required", ...
const char* error_code_name(std::uint8_t kind);

}  // namespace quorvan::core
