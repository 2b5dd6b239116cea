/*
 * Writes a path as a JSON string, and a command error as an object holding its code name and
 * message.
 */
#include "apps/desktop/host/reply.h"

#include "apps/desktop/host/file_store.h"

namespace quorvan::host {

void write_json(json::Writer& w, const PathText& p) { w.string(path_text(p.path)); }

std::string command_error_json(const CommandError& e) {
  json::Writer w;
  w.begin_object();
  w.key("code");
  w.string(core::error_code_name(e.kind));
  w.key("message");
  w.string(e.message);
  w.end_object();
  return w.take();
}

}  // namespace quorvan::host
