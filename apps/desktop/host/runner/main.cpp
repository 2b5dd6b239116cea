// quorvan-runner: the back end without a window, for tests and scripting.
//
// Reads one JSON object per line from standard input, {"cmd": NAME, "args": {...}}, hands it to the
// dispatcher and writes one JSON line per request: {"ok": ANSWER}, {"error": {"code", "message"}},
// {"refusal": TEXT} or, for the renders, {"raw": BASE64}. With --raw-bytes a render answers the line
// {"raw": LENGTH} and then its LENGTH bytes as they are, which spares the reader decoding megabytes of text.
// The other arguments after the program's name are the command-line files that take_pending_files answers.
// Opens no window and no network port.

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/pending_files.h"
#include "base/json/json_view.h"
#include "base/json/json_write.h"

namespace {

constexpr const char* kBadRequestText = "запрос не разобран: нужна одна строка JSON {\"cmd\": имя, \"args\": {…}}";

// A render answers megabytes: its base64 is written straight into the line, with room for the newline, since
// its letters need no JSON escaping (passing them through the string writer took most of a render's time).
std::string raw_line(std::string_view bytes) {
  constexpr std::string_view head = "{\"raw\":\"", tail = "\"}";
  // g_base64_encode_step's bound for one call without line breaks, and its close's four.
  std::string out(head.size() + (bytes.size() / 3 + 1) * 4 + 4 + tail.size() + 1, '\0');
  out.replace(0, head.size(), head);
  char* text = out.data() + head.size();
  gint state = 0, save = 0;
  std::size_t n = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, text, &state, &save);
  n += g_base64_encode_close(FALSE, text + n, &state, &save);
  out.resize(head.size() + n);
  out += tail;
  return out;
}

// The line {"raw":N} and then the N bytes themselves.
std::string raw_bytes(std::string_view bytes) {
  std::string out = "{\"raw\":" + std::to_string(bytes.size()) + "}\n";
  out += bytes;
  return out;
}

std::string wrapped(std::string_view key, std::string_view value_json) {
  std::string out = "{\"";
  out += key;
  out += "\":";
  out += value_json;
  out += '}';
  return out;
}

std::string text_line(std::string_view key, std::string_view text) {
  quorvan::json::Writer w;
  w.string(text);
  return wrapped(key, w.text());
}

// The answer to one request line, newline included.
std::string answer_to(quorvan::host::AppState& state, std::string_view line, bool raw_as_bytes) {
  namespace jv = quorvan::jv;
  jv::Index index;  // walking past "args" jumps instead of scanning it
  auto request = jv::validate(line, &index);
  if (!request || request->kind() != jv::Kind::Object) return text_line("refusal", kBadRequestText) + '\n';
  std::optional<std::string> command;
  std::string_view args = "{}";
  for (const auto& m : jv::members(*request)) {
    if (m.key == "cmd" && m.value.kind() == jv::Kind::String) command = jv::to_json(m.value).get<std::string>();
    if (m.key == "args") args = m.value.text;
  }
  if (!command) return text_line("refusal", kBadRequestText) + '\n';

  using quorvan::host::Answer;
  Answer answer = quorvan::host::dispatch(state, *command, args);
  switch (answer.kind) {
    case Answer::Kind::Json: return wrapped("ok", answer.body) + '\n';
    case Answer::Kind::Error: return wrapped("error", answer.body) + '\n';
    case Answer::Kind::Refusal: return text_line("refusal", answer.body) + '\n';
    case Answer::Kind::Raw: return raw_as_bytes ? raw_bytes(answer.body) : raw_line(answer.body) + '\n';
  }
  return text_line("refusal", kBadRequestText) + '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  quorvan::host::AppState state;
  std::vector<std::string> args(argv, argv + argc);
  // Arguments that start with "-" are never taken as files.
  const bool raw_as_bytes = std::find(args.begin() + 1, args.end(), "--raw-bytes") != args.end();
  state.pending_files.paths = quorvan::host::pending_files_from_args(args);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string out = answer_to(state, line, raw_as_bytes);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
