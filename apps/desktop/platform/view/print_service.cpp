/*
 * Sends a finished PDF to a printer chosen in GTK's dialog, with no rendering of its own. A path
 * that fails the header check is answered at once; otherwise the request lives in one heap object
 * that passes from the dialog's response handler to the job's completion callback. Whichever step
 * ends the request frees that object and calls the caller's callback, so nothing may touch it
 * afterwards.
 */
#include "apps/desktop/platform/view/print_service.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include "base/io/positional_file.h"
#include "base/text/text_format.h"

namespace quorvan::platform {

bool is_pdf_file(const std::string& path) {
  // Only a regular file, opened without blocking: a FIFO or a device named here must not hold the window.
  if (path.find('\0') != std::string::npos) return false;
  auto file = base::PositionalFile::open(path);
  if (!file) return false;
  // The five bytes must match exactly, so a file with anything ahead of the header is turned down.
  auto head = file->read_head(5);
  return head && *head == "%PDF-";
}

namespace {

struct PrintRun {
  std::string file;
  std::string title;
  PrintDone done;

  void finish(std::expected<bool, std::string> r) {
    // The callback is moved out before the object is deleted and called last, so it may start
    // another print without meeting freed state.
    auto d = std::move(done);
    delete this;
    d(std::move(r));
  }
};

void on_sent(GtkPrintJob*, gpointer data, const GError* error) {
  auto* run = static_cast<PrintRun*>(data);
  if (error)
    run->finish(std::unexpected(base::fill("не удалось отправить документ в печать: {}", error->message)));
  else
    run->finish(true);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  if (response != GTK_RESPONSE_OK) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Any response but OK, closing the dialog included, is an answer of false and not an error.
    run->finish(false);
    return;
  }
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog);
  if (!printer || !gtk_printer_accepts_pdf(printer)) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    run->finish(std::unexpected("выбранный принтер не принимает PDF"));
    return;
  }
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(unix_dialog);
  // The job takes its own references to the printer and settings. It has to be made before the
  // dialog is destroyed, because the selected printer is only borrowed from the dialog.
  GtkPrintJob* job = gtk_print_job_new(run->title.c_str(), printer, settings, setup);
  g_object_unref(settings);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  GError* err = nullptr;
  if (!gtk_print_job_set_source_file(job, run->file.c_str(), &err)) {
    std::string m = base::fill("не удалось отправить документ в печать: {}", err ? err->message : "");
    g_clear_error(&err);
    g_object_unref(job);
    run->finish(std::unexpected(m));
    return;
  }
  // The job keeps itself alive until it is sent.
  gtk_print_job_send(job, on_sent, run, nullptr);
  g_object_unref(job);
}

}  // namespace

void print_pdf_file(GtkWindow* parent, const std::string& path, std::string job_title, PrintDone done) {
  if (!is_pdf_file(path)) {
    done(std::unexpected(base::fill("для печати нужен файл PDF: {}", path)));
    return;
  }
  // From here on the response handler owns the run; the caller's strings need not outlive this
  // call.
  auto* run = new PrintRun{path, std::move(job_title), std::move(done)};
  GtkWidget* dialog = gtk_print_unix_dialog_new("Печать", parent);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                                     GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_PAGE_SET));
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  gtk_widget_show(dialog);
}

}  // namespace quorvan::platform
