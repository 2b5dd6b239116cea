#include "apps/desktop/platform/launch/single_instance.h"

#include <gio/gio.h>

namespace quorvan::platform {

namespace {

struct Handlers {
  SingleInstance::OnOpen on_open;
  std::string startup_id;  // of the call being handled
};

// A GApplication that carries the launch's startup id across, as GtkApplication does, so the running
// window may take the focus the desktop granted the launch.
struct QuorvanInstance {
  GApplication parent;
  Handlers* handlers;
};
struct QuorvanInstanceClass {
  GApplicationClass parent_class;
};

G_DEFINE_TYPE(QuorvanInstance, quorvan_instance, G_TYPE_APPLICATION)

Handlers& handlers_of(GApplication* app) { return *reinterpret_cast<QuorvanInstance*>(app)->handlers; }

void instance_add_platform_data(GApplication* app, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(quorvan_instance_parent_class)->add_platform_data(app, builder);
  for (const char* var : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* id = g_getenv(var);
    if (id && *id) {
      g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
      break;
    }
  }
}

void instance_before_emit(GApplication* app, GVariant* platform_data) {
  G_APPLICATION_CLASS(quorvan_instance_parent_class)->before_emit(app, platform_data);
  const char* id = nullptr;
  handlers_of(app).startup_id.clear();
  if (platform_data && g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id)
    handlers_of(app).startup_id = id;
}

void hand_over(GApplication* app, std::vector<std::string> paths) {
  Handlers& h = handlers_of(app);
  if (h.on_open) h.on_open(std::move(paths), h.startup_id);
}

void instance_activate(GApplication* app) { hand_over(app, {}); }

void instance_open(GApplication* app, GFile** files, gint n, const gchar*) {
  // Files of this machine only: those that have a path.
  std::vector<std::string> paths;
  for (gint i = 0; i < n; ++i) {
    if (gchar* path = g_file_get_path(files[i])) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  hand_over(app, std::move(paths));
}

void instance_finalize(GObject* object) {
  delete reinterpret_cast<QuorvanInstance*>(object)->handlers;
  G_OBJECT_CLASS(quorvan_instance_parent_class)->finalize(object);
}

void quorvan_instance_class_init(QuorvanInstanceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = instance_finalize;
  GApplicationClass* app = G_APPLICATION_CLASS(klass);
  app->add_platform_data = instance_add_platform_data;
  app->before_emit = instance_before_emit;
  app->activate = instance_activate;
  app->open = instance_open;
}

void quorvan_instance_init(QuorvanInstance* self) { self->handlers = new Handlers; }

}  // namespace

std::string instance_name(std::string_view identifier, std::string_view data_folder) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data_folder.data()),
                                              data_folder.size());
  // A name element may not begin with a digit.
  std::string name = std::string(identifier) + ".d" + std::string(digest, 16);
  g_free(digest);
  return name;
}

SingleInstance::~SingleInstance() {
  if (app_) g_object_unref(app_);
}

bool SingleInstance::claim(const std::string& name, const std::vector<std::string>& paths, bool replace) {
  if (app_ || !g_application_id_is_valid(name.c_str())) return true;
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_ALLOW_REPLACEMENT |
                                              (replace ? G_APPLICATION_REPLACE : 0));
  app_ =
      G_APPLICATION(g_object_new(quorvan_instance_get_type(), "application-id", name.c_str(), "flags", flags, nullptr));
  GError* err = nullptr;
  // Without a session bus GApplication registers as a program of its own; a failure here is the bus's.
  if (!g_application_register(app_, nullptr, &err)) {
    g_clear_error(&err);
    return true;
  }
  if (!g_application_get_is_remote(app_)) return true;
  if (paths.empty()) {
    g_application_activate(app_);
  } else {
    std::vector<GFile*> files;
    for (const auto& p : paths) files.push_back(g_file_new_for_commandline_arg(p.c_str()));
    g_application_open(app_, files.data(), static_cast<gint>(files.size()), "");
    for (GFile* f : files) g_object_unref(f);
  }
  // The call is sent from GDBus's own thread: wait until it has left before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app_))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return false;
}

void SingleInstance::on_open(OnOpen handler) {
  if (app_) handlers_of(app_).on_open = std::move(handler);
}

}  // namespace quorvan::platform
