#include "apps/desktop/platform/view/render_channel.h"

#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>

#include "apps/desktop/host/startup.h"
#include "base/io/safe_replace.h"
#include "base/text/text_format.h"

// The page extension as built, carried with this half of the shell (CMakeLists.txt).
extern "C" const std::uint8_t quorvan_page_extension_blob[];
extern "C" const std::uint8_t quorvan_page_extension_blob_end[];

namespace quorvan::platform {

namespace {

// A sealed memfd holding `bytes`, or -1.
int memfd_of(const std::string& bytes) {
  int fd = memfd_create("quorvan-render", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

void reply_text(WebKitUserMessage* message, ChannelAnswer kind, const std::string& text) {
  GVariant* params = g_variant_new("(uts)", static_cast<guint32>(kind), guint64{0}, text.c_str());
  webkit_user_message_send_reply(message, webkit_user_message_new("render", params));
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  if (std::string_view(webkit_user_message_get_name(message)) != "render") return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) {
    reply_text(message, ChannelAnswer::Refusal, "render: malformed request");
    return TRUE;
  }
  const char* command = nullptr;
  const char* args = nullptr;
  g_variant_get(params, "(&s&s)", &command, &args);
  // The extension speaks only for the app's page; the view's own address is checked again here.
  if (view != impl->view || !impl->is_app_page(webkit_web_view_get_uri(view))) {
    reply_text(message, ChannelAnswer::Refusal, "запрос не от страницы приложения");
    return TRUE;
  }
  if (!is_render_command(command)) {
    reply_text(message, ChannelAnswer::Refusal, base::fill("Command {} not found", command));
    return TRUE;
  }
  host::Answer answer = impl->options.dispatcher(command, *args ? args : "{}");
  switch (answer.kind) {
    case host::Answer::Kind::Raw: {
      int fd = memfd_of(answer.body);
      if (fd < 0) {
        reply_text(message, ChannelAnswer::Refusal, "render: no shared memory for the answer");
        return TRUE;
      }
      GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
      GVariant* reply = g_variant_new("(uts)", static_cast<guint32>(ChannelAnswer::Raw),
                                      static_cast<guint64>(answer.body.size()), "");
      webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list("render", reply, fds));
      g_object_unref(fds);
      return TRUE;
    }
    case host::Answer::Kind::Json: reply_text(message, ChannelAnswer::Json, answer.body); return TRUE;
    case host::Answer::Kind::Error: reply_text(message, ChannelAnswer::Error, answer.body); return TRUE;
    case host::Answer::Kind::Refusal: reply_text(message, ChannelAnswer::Refusal, answer.body); return TRUE;
  }
  return TRUE;
}

void on_initialize_extensions(WebKitWebContext* context, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  auto dir = page_extension_dir(impl->options.dirs.runtime_dir(),
                                host::version_tag_of(impl->options.config->identity.version));
  if (!dir) return;
  webkit_web_context_set_web_extensions_directory(context, dir->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new_string(impl->origin_prefix.c_str()));
}

}  // namespace

bool is_render_command(std::string_view command) { return command == "render_page" || command == "render_region"; }

std::optional<std::filesystem::path> page_extension_dir(const std::optional<std::filesystem::path>& runtime_dir,
                                                        std::string_view version_tag) {
  namespace fs = std::filesystem;
  constexpr const char* kFile = "libquorvan-page-extension.so";
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::is_regular_file(exe.parent_path() / "web-extensions" / kFile, ec)) return exe.parent_path() / "web-extensions";
  std::span<const std::uint8_t> carried{quorvan_page_extension_blob,
                                        static_cast<std::size_t>(quorvan_page_extension_blob_end - quorvan_page_extension_blob)};
  if (!runtime_dir || carried.empty()) return std::nullopt;
  // WebKit loads every module in the folder: one folder per build, so two builds' copies never meet.
  const std::string name = base::fill("page-extension-{}-{}", version_tag, carried.size());
  const fs::path dir = *runtime_dir / name, file = dir / kFile;
  if (!(fs::is_regular_file(file, ec) && fs::file_size(file, ec) == carried.size())) {
    fs::create_directories(dir, ec);
    if (!base::replace_file(file, carried, 0644, base::AtLink::Replace)) return std::nullopt;
  }
  for (const auto& entry : fs::directory_iterator(*runtime_dir, ec)) {
    const std::string other = entry.path().filename().string();
    if (other != name && other.starts_with("page-extension-") && entry.is_directory(ec) && !entry.is_symlink(ec))
      fs::remove_all(entry.path(), ec);
  }
  return dir;
}

void render_channel_prepare(Shell::Impl& impl) {
  g_signal_connect(impl.context, "initialize-web-extensions", G_CALLBACK(on_initialize_extensions), &impl);
}

void render_channel_attach(Shell::Impl& impl) {
  g_signal_connect(impl.view, "user-message-received", G_CALLBACK(on_user_message), &impl);
}

}  // namespace quorvan::platform
