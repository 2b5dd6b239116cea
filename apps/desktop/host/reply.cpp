#include "apps/desktop/host/reply.h"

#include "apps/desktop/host/file_store.h"
#include "base/text/text_format.h"

namespace quorvan::host {

void write_json(json::Writer& w, const PathText& p) { w.string(path_text(p.path)); }

CommandError not_yet_available(std::string_view command) {
  return CommandError{base::fill(kNotYetAvailableText, command),
                      static_cast<std::uint8_t>(core::ErrorKind::Unsupported)};
}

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
