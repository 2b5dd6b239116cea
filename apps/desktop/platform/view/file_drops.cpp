/*
 * Takes drags of outside files away from the web view and leaves it the rest. The motion and drop
 * handlers claim such a drag by returning TRUE, the drop asks GTK for the URI list, and the data
 * handler turns that list into local paths for the callback. The handlers share one sink, owned by
 * the widget, whose flag ties the arriving data to the drop that asked for it.
 */
#include "apps/desktop/platform/view/file_drops.h"

#include <gtk/gtk.h>

namespace quorvan::platform {

std::vector<std::string> file_paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> out;
  for (const auto& uri : uris) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) continue;
    if (g_utf8_validate(path, -1, nullptr)) out.emplace_back(path);
    g_free(path);
  }
  return out;
}

namespace {

struct DropSink {
  void (*on_drop)(std::vector<std::string>, void*);
  void* data;
  // Set by a drop and cleared when its data comes; data that arrives without it is left to the web
  // view.
  bool requested = false;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Only drags from outside the program that carry files; the page's own drags stay the web view's.
bool carries_files(GdkDragContext* ctx) {
  if (gtk_drag_get_source_widget(ctx)) return false;
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

gboolean on_motion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  if (!carries_files(ctx)) return FALSE;
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drop_signal(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
  if (!carries_files(ctx)) return FALSE;
  static_cast<DropSink*>(data)->requested = true;
  gtk_drag_get_data(w, ctx, uri_list_atom(), time);
  return TRUE;
}

void on_leave(GtkWidget* w, GdkDragContext* ctx, guint, gpointer) {
  // GTK sends a leave just before the drop as well; the web view was not given the motion, so it
  // isn't shown the leave.
  if (carries_files(ctx)) g_signal_stop_emission_by_name(w, "drag-leave");
}

void on_data(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint, guint time, gpointer data) {
  auto* sink = static_cast<DropSink*>(data);
  if (!sink->requested) return;
  sink->requested = false;
  g_signal_stop_emission_by_name(w, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(sel)) {
    for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  // Success without deletion: the drop is a copy, so the source keeps its files. Finishing before
  // the callback spares the source from waiting for it.
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  auto paths = file_paths_from_uris(uris);
  if (!paths.empty()) sink->on_drop(std::move(paths), sink->data);
}

}  // namespace

void accept_file_drops(void* web_view, void (*on_drop)(std::vector<std::string>, void*), void* data) {
  auto* sink = new DropSink{on_drop, data};
  GtkWidget* w = GTK_WIDGET(web_view);
  g_signal_connect(w, "drag-motion", G_CALLBACK(on_motion), sink);
  g_signal_connect(w, "drag-drop", G_CALLBACK(on_drop_signal), sink);
  g_signal_connect(w, "drag-leave", G_CALLBACK(on_leave), sink);
  g_signal_connect(w, "drag-data-received", G_CALLBACK(on_data), sink);
  // The sink goes when the widget does. Call this once per web view: setting the key again would
  // free the sink the earlier handlers still use.
  g_object_set_data_full(G_OBJECT(w), "quorvan-drop-sink", sink, [](gpointer p) { delete static_cast<DropSink*>(p); });
}

}  // namespace quorvan::platform
