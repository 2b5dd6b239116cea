/*
 * Builds a native GTK chooser from a request, shows it and returns at once; the answer comes later
 * through the dialog's response signal. A heap-allocated run carries the dialog and the callback
 * from one to the other, and the response handler releases both before it hands the paths over.
 * Filter patterns are spelled out letter by letter so that they ignore ASCII case.
 */
#include "apps/desktop/platform/view/dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace quorvan::platform {

std::string case_insensitive_glob(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
    // Just ASCII letters differ here; digits and the bytes of UTF-8 text pass through, so "7z"
    // gives "*.7[zZ]".
    if (lo != up) {
      out += '[';
      out += lo;
      out += up;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // A pattern character such as * is bracketed to stand for itself: "a*" gives "*.[aA][*]".
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

struct ChooserRun {
  GtkFileChooserNative* dialog;
  std::function<void(std::vector<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      auto* name = static_cast<gchar*>(f->data);
      // A name that isn't UTF-8 is left out; if none remains, the caller sees the same empty list
      // as on cancel.
      if (g_utf8_validate(name, -1, nullptr)) paths.emplace_back(name);
      g_free(name);
    }
    g_slist_free(files);
  }
  // Moved out first because the callback lives in run, which is deleted before the call.
  auto done = std::move(run->done);
  g_object_unref(run->dialog);
  delete run;
  done(std::move(paths));
}

}  // namespace

void run_file_chooser(GtkWindow* parent, ChooserRequest request, std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = request.kind == ChooserKind::SaveFile     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.kind == ChooserKind::OpenFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  // No labels of our own: GTK's defaults come in the language of the rest of the dialog.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.kind == ChooserKind::OpenFiles) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
    // The chooser takes over the filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (request.kind == ChooserKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::filesystem::path p(request.default_path);
    // "/home/a/x.pdf" opens /home/a with x.pdf as the name; a bare "x.pdf" sets the name and
    // leaves the folder to GTK.
    if (p.is_absolute() && p.has_parent_path()) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (!request.default_path.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.default_path.c_str());
    }
  }
  auto* run = new ChooserRun{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quorvan::platform
