// Runs inside the web process: gives the app's own page `__quorvanNativeRender(command, argsJson,
// done)`, which asks the program for a render and copies the pixels it receives in shared memory
// into an ArrayBuffer allocated by the page (JavaScriptCore aborts the web process on an ArrayBuffer over
// memory of its own: its cage for such buffers must stay on).
//
// The program answers the message "render" with (kind, size, text, slot) and, for pixels, a read-only
// descriptor of the shared memory that holds them: kind 0 raw bytes, 1 JSON, 2 CommandError JSON, 3 plain
// refusal. The program keeps that memory for later answers: once the pixels are copied, "render-done" with the
// slot's number gives it back (no slot: 0xFFFFFFFF, a memory of the answer's own).
//
// `__quorvanRenderSpare(buffer)` hands back the ArrayBuffer of an answer whose pixels the page has drawn: the
// next answer of the same size is copied into it instead of a new one. A buffer a page lets go of waits for the
// collector, and a hundred pages turned had left over a hundred MB of them waiting.

#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_origin_prefix;  // "quorvan://app/"

constexpr guint32 kNoSlot = 0xFFFFFFFF;

struct Pending {
  JSCContext* context;
  JSCValue* done;
};

void finish(Pending* p, unsigned kind, JSCValue* payload) {
  JSCValue* kind_value = jsc_value_new_number(p->context, kind);
  JSCValue* result = jsc_value_function_call(p->done, JSC_TYPE_VALUE, kind_value, JSC_TYPE_VALUE, payload, G_TYPE_NONE);
  if (result) g_object_unref(result);
  g_object_unref(kind_value);
  g_object_unref(payload);
  g_object_unref(p->done);
  g_object_unref(p->context);
  delete p;
}

void fail(Pending* p, const char* text) { finish(p, 3, jsc_value_new_string(p->context, text)); }

// The buffers handed back, newest last: a few, as many as renders of one size are in flight at once.
struct Spare {
  JSCContext* context;
  JSCValue* buffer;
};
std::vector<Spare> g_spares;
constexpr std::size_t kMaxSpares = 4;

void drop_spare(std::size_t at) {
  g_object_unref(g_spares[at].buffer);
  g_object_unref(g_spares[at].context);
  g_spares.erase(g_spares.begin() + static_cast<std::ptrdiff_t>(at));
}

void take_spare(JSCValue* buffer, gpointer) {
  JSCContext* context = jsc_context_get_current();
  if (!context || !buffer || !jsc_value_is_array_buffer(buffer)) return;
  // A page reloaded has a context of its own: what the old one handed back goes with it.
  for (std::size_t i = g_spares.size(); i-- > 0;)
    if (g_spares[i].context != context || g_spares[i].buffer == buffer) drop_spare(i);
  if (g_spares.size() >= kMaxSpares) drop_spare(0);
  g_spares.push_back({JSC_CONTEXT(g_object_ref(context)), JSC_VALUE(g_object_ref(buffer))});
}

// A buffer handed back in this context holding exactly `size` bytes, now the caller's; else null.
JSCValue* spare_of(JSCContext* context, guint64 size) {
  for (std::size_t i = g_spares.size(); i-- > 0;) {
    if (g_spares[i].context != context) continue;
    gsize got = 0;
    jsc_value_array_buffer_get_data(g_spares[i].buffer, &got);
    if (got != size) continue;
    JSCValue* buffer = g_spares[i].buffer;
    g_object_unref(g_spares[i].context);
    g_spares.erase(g_spares.begin() + static_cast<std::ptrdiff_t>(i));
    return buffer;
  }
  return nullptr;
}

// The program's kept memory, mapped once per slot: mapping 8 MB afresh for every answer cost four times the copy
// out of it (measured). The memfd stays the same while the program keeps the slot; grown, it is mapped again.
struct SlotMap {
  dev_t dev = 0;
  ino_t ino = 0;
  void* map = nullptr;
  std::size_t size = 0;
};
std::vector<SlotMap> g_slot_maps;
// Kept while renders come, let go a second after the last: the mappings count in this process's memory.
gint64 g_slot_maps_used = 0;
guint g_slot_maps_timer = 0;

gboolean unmap_idle_slots(gpointer) {
  if (g_get_monotonic_time() - g_slot_maps_used < G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
  for (SlotMap& m : g_slot_maps)
    if (m.map) munmap(m.map, m.size);
  g_slot_maps.clear();
  g_slot_maps_timer = 0;
  return G_SOURCE_REMOVE;
}

// `fd`'s memory for `slot` from the kept mappings, or mapped now (kept when it is a slot's); null when it cannot
// be mapped. `*own` is set when the caller unmaps it.
const void* mapped_pixels(int fd, guint32 slot, guint64 size, bool* own) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<guint64>(st.st_size) < size) return nullptr;
  // The program keeps a few slots: a number past any it keeps is mapped for this answer alone.
  *own = slot == kNoSlot || slot >= 64;
  if (!*own) {
    g_slot_maps_used = g_get_monotonic_time();
    if (!g_slot_maps_timer) g_slot_maps_timer = g_timeout_add(500, unmap_idle_slots, nullptr);
    if (g_slot_maps.size() <= slot) g_slot_maps.resize(slot + 1);
    SlotMap& m = g_slot_maps[slot];
    if (m.map && m.dev == st.st_dev && m.ino == st.st_ino && m.size >= size) return m.map;
    if (m.map) munmap(m.map, m.size);
    m = SlotMap{};
    const auto whole = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, whole, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) return nullptr;
    m = SlotMap{st.st_dev, st.st_ino, map, whole};
    return map;
  }
  // Populated at once: the pages are the program's, already in memory, and need no fault each.
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  return map == MAP_FAILED ? nullptr : map;
}

// The pixels of the memfd copied into an ArrayBuffer of the page: one handed back, else a new one.
JSCValue* buffer_from_fd(JSCContext* context, int fd, guint64 size, guint32 slot) {
  bool own = true;
  const void* map = size ? mapped_pixels(fd, slot, size, &own) : nullptr;
  if (size && !map) return nullptr;
  JSCValue* buffer = size ? spare_of(context, size) : nullptr;
  if (!buffer) {
    JSCValue* ctor = jsc_context_get_value(context, "ArrayBuffer");
    buffer = jsc_value_constructor_call(ctor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE);
    g_object_unref(ctor);
  }
  gsize got = 0;
  void* data = buffer && jsc_value_is_array_buffer(buffer) ? jsc_value_array_buffer_get_data(buffer, &got) : nullptr;
  bool ok = data && got == size;
  if (ok && size) std::memcpy(data, map, size);
  if (size && own) munmap(const_cast<void*>(map), size);
  if (!ok) {
    if (buffer) g_object_unref(buffer);
    return nullptr;
  }
  return buffer;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    std::string text = std::string("render: ") + (error ? error->message : "no answer");
    if (error) g_error_free(error);
    fail(p, text.c_str());
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(utsu)"))) {
    g_object_unref(reply);
    fail(p, "render: malformed answer");
    return;
  }
  guint32 kind = 0, slot = kNoSlot;
  guint64 size = 0;
  const char* text = nullptr;
  g_variant_get(params, "(ut&su)", &kind, &size, &text, &slot);
  if (kind != 0) {
    finish(p, kind, jsc_value_new_string(p->context, text));
    g_object_unref(reply);
    return;
  }
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  JSCValue* buffer = fd >= 0 ? buffer_from_fd(p->context, fd, size, slot) : nullptr;
  if (fd >= 0) close(fd);
  g_object_unref(reply);
  if (slot != kNoSlot) {
    WebKitUserMessage* done = webkit_user_message_new("render-done", g_variant_new("(u)", slot));
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(source), done, nullptr, nullptr, nullptr);
  }
  if (!buffer) {
    fail(p, "render: the pixels could not be read");
    return;
  }
  finish(p, 0, buffer);
}

void native_render(const char* command, const char* args_json, JSCValue* done, gpointer page) {
  JSCContext* context = jsc_context_get_current();
  if (!context || !command || !args_json || !jsc_value_is_function(done)) return;
  auto* p = new Pending{JSC_CONTEXT(g_object_ref(context)), JSC_VALUE(g_object_ref(done))};
  WebKitUserMessage* message = webkit_user_message_new("render", g_variant_new("(ss)", command, args_json));
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, on_reply, p);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !std::string(uri).starts_with(g_origin_prefix)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* fn = jsc_value_new_function(context, "__quorvanNativeRender", G_CALLBACK(native_render), page, nullptr,
                                        G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE);
  jsc_context_set_value(context, "__quorvanNativeRender", fn);
  g_object_unref(fn);
  JSCValue* spare = jsc_value_new_function(context, "__quorvanRenderSpare", G_CALLBACK(take_spare), nullptr, nullptr,
                                           G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  jsc_context_set_value(context, "__quorvanRenderSpare", spare);
  g_object_unref(spare);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               const GVariant* user_data) {
  auto* v = const_cast<GVariant*>(user_data);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return;
  g_origin_prefix = g_variant_get_string(v, nullptr);
  if (g_origin_prefix.empty()) return;
  // Page bitmaps (canvases, ImageBitmaps) are drawn in memory from malloc, a megabyte or more each. By default
  // malloc raises its threshold for mapping such blocks on their own as soon as one is freed, and from then on
  // keeps them in its heap, which grew by hundreds of MB over a hundred pages turned and never shrank: with the
  // threshold fixed, a bitmap's memory goes back to the system when the page lets it go.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
