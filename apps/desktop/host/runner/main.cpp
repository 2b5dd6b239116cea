// quorvan-runner: the back end without a window, for tests and scripting.
//
// Reads one JSON object per line from standard input, {"cmd": NAME, "args": {...}}, hands it to the
// dispatcher and writes one JSON line per request: {"ok": ANSWER}, {"error": {"code", "message"}},
// {"refusal": TEXT} or, for the renders, {"raw": BASE64}. With --raw-bytes a render answers the line
// {"raw": LENGTH} and then its LENGTH bytes as they are, which spares the reader decoding megabytes of text.
// The other arguments after the program's name are the command-line files that take_pending_files answers.
// At the end of its input it ends without unloading its documents (QUORVAN_FULL_TEARDOWN=1 keeps the teardown).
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
#include "base/system/quick_exit.h"

namespace {

constexpr const char* kBadRequestText = "запрос не разобран: нужна одна строка JSON {\"cmd\": имя, \"args\": {…}}";

// A render answers megabytes: its base64 is written straight into the line, with room for the newline, since
// its letters need no JSON escaping (passing them through the string writer took most of a render's time).
// The line's memory is the last one's.
void raw_line(std::string_view bytes, std::string& out) {
  constexpr std::string_view head = "{\"raw\":\"", tail = "\"}\n";
  // g_base64_encode_step's bound for one call without line breaks, and its close's four.
  out.resize_and_overwrite(head.size() + (bytes.size() / 3 + 1) * 4 + 4 + tail.size(), [&](char* p, std::size_t) {
    head.copy(p, head.size());
    char* text = p + head.size();
    gint state = 0, save = 0;
    std::size_t n =
        g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, text, &state, &save);
    n += g_base64_encode_close(FALSE, text + n, &state, &save);
    tail.copy(text + n, tail.size());
    return head.size() + n + tail.size();
  });
}

void put(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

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

// The answer to one request line.
quorvan::host::Answer answer_to(quorvan::host::AppState& state, std::string_view line) {
  namespace jv = quorvan::jv;
  using quorvan::host::Answer;
  jv::Index index;  // walking past "args" jumps instead of scanning it
  auto request = jv::validate(line, &index);
  if (!request || request->kind() != jv::Kind::Object) return Answer::refusal(kBadRequestText);
  std::optional<std::string> command;
  std::string_view args = "{}";
  for (const auto& m : jv::members(*request)) {
    if (m.key == "cmd" && m.value.kind() == jv::Kind::String) command = jv::to_json(m.value).get<std::string>();
    if (m.key == "args") args = m.value.text;
  }
  if (!command) return Answer::refusal(kBadRequestText);
  return quorvan::host::dispatch(state, *command, args);
}

// Its line, newline included, and for a render with --raw-bytes the bytes behind it.
void write_answer(const quorvan::host::Answer& answer, bool raw_as_bytes, std::string& raw_text) {
  using quorvan::host::Answer;
  switch (answer.kind) {
    case Answer::Kind::Json:
      put(wrapped("ok", answer.body) + '\n');
      return;
    case Answer::Kind::Error:
      put(wrapped("error", answer.body) + '\n');
      return;
    case Answer::Kind::Refusal:
      put(text_line("refusal", answer.body) + '\n');
      return;
    case Answer::Kind::Raw:
      if (raw_as_bytes) {
        // The bytes go out as the render left them, not copied behind their line.
        put("{\"raw\":" + std::to_string(answer.body.size()) + "}\n");
        put(answer.body);
      } else {
        raw_line(answer.body, raw_text);
        put(raw_text);
      }
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  quorvan::host::AppState state;
  std::vector<std::string> args(argv, argv + argc);
  // Arguments that start with "-" are never taken as files.
  const bool raw_as_bytes = std::find(args.begin() + 1, args.end(), "--raw-bytes") != args.end();
  state.pending_files.paths = quorvan::host::pending_files_from_args(args);

  std::string line, raw_text;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    quorvan::host::Answer answer = answer_to(state, line);
    write_answer(answer, raw_as_bytes, raw_text);
    std::fflush(stdout);
    quorvan::host::reuse_answer(std::move(answer));
  }
  // Every answer is out and no command is running (they run one at a time, on this thread): the open
  // documents need no unloading, nor a PDFium load still running on its thread a wait.
  quorvan::base::exit_without_teardown(0);
  return 0;
}
