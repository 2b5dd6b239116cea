#include "apps/desktop/platform/launch/run_app.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/document_commands.h"
#include "apps/desktop/host/pending_files.h"
#include "apps/desktop/host/start_opening.h"
#include "apps/desktop/host/startup.h"
#include "apps/desktop/platform/launch/launch_trace.h"
#include "apps/desktop/platform/launch/single_instance.h"
#include "apps/desktop/platform/signatures/minisign.h"
#include "apps/desktop/platform/updates/updater.h"
#include "apps/desktop/platform/window/shell_gl_driver.h"
#include "base/memory/resident_pages.h"

namespace quorvan::platform {

namespace {

struct ConfigJob {
  config::AssetTable assets;
  std::optional<std::expected<config::AppConfig, std::string>> result;
};

void* build_config_thread(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  job->result = config::build_app_config(std::move(job->assets));
  return nullptr;
}

[[noreturn]] void stop(const std::string& line, int code) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

config::AppConfig build_config_on_large_stack(config::AssetTable assets) {
  ConfigJob job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  bool made = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, 8u << 20) == 0 &&
              pthread_create(&thread, &attr, build_config_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!made) stop("unable to create thread with 8MiB stack", 101);
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result)
    stop("the generated configuration failed during creation: " + (job.result ? job.result->error() : std::string()),
         101);
  return std::move(**job.result);
}

namespace {

bool asks_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version") return true;
  return false;
}

}  // namespace

void run_app(int argc, char** argv, RunInputs inputs) {
  launch_trace_start();
  keep_shell_off_gl_driver();
  config::AppConfig cfg = build_config_on_large_stack(std::move(inputs.assets));
  if (inputs.adjust_config) inputs.adjust_config(cfg);
  launch_mark("configuration built");
  // Answered before the display or any folder is touched: packaging and its checks ask it without a screen.
  if (asks_version(argc, argv)) {
    std::printf("%s %s\n", cfg.identity.product_name.c_str(), cfg.identity.version.c_str());
    std::fflush(stdout);
    std::_Exit(0);
  }

  // GTK's own options leave the arguments before the set-up reads the files among them; the display is
  // opened after the set-up, which starts opening the command-line file meanwhile.
  // Without the GPU nothing in the window draws with GL, but GDK would load the GL driver (software, without
  // a GPU) while it opens the display, ahead of the window: traced at about 150 ms. GDK reads the switch
  // here only, so the page's processes and the programs it opens do not inherit it.
  const bool without_gl = g_getenv("QUORVAN_GPU") == nullptr && g_getenv("GDK_GL") == nullptr;
  if (without_gl) g_setenv("GDK_GL", "disable", TRUE);
  gtk_parse_args(&argc, &argv);
  if (without_gl) g_unsetenv("GDK_GL");

  auto key = parse_minisign_key_base64(cfg.updater.public_key_base64);
  if (!key) stop("не удалось запустить приложение: " + key.error(), 1);

  std::filesystem::path exe = host::executable_path();
  host::AppDirs dirs = host::AppDirs::from_env(cfg.identity.identifier, host::process_env_reader(), exe.parent_path());
  host::install_app_dirs(dirs);

  // A program already running on these folders takes the files instead, before this one's set-up empties
  // the pictures folder that program uses. A restart takes the name over from the process it replaced,
  // which the bus may not have seen go yet.
  std::vector<std::string> args(argv, argv + argc);
  SingleInstance instance;
  auto data_folder = dirs.roaming_app_dir();
  const bool restarted = g_getenv(kRestartedVar) != nullptr;
  g_unsetenv(kRestartedVar);
  if (!instance.claim(instance_name(cfg.identity.identifier, data_folder ? data_folder->string() : ""),
                      host::pending_files_from_args(args), restarted))
    std::_Exit(0);
  launch_mark("instance claimed");

  UpdateSettings us;
  us.endpoints = cfg.updater.endpoints;
  us.target = cfg.updater.target;
  us.key = *key;
  us.running_version = cfg.identity.version;
  us.install_target = exe;

  ShellOptions options;
  options.config = &cfg;
  options.dirs = dirs;
  options.executable = exe;
  options.update = std::move(us);
  options.view_module = inputs.view_module;
  std::shared_ptr<host::AppState> state;
  // The dispatcher is made after the set-up hook has registered the state; until then (there is
  // no request before the window exists) requests are refused.
  auto dispatcher = std::make_shared<Dispatcher>();
  options.dispatcher = [dispatcher](std::string_view command, std::string_view args) {
    if (!*dispatcher) return host::Answer::refusal("приложение ещё запускается");
    return (*dispatcher)(command, args);
  };
  if (inputs.adjust_options) inputs.adjust_options(options);
  Shell shell(std::move(options));

  host::SetupInputs setup{dirs, host::version_tag_of(cfg.identity.version), inputs.embedded_pdfium, std::move(args)};
  host::SetupHooks hooks;
  hooks.start_probe = [&shell] { shell.start_selftest_probe(); };
  hooks.register_state = [&](std::vector<std::string> paths) {
    if (state) return;  // registered once: a second value is dropped
    state = std::make_shared<host::AppState>();
    host::open_at_start(state, paths);
    std::lock_guard lock(state->pending_files.mutex);
    state->pending_files.paths = std::move(paths);
  };
  host::setup_app(setup, host::SetupEnv::process(), hooks);
  // PDFium is loaded from its copy on disk; the program's bytes of it are not read again.
  base::drop_resident_pages(inputs.embedded_pdfium);
  if (inputs.make_dispatcher && state) *dispatcher = inputs.make_dispatcher(state);
  launch_mark("set-up done");

  // The window's class and application id are the desktop entry's name, so docks group the window under it.
  g_set_prgname(cfg.identity.identifier.c_str());
  gdk_set_program_class(cfg.identity.identifier.c_str());
  shell.preload_view();
  if (!gtk_init_check(&argc, &argv)) stop("не удалось запустить приложение: не удалось открыть экран", 1);
  launch_mark("GTK ready");
  g_set_application_name(cfg.identity.product_name.c_str());
  // No request is served before the event loop runs.
  shell.create_window();
  // Files a later launch handed over join the command line's; the page takes them on the event.
  instance.on_open([&shell, state](std::vector<std::string> paths, std::string startup_id) {
    auto files = host::openable_files(paths);
    if (state && !files.empty()) {
      std::lock_guard lock(state->pending_files.mutex);
      state->pending_files.paths.insert(state->pending_files.paths.end(), files.begin(), files.end());
    }
    shell.present(startup_id);
    if (!files.empty()) shell.deliver_event("files-opened", "{}");
  });
  std::function<std::optional<LaunchPage>()> first_page;
  if (state) {
    first_page = [state]() -> std::optional<LaunchPage> {
      auto opened = host::peek_opened_at_start(*state);
      if (!opened || opened->info.pages.empty()) return std::nullopt;
      const auto& first = opened->info.pages.front();
      return LaunchPage{opened->doc_id, first.width_pt, first.height_pt};
    };
  }
  shell.open(std::move(first_page));
  if (inputs.on_window) inputs.on_window(shell);
  int code = shell.run();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace quorvan::platform
