// The table of commands: name, argument reader (the body's argument struct) and body, one row each.

#include <array>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/diagnostics.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/document_commands.h"
#include "apps/desktop/host/external_links.h"
#include "apps/desktop/host/picture_import.h"
#include "apps/desktop/host/reading_commands.h"
#include "apps/desktop/host/saved_signatures.h"
#include "apps/desktop/host/service_folders.h"
#include "apps/desktop/host/signature_commands.h"
#include "apps/desktop/host/text_commands.h"
#include "base/text/text_format.h"
#include "pdf-core/reading/render_buffers.h"

namespace quorvan::host {
namespace {

using Call = Answer (*)(AppState&, const Args&);

// The call slot has one signature for the whole table, so a row can hold either a run<> instance
// or a function that takes Args itself.
struct Row {
  std::string_view name;
  Call call;
};

// Declared without a body because it is only named inside decltype: it matches a command's
// signature and yields the argument struct. For render_page, which takes const RenderPageArgs&, A
// becomes RenderPageArgs, so a row never has to name its struct.
template <class R, class A>
A args_of(R (*)(AppState&, const A&));

// Reads the body's arguments, runs it, writes its answer.
template <auto Body>
Answer run(AppState& s, const Args& args) {
  using A = decltype(args_of(Body));
  // Reading comes first and a failure returns at once, so the body never runs with partly read
  // arguments.
  auto read = read_args<A>(args);
  if (!read) return Answer::refusal(std::move(read.error()));
  // The body's reply goes to answer_of whether it holds a value or an error, so bodies report
  // failures by returning them.
  return answer_of(Body(s, *read));
}

// Worked out again for each command that needs it; nothing in this table keeps the folders between
// requests.
ServiceFolders folders() { return service_folders(app_dirs()); }

Reply<std::vector<SavedSignature>> list_saved_signatures_command(AppState&, const NoArgs&) {
  auto list = list_saved_signatures(folders());
  if (!list) return failure(list.error());
  // Moves the vector out of the result instead of copying it into the reply.
  return std::move(*list);
}

Reply<Null> save_signature_file_command(AppState&, const SaveSignatureFileArgs& a) {
  if (auto st = save_signature_file(folders(), a.key, a.name, a.bytes.data, a.added_at); !st) {
    return failure(st.error());
  }
  return Null{};
}

Reply<Null> delete_signature_file_command(AppState&, const SignatureKeyArgs& a) {
  if (auto st = delete_signature_file(folders(), a.key); !st) return failure(st.error());
  return Null{};
}

Reply<Null> open_external_command(AppState&, const UrlArgs& a) {
  // The error is already a CommandError, so it is passed on as it is; the neighbouring bodies have
  // core errors, which failure() turns into the reply's kind.
  if (auto st = open_external(a.url, system_link_launcher()); !st) return std::unexpected(st.error());
  return Null{};
}

Reply<bool> selftest_enabled_command(AppState&, const NoArgs&) { return selftest_enabled(process_env_reader()); }

Reply<std::string> write_diagnostic_command(AppState&, const LineArgs& a) {
  auto path = write_diagnostic(folders(), a.line);
  if (!path) return failure(path.error());
  return std::move(*path);
}

Reply<std::string> write_temp_pdf_command(AppState&, const BytesArgs& a) {
  auto path = write_temp_pdf(folders(), a.bytes.data);
  if (!path) return failure(path.error());
  return std::move(*path);
}

// A name must appear once: dispatch stops at the first match, so a second row with that name would
// never be reached. Row order is also the order command_names gives out. list_system_fonts stands
// without run<> because it already has the Call signature and receives the unread Args.
constexpr Row kCommands[] = {
    {"open_document", run<&open_document>},
    {"open_sample", run<&open_sample>},
    {"open_blank", run<&open_blank>},
    {"close_document", run<&close_document>},
    {"render_page", run<&render_page>},
    {"render_region", run<&render_region>},
    {"page_text", run<&page_text>},
    {"page_links", run<&page_links>},
    {"document_outline", run<&document_outline>},
    {"document_meta", run<&document_meta>},
    {"document_signatures", run<&document_signatures>},
    {"document_comments", run<&document_comments>},
    {"take_pending_files", run<&take_pending_files>},
    {"apply_plan", run<&apply_plan_command>},
    {"search_text", run<&search_text>},
    {"list_objects", run<&list_objects>},
    {"object_info", run<&object_info>},
    {"objects_info", run<&objects_info>},
    {"edit_object", run<&edit_object>},
    {"redaction_blocked", run<&redaction_blocked>},
    {"add_text", run<&add_text>},
    {"retype_text", run<&retype_text>},
    {"add_image", run<&add_image_command>},
    {"document_fonts", run<&document_fonts>},
    {"font_repertoire", run<&font_repertoire>},
    {"list_system_fonts", list_system_fonts},
    {"load_font", run<&load_font>},
    {"missing_glyphs", run<&missing_glyphs>},
    {"form_fields", run<&form_fields>},
    {"add_signature", run<&add_signature_command>},
    {"remove_signature", run<&remove_signature_command>},
    {"list_saved_signatures", run<&list_saved_signatures_command>},
    {"save_signature_file", run<&save_signature_file_command>},
    {"delete_signature_file", run<&delete_signature_file_command>},
    {"image_to_pdf", run<&image_to_pdf_command>},
    {"open_external", run<&open_external_command>},
    {"selftest_enabled", run<&selftest_enabled_command>},
    {"write_diagnostic", run<&write_diagnostic_command>},
    {"write_temp_pdf", run<&write_temp_pdf_command>},
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(std::size(kCommands) == 39);

// Built at compile time from the table, so the two cannot drift apart. It has static storage
// because command_names hands out a span over it.
constexpr auto kNames = [] {
  std::array<std::string_view, std::size(kCommands)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kCommands[i].name;
  return names;
}();

}  // namespace

// A linear scan in table order. For "page_text" (9 bytes) the six rows before it are 10 to 14
// bytes long, so they are passed over on length alone and the seventh is compared and called.
Answer dispatch(AppState& state, std::string_view command, std::string_view args_json) {
  for (const Row& row : kCommands) {
    // Names are 8 to 21 bytes: the length tells most of them apart before any byte is compared.
    if (row.name.size() == command.size() && row.name == command) {
      // Args gets the row's own name, a literal that lives as long as the program, rather than the
      // caller's view.
      return row.call(state, Args(row.name, args_json));
    }
  }
  return Answer::refusal(base::fill("Command {} not found", command));
}

// The span stays valid for the whole run, since it points at the constant array and not at a
// temporary.
std::span<const std::string_view> command_names() { return kNames; }

// The body is moved out only for a raw answer, so the caller must be done with the bytes before
// calling this.
void reuse_answer(Answer&& answer) {
  if (answer.kind == Answer::Kind::Raw) core::render_buffers().give_back(std::move(answer.body));
}

}  // namespace quorvan::host
