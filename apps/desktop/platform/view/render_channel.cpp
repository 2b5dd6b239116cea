#include "apps/desktop/platform/view/render_channel.h"

#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/startup.h"
#include "apps/desktop/platform/launch/launch_trace.h"
#include "base/io/safe_replace.h"
#include "base/text/text_format.h"

// The page extension as built, carried with this half of the shell (CMakeLists.txt).
extern "C" const std::uint8_t quorvan_page_extension_blob[];
extern "C" const std::uint8_t quorvan_page_extension_blob_end[];

namespace quorvan::platform {

namespace {

// The shared memory the pixels travel in, kept between renders: a memfd per answer in flight, grown when an
// answer is larger, never shrunk (sealed so), lent to the web process until it says it has copied the pixels
// out ("render-done" with the slot's number). Only the main loop touches it.
struct SharedSlot {
  int fd = -1;
  void* map = nullptr;
  std::size_t capacity = 0;
  bool lent = false;
};
// Answers in flight at once rarely pass this; past it an answer travels in a memfd of its own, as when the
// web process never hands its slots back.
constexpr std::size_t kKeptSlots = 4;
std::vector<SharedSlot>& shared_slots() {
  static std::vector<SharedSlot> slots;
  return slots;
}

void drop_slot(SharedSlot& s) {
  if (s.map) munmap(s.map, s.capacity);
  if (s.fd >= 0) close(s.fd);
  s = SharedSlot{};
}

// `s` at least `size` bytes large and mapped; false when the memory cannot be had.
bool fit_slot(SharedSlot& s, std::size_t size) {
  if (s.fd >= 0 && s.capacity >= size) return true;
  if (s.fd < 0) {
    s.fd = memfd_create("quorvan-render", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (s.fd < 0) return false;
    fcntl(s.fd, F_ADD_SEALS, F_SEAL_SHRINK);
  }
  // A little room above the answer, so that a page a few pixels taller needs no new mapping.
  const std::size_t capacity = std::max<std::size_t>(size + size / 8, 4096);
  if (ftruncate(s.fd, static_cast<off_t>(capacity)) != 0) return false;
  void* map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, 0);
  if (map == MAP_FAILED) return false;
  if (s.map) munmap(s.map, s.capacity);
  s.map = map;
  s.capacity = capacity;
  return true;
}

// A descriptor of the slot's memory that the web process can only read: it can neither write into the memory
// the next answer goes into nor cut it short under this process's mapping.
int read_only_descriptor(int fd) { return open(base::fill("/proc/self/fd/{}", fd).c_str(), O_RDONLY | O_CLOEXEC); }

// The slot holding `bytes` and the descriptor to send; none when no memory can be had.
std::optional<std::pair<std::uint32_t, int>> lend_slot(const std::string& bytes) {
  auto& slots = shared_slots();
  std::size_t pick = slots.size();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].lent) continue;
    // The free slot that needs no growth first.
    if (pick == slots.size() || (slots[i].capacity >= bytes.size() && slots[pick].capacity < bytes.size())) pick = i;
  }
  if (pick == slots.size()) {
    if (slots.size() >= kKeptSlots) return std::nullopt;
    slots.emplace_back();
  }
  SharedSlot& s = slots[pick];
  if (!fit_slot(s, bytes.size())) {
    drop_slot(s);
    return std::nullopt;
  }
  if (!bytes.empty()) std::memcpy(s.map, bytes.data(), bytes.size());
  const int fd = read_only_descriptor(s.fd);
  if (fd < 0) return std::nullopt;
  s.lent = true;
  return std::pair{static_cast<std::uint32_t>(pick), fd};
}

// A sealed memfd of its own holding `bytes`, or -1: for an answer while every kept slot is lent.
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
  GVariant* params = g_variant_new("(utsu)", static_cast<guint32>(kind), guint64{0}, text.c_str(), kNoSlot);
  webkit_user_message_send_reply(message, webkit_user_message_new("render", params));
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  const std::string_view name = webkit_user_message_get_name(message);
  if (name == "render-done") {
    // The web process has copied the pixels out: the slot takes the next answer.
    GVariant* done = webkit_user_message_get_parameters(message);
    if (view == impl->view && done && g_variant_is_of_type(done, G_VARIANT_TYPE("(u)"))) {
      guint32 slot = 0;
      g_variant_get(done, "(u)", &slot);
      if (slot < shared_slots().size()) shared_slots()[slot].lent = false;
    }
    return TRUE;
  }
  if (name != "render") return FALSE;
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
  // Steps of their own: the trace tells the page extension's renders from the command road's.
  launch_mark("channel asked", command);
  host::Answer answer = impl->options.dispatcher(command, *args ? args : "{}");
  launch_mark("channel answered", command);
  switch (answer.kind) {
    case host::Answer::Kind::Raw: {
      auto lent = lend_slot(answer.body);
      int fd = lent ? lent->second : memfd_of(answer.body);
      // Copied out: the render's memory takes the next render of its size, faulted in already.
      const std::size_t size = answer.body.size();
      host::reuse_answer(std::move(answer));
      if (fd < 0) {
        reply_text(message, ChannelAnswer::Refusal, "render: no shared memory for the answer");
        return TRUE;
      }
      GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
      GVariant* reply = g_variant_new("(utsu)", static_cast<guint32>(ChannelAnswer::Raw), static_cast<guint64>(size),
                                      "", lent ? lent->first : kNoSlot);
      webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list("render", reply, fds));
      g_object_unref(fds);
      return TRUE;
    }
    case host::Answer::Kind::Json:
      reply_text(message, ChannelAnswer::Json, answer.body);
      return TRUE;
    case host::Answer::Kind::Error:
      reply_text(message, ChannelAnswer::Error, answer.body);
      return TRUE;
    case host::Answer::Kind::Refusal:
      reply_text(message, ChannelAnswer::Refusal, answer.body);
      return TRUE;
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
  if (!ec && fs::is_regular_file(exe.parent_path() / "web-extensions" / kFile, ec))
    return exe.parent_path() / "web-extensions";
  std::span<const std::uint8_t> carried{
      quorvan_page_extension_blob,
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
