// quorvan-runner: the back end without a window, for tests and scripting.
//
// Reads one JSON object per line from standard input, {"cmd": NAME, "args": {...}}, hands it to the
// dispatcher and writes one JSON line per request: {"ok": ANSWER}, {"error": {"code", "message"}},
// {"refusal": TEXT} or, for the renders, {"raw": BASE64}. Arguments after the program's name are the
// command-line files that take_pending_files answers. Opens no window and no network port.

#include <glib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/pending_files.h"
#include "base/json/json_view.h"
#include "base/json/json_write.h"

namespace {

constexpr const char* kBadRequestText = "запрос не разобран: нужна одна строка JSON {\"cmd\": имя, \"args\": {…}}";

std::string base64(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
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

std::string handle(quorvan::host::AppState& state, std::string_view line) {
  namespace jv = quorvan::jv;
  jv::Index index;  // walking past "args" jumps instead of scanning it
  auto request = jv::validate(line, &index);
  if (!request || request->kind() != jv::Kind::Object) return text_line("refusal", kBadRequestText);
  std::optional<std::string> command;
  std::string_view args = "{}";
  for (const auto& m : jv::members(*request)) {
    if (m.key == "cmd" && m.value.kind() == jv::Kind::String) command = jv::to_json(m.value).get<std::string>();
    if (m.key == "args") args = m.value.text;
  }
  if (!command) return text_line("refusal", kBadRequestText);

  using quorvan::host::Answer;
  Answer answer = quorvan::host::dispatch(state, *command, args);
  switch (answer.kind) {
    case Answer::Kind::Json: return wrapped("ok", answer.body);
    case Answer::Kind::Error: return wrapped("error", answer.body);
    case Answer::Kind::Refusal: return text_line("refusal", answer.body);
    case Answer::Kind::Raw: return text_line("raw", base64(answer.body));
  }
  return text_line("refusal", kBadRequestText);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  quorvan::host::AppState state;
  std::vector<std::string> args(argv, argv + argc);
  state.pending_files.paths = quorvan::host::pending_files_from_args(args);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string out = handle(state, line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
