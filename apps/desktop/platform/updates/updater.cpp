/*
 * Finds, downloads and installs a newer version of the program. check() goes through the endpoints
 * until a manifest can be read and records a newer version as the offer; download() collects that
 * package in memory and keeps it once signature, version and target are accepted; install() checks
 * it again and replaces the program file. They have to be called in this order, because the later
 * ones refuse to work without what the earlier ones left in Impl. Network steps run as GLib
 * callbacks on heap objects that hold weak pointers to Impl and delete themselves, so an Updater
 * may be destroyed while they are pending.
 */
#include "apps/desktop/platform/updates/updater.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/io/os_error.h"
#include "base/io/safe_replace.h"
#include "base/text/text_format.h"

namespace quorvan::platform {

namespace fs = std::filesystem;
using base::fill;

namespace {

// Splits the part before the first dash at its dots and sets pre when there is a dash:
// "1.10.0-beta" gives 1, 10, 0 and pre. A part counts up to its first non-digit, so "2rc1" is 2,
// and an empty part is 0; the result therefore has at least one element.
std::vector<long> version_parts(std::string_view v, bool& pre) {
  auto dash = v.find('-');
  pre = dash != std::string_view::npos;
  v = v.substr(0, dash);
  std::vector<long> parts;
  while (true) {
    auto dot = v.find('.');
    std::string_view p = v.substr(0, dot);
    long n = 0;
    for (char c : p) {
      if (c < '0' || c > '9') break;
      // Further digits are dropped once the number reaches 1,000,000,000, so it stays below
      // 10,000,000,000 and cannot overflow a 64-bit long however long the text is.
      if (n < 1'000'000'000) n = n * 10 + (c - '0');
    }
    parts.push_back(n);
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

// Answers -1, 0 or 1. Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as
// 0, so 1.2 equals 1.2.0. With equal numbers a pre-release is below the release; the text after
// the dash is not compared, so 1.2.0-a and 1.2.0-b are equal.
int compare_versions(std::string_view a, std::string_view b) {
  bool pre_a = false, pre_b = false;
  auto pa = version_parts(a, pre_a), pb = version_parts(b, pre_b);
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (pre_a != pre_b) return pre_a ? -1 : 1;
  return 0;
}

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json) {
  const std::string bad = "описание обновления не читается";
  try {
    auto j = nlohmann::json::parse(json);
    if (!j.is_object()) return std::unexpected(bad);
    UpdateManifest m;
    for (auto [key, field] :
         {std::pair{"version", &m.version}, std::pair{"url", &m.url}, std::pair{"signature", &m.signature}}) {
      // A field that is missing, not a string or empty spoils the whole manifest, so callers can
      // rely on three non-empty strings.
      auto it = j.find(key);
      if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::unexpected(bad);
      *field = it->get<std::string>();
    }
    return m;
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(bad);
  }
}

// Accepts https with any host, and plain http just for this machine itself, where the traffic does
// not cross a network. Text that does not parse as an address is refused.
bool acceptable_update_url(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // The getters return pointers into uri, so the texts are copied before it is released.
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (scheme == "https") return !host.empty();
  return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "::1");
}

namespace {

// Whether the trusted comment holds `token` as one whole blank-separated word.
bool names_token(std::string_view comment, std::string_view token) {
  while (!comment.empty()) {
    auto sp = comment.find_first_of(" \t");
    // Whole words are compared, so "version:1.2" is not found in "version:1.2.0". For the last
    // word sp is npos and substr takes the rest.
    if (comment.substr(0, sp) == token) return true;
    if (sp == std::string_view::npos) break;
    comment.remove_prefix(sp + 1);
  }
  return false;
}

}  // namespace

// Decides whether a package may be installed. The signature comes first, because the comment it
// returns means something only once it has been verified; then the comment must name the offered
// version and the target, and the version must be newer than the running one. The first failure
// ends it with its own message.
std::expected<void, std::string> accept_package(const MinisignKey& key, std::span<const std::uint8_t> bytes,
                                                std::string_view signature, const PackageClaim& claim) {
  auto checked = verify_minisign(key, bytes, signature);
  if (!checked) {
    switch (checked.error().fault) {
      case SignatureFault::Malformed:
        return std::unexpected("подпись обновления не читается");
      case SignatureFault::WrongKey:
        return std::unexpected("обновление подписано чужим ключом");
      case SignatureFault::BadSignature:
      case SignatureFault::BadTrustedComment:
        return std::unexpected("подпись обновления не сходится");
    }
  }
  // The version offered in the manifest has to be confirmed by the signed comment: for 1.4.0 that
  // is the word "version:1.4.0". Otherwise a manifest could offer an old signed package under a
  // new number.
  if (!names_token(*checked, "version:" + std::string(claim.offered_version)))
    return std::unexpected(fill("подпись обновления не относится к версии {}", claim.offered_version));
  // An empty target is refused outright, since a bare "target:" in the comment would otherwise
  // match it.
  if (claim.target.empty() || !names_token(*checked, "target:" + std::string(claim.target)))
    return std::unexpected(fill("обновление собрано не для этой системы ({})", claim.target));
  if (compare_versions(claim.offered_version, claim.running_version) <= 0)
    return std::unexpected(fill("версия {} не новее установленной {}", claim.offered_version, claim.running_version));
  return {};
}

std::expected<void, std::string> replace_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto done = base::replace_file(target, bytes, 0755, base::AtLink::Replace);
  if (!done) return std::unexpected(fill("не удалось заменить программу: {}", done.error()));
  return {};
}

// Tests the folder and not the program file, because putting a new file in place of another needs
// write permission on the folder that holds it.
std::expected<void, std::string> program_replaceable(const fs::path& target) {
  const fs::path folder = target.parent_path();
  if (::access(folder.c_str(), W_OK) == 0) return {};
  // Saved at once, because building the messages below may change errno.
  int e = errno;
  // These three mean that the folder is closed to this user or read-only, which gets the advice
  // about the package manager; other errors, such as a missing folder, are reported with the
  // system's text.
  if (e == EACCES || e == EPERM || e == EROFS)
    return std::unexpected(
        fill("папка программы {} закрыта для записи: программу, установленную для всей "
             "системы, обновляет менеджер пакетов",
             folder.string()));
  return std::unexpected(fill("не удалось заменить программу: {}", base::os_error_text(e)));
}

// Null keeps the built-in list, an empty text gives an empty list, which makes check() report that
// updates are turned off, and any other text becomes the one endpoint.
std::vector<std::string> update_endpoints(const std::vector<std::string>& built_in, const char* feed) {
  if (!feed) return built_in;
  if (*feed == '\0') return {};
  return {feed};
}

// Held by a shared_ptr of the Updater, with weak pointers in the running requests. The package
// belongs to the current offer: it is dropped when a different version or address is offered and
// when a new download starts. busy allows one download at a time.
struct Updater::Impl {
  SoupSession* session = nullptr;
  std::optional<UpdateManifest> offered;
  std::optional<std::vector<std::uint8_t>> package;  // downloaded and verified
  bool busy = false;
};

Updater::Updater(UpdateSettings settings) : settings_(std::move(settings)), impl_(std::make_shared<Impl>()) {
  // The values carry a u because they pass through variadic arguments, where libsoup reads them as
  // guint; nullptr ends the list.
  impl_->session = soup_session_new_with_options("timeout", 60u, "idle-timeout", 60u, nullptr);
  soup_session_set_user_agent(impl_->session, ("QuorvanPDF/" + settings_.running_version).c_str());
}

Updater::~Updater() {
  // Cancels what is still under way. The callbacks that arrive afterwards find their weak pointer
  // expired and free their run without calling done.
  if (impl_->session) soup_session_abort(impl_->session);
  g_clear_object(&impl_->session);
}

namespace {

// A GET request for an acceptable update address; none for another address.
SoupMessage* update_request(const std::string& url) {
  return acceptable_update_url(url) ? soup_message_new("GET", url.c_str()) : nullptr;
}

std::string fill_target(std::string url, std::string_view target) {
  constexpr std::string_view mark = "{{target}}";
  // The search goes on behind the inserted text, so a target that itself contained the mark could
  // not make this loop endlessly.
  for (auto at = url.find(mark); at != std::string::npos; at = url.find(mark, at + target.size()))
    url.replace(at, mark.size(), target);
  return url;
}

// One check() call under way. It is passed between check_next and on_manifest, and whichever of
// them ends the check deletes it. The session is borrowed, and is used after alive was found
// unexpired.
struct CheckRun {
  std::weak_ptr<void> alive;
  Updater::CheckDone done;
  std::vector<std::string> urls;
  std::size_t next = 0;
  // The reason from the endpoint that failed last; it reaches the caller when no endpoint gives a
  // readable manifest.
  std::string last_error;
  std::string running;
  SoupSession* session = nullptr;
  std::function<void(UpdateManifest)> found;
};

void check_next(CheckRun* run);

void on_manifest(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<CheckRun*>(data);
  GError* err = nullptr;
  // The result is collected before anything else, even when the Updater is gone, because the body
  // or the error is owned here and has to be released.
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &err);
  if (run->alive.expired()) {
    if (body) g_bytes_unref(body);
    g_clear_error(&err);
    delete run;
    return;
  }
  SoupMessage* msg = soup_session_get_async_result_message(SOUP_SESSION(source), result);
  if (!body) {
    run->last_error = fill("не удалось связаться с сервером обновлений: {}", err ? err->message : "");
    g_clear_error(&err);
    check_next(run);
    return;
  }
  guint status = msg ? soup_message_get_status(msg) : 0;
  gsize len = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(body, &len));
  // The length is given explicitly, since the body is not NUL-terminated, and the copy has to be
  // made before the body is released.
  std::string json(text ? text : "", len);
  g_bytes_unref(body);
  if (status != 200) {
    run->last_error = fill("сервер обновлений ответил {}", static_cast<unsigned>(status));
    check_next(run);
    return;
  }
  auto m = parse_update_manifest(json);
  if (!m) {
    run->last_error = m.error();
    check_next(run);
    return;
  }
  // Ends the check instead of trying the next endpoint, unlike a failed connection, a bad status
  // or an unreadable manifest.
  if (!acceptable_update_url(m->url)) {
    run->done(std::unexpected(fill("адрес обновления не защищён: {}", m->url)));
    delete run;
    return;
  }
  if (compare_versions(m->version, run->running) > 0) {
    // Copied first, because the next line moves the manifest away.
    std::string v = m->version;
    // The offer is stored before done runs, so done may call download() straight away.
    run->found(std::move(*m));
    run->done(std::optional<std::string>(v));
  } else {
    run->done(std::optional<std::string>());
  }
  delete run;
}

void check_next(CheckRun* run) {
  while (run->next < run->urls.size()) {
    // next moves on before the request is sent, so when on_manifest returns here after a failure,
    // the loop continues with the following endpoint.
    const std::string& url = run->urls[run->next++];
    SoupMessage* msg = update_request(url);
    if (!msg) {
      run->last_error = fill("адрес обновления не защищён: {}", url);
      continue;
    }
    // The call is asynchronous, and from here the run belongs to on_manifest. The session holds
    // its own reference to the message, so ours can be dropped.
    soup_session_send_and_read_async(run->session, msg, G_PRIORITY_DEFAULT, nullptr, on_manifest, run);
    g_object_unref(msg);
    return;
  }
  run->done(
      std::unexpected(run->last_error.empty() ? std::string("описание обновления не читается") : run->last_error));
  delete run;
}

// One download under way, which deletes itself through finish() or in a callback that finds the
// Updater gone. It has its own copy of the manifest, so a check() that changes the offer meanwhile
// does not change what this package is verified against.
struct DownloadRun {
  std::weak_ptr<Updater::Impl> impl;
  std::function<void(const DownloadEvent&)> on_event;
  Updater::DownloadDone done;
  UpdateManifest manifest;
  MinisignKey key;
  std::string target;
  std::string running;
  std::uint64_t limit = 0;
  std::optional<std::uint64_t> announced;  // the server's Content-Length
  std::vector<std::uint8_t> bytes;
  GInputStream* stream = nullptr;

  void finish(std::expected<void, std::string> r) {
    if (stream) g_object_unref(stream);
    // busy is cleared before done is called, so done may start another download. The run is gone
    // afterwards, and callers have to return without touching it.
    if (auto i = impl.lock()) i->busy = false;
    done(std::move(r));
    delete this;
  }
};

void on_chunk(GObject* source, GAsyncResult* result, gpointer data);

void read_more(DownloadRun* run) {
  g_input_stream_read_bytes_async(run->stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, on_chunk, run);
}

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<DownloadRun*>(data);
  GError* err = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &err);
  // The lock is held to the end of the callback, so impl stays valid for storing the package even
  // if on_event destroys the Updater.
  auto impl = run->impl.lock();
  if (!impl) {
    if (chunk) g_bytes_unref(chunk);
    g_clear_error(&err);
    if (run->stream) g_object_unref(run->stream);
    delete run;
    return;
  }
  if (!chunk) {
    std::string m = fill("загрузка прервалась: {}", err ? err->message : "");
    g_clear_error(&err);
    run->finish(std::unexpected(m));
    return;
  }
  gsize len = 0;
  auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &len));
  // An empty chunk is how GIO reports the end of the stream; a failure gives a null chunk instead.
  if (len == 0) {
    g_bytes_unref(chunk);
    // A connection closed early ends the stream as if the package were whole.
    if (run->announced && run->bytes.size() != *run->announced) {
      // With 1000 bytes announced and 600 received, the message names both numbers. When no length
      // was announced this test is skipped, and a cut package is left to the signature check.
      run->finish(
          std::unexpected(fill("загрузка оборвалась: получено {} из {} байт", run->bytes.size(), *run->announced)));
      return;
    }
    auto ok = accept_package(run->key, run->bytes, run->manifest.signature,
                             {run->manifest.version, run->target, run->running});
    if (!ok) {
      run->finish(std::unexpected(ok.error()));
      return;
    }
    run->on_event({DownloadEvent::Kind::Finished, std::nullopt, 0});
    impl->package = std::move(run->bytes);
    run->finish({});
    return;
  }
  // Tested before the bytes are added, so the buffer stays within the limit: with a limit of 100,
  // 90 bytes held and 20 arriving, the download ends. This also covers a server that announced no
  // length or a wrong one.
  if (run->bytes.size() + len > run->limit) {
    g_bytes_unref(chunk);
    run->finish(std::unexpected("обновление больше допустимого размера"));
    return;
  }
  run->bytes.insert(run->bytes.end(), p, p + len);
  g_bytes_unref(chunk);
  // Reports the size of this chunk, not the sum, so a listener has to add them up itself.
  run->on_event({DownloadEvent::Kind::Progress, std::nullopt, len});
  read_more(run);
}

void on_response(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<DownloadRun*>(data);
  GError* err = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &err);
  if (run->impl.expired()) {
    if (stream) g_object_unref(stream);
    g_clear_error(&err);
    delete run;
    return;
  }
  if (!stream) {
    std::string m = fill("не удалось связаться с сервером обновлений: {}", err ? err->message : "");
    g_clear_error(&err);
    run->finish(std::unexpected(m));
    return;
  }
  // From here finish() releases the stream, so the later error paths need not.
  run->stream = stream;
  SoupMessage* msg = soup_session_get_async_result_message(SOUP_SESSION(source), result);
  guint status = msg ? soup_message_get_status(msg) : 0;
  if (status != 200) {
    run->finish(std::unexpected(fill("сервер обновлений ответил {}", static_cast<unsigned>(status))));
    return;
  }
  goffset total = soup_message_headers_get_content_length(soup_message_get_response_headers(msg));
  std::optional<std::uint64_t> length;
  // A missing length reads as 0 here and is kept as unknown, so the Started event carries no size.
  if (total > 0) length = static_cast<std::uint64_t>(total);
  if (length && *length > run->limit) {
    run->finish(std::unexpected("обновление больше допустимого размера"));
    return;
  }
  run->announced = length;
  run->on_event({DownloadEvent::Kind::Started, length, 0});
  read_more(run);
}

}  // namespace

void Updater::check(CheckDone done) {
  if (settings_.endpoints.empty()) {
    done(std::unexpected("проверка обновлений отключена"));
    return;
  }
  auto* run = new CheckRun;
  run->alive = impl_;
  run->done = std::move(done);
  for (const auto& e : settings_.endpoints) run->urls.push_back(fill_target(e, settings_.target));
  run->running = settings_.running_version;
  run->session = impl_->session;
  // Captured weakly, so that a pending check does not keep Impl alive and so hide the end of the
  // Updater from alive.
  std::weak_ptr<Impl> weak = impl_;
  run->found = [weak](UpdateManifest m) {
    if (auto i = weak.lock()) {
      // A repeated check that finds the same version at the same address keeps the package already
      // downloaded; a change in either one drops it.
      if (!i->offered || i->offered->version != m.version || i->offered->url != m.url) i->package.reset();
      i->offered = std::move(m);
    }
  };
  check_next(run);
}

// Needs an offer from check(). Every refusal here calls done directly, before this function
// returns; once the request is sent, done comes from a callback.
void Updater::download(std::function<void(const DownloadEvent&)> on_event, DownloadDone done) {
  if (!impl_->offered) {
    done(std::unexpected("сначала нужно найти обновление"));
    return;
  }
  if (impl_->busy) {
    done(std::unexpected("обновление уже скачивается"));
    return;
  }
  if (!settings_.install_target.empty()) {
    // Asked before the transfer, so that a package which could not be installed is not fetched
    // first.
    if (auto replaceable = program_replaceable(settings_.install_target); !replaceable) {
      done(std::unexpected(replaceable.error()));
      return;
    }
  }
  SoupMessage* msg = update_request(impl_->offered->url);
  if (!msg) {
    done(std::unexpected(fill("адрес обновления не защищён: {}", impl_->offered->url)));
    return;
  }
  impl_->busy = true;
  // The old package goes before the new transfer, so install() has nothing to use until this
  // download succeeds.
  impl_->package.reset();
  // The values follow the order of DownloadRun's fields, so a field added or moved there has to be
  // matched here.
  auto* run = new DownloadRun{impl_,
                              std::move(on_event),
                              std::move(done),
                              *impl_->offered,
                              settings_.key,
                              settings_.target,
                              settings_.running_version,
                              settings_.max_package_bytes,
                              std::nullopt,
                              {},
                              nullptr};
  soup_session_send_async(impl_->session, msg, G_PRIORITY_DEFAULT, nullptr, on_response, run);
  g_object_unref(msg);
}

std::expected<void, std::string> Updater::install() {
  if (!impl_->offered || !impl_->package) return std::unexpected("обновление ещё не скачано");
  // Verified again against the offer held now, because a check() during the download may have
  // replaced the offer after the bytes were accepted for the earlier one.
  auto ok = accept_package(settings_.key, *impl_->package, impl_->offered->signature,
                           {impl_->offered->version, settings_.target, settings_.running_version});
  if (!ok) return ok;
  if (settings_.install_target.empty())
    return std::unexpected("не удалось заменить программу: путь программы неизвестен");
  // Tested again, since the folder's permissions may have changed since the download began.
  if (auto replaceable = program_replaceable(settings_.install_target); !replaceable) return replaceable;
  return replace_file_atomically(settings_.install_target, *impl_->package);
}

}  // namespace quorvan::platform
