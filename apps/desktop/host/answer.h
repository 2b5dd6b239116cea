#pragma once
// What a command answers: JSON, the CommandError object, a plain-text refusal, or raw bytes.

#include <string>
#include <string_view>

namespace quorvan::host {

struct Answer {
  enum class Kind { Json, Error, Refusal, Raw };
  Kind kind = Kind::Json;
  // Json: the answer's JSON text; Error: {"code","message"}; Refusal: the plain text; Raw: the bytes.
  std::string body;

  static Answer json(std::string text) { return {Kind::Json, std::move(text)}; }
  static Answer error(std::string text) { return {Kind::Error, std::move(text)}; }
  static Answer refusal(std::string text) { return {Kind::Refusal, std::move(text)}; }
  static Answer raw(std::string bytes) { return {Kind::Raw, std::move(bytes)}; }
};

}  // namespace quorvan::host
