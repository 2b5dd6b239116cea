// Update verification with fixtures signed by minisign, and the whole road against a loopback
// update server: check, download with progress, verification, atomic installation.

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/platform/signatures/minisign.h"
#include "apps/desktop/platform/updates/updater.h"
#include "tests/kit/testkit.h"

namespace quorvan::platform {
namespace {

namespace fs = std::filesystem;
// The fixtures belong together: each signature covers the exact bytes of a package, and tests
// below also rely on the size and version of package-0.1.57.bin. Changing one file means signing
// again and adjusting those values.
const fs::path kDir = fs::path(QUORVAN_SHELL_FIXTURES) / "update";

using testkit::read_file;
// Packages are verified as bytes, while signatures and keys are passed on as text straight from
// read_file.
std::vector<std::uint8_t> bytes_of(const fs::path& p) {
  auto t = read_file(p);
  return {t.begin(), t.end()};
}
// The key that the good fixtures are signed with; test.pub has to be a valid key file for the
// tests to mean anything.
MinisignKey test_key() { return *parse_minisign_key(read_file(kDir / "test.pub")); }

// Each failing case spoils one input of a good pair, so the fault it expects can come from that
// input alone. The "other file" case uses an intact package with the signature of a different one.
TEST(Minisign, VerifiesOnlyTheRightKeyDataAndComment) {
  struct Case {
    const char* name;
    const char* package;
    const char* signature;
    // Empty means that the signature must verify.
    std::optional<SignatureFault> fault;
  };
  const Case cases[] = {
      {"good, pre-hashed", "package-0.1.57.bin", "good.minisig", std::nullopt},
      {"good, legacy", "package-0.1.57.bin", "legacy.minisig", std::nullopt},
      {"wrong key", "package-0.1.57.bin", "wrong-key.minisig", SignatureFault::WrongKey},
      {"flipped byte", "package-flipped.bin", "good.minisig", SignatureFault::BadSignature},
      {"tampered comment", "package-0.1.57.bin", "tampered-comment.minisig", SignatureFault::BadTrustedComment},
      {"other file", "package-0.1.56.bin", "good.minisig", SignatureFault::BadSignature},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(test_key(), bytes_of(kDir / c.package), read_file(kDir / c.signature));
    if (!c.fault) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().detail;
      // Success yields the trusted comment, the signed text that names the version and the target
      // of the package.
      EXPECT_EQ(*r, "version:0.1.57 target:linux-x86_64") << c.name;
    } else {
      // Stops the test here if the bad input was accepted, since error() may be read only on a
      // failed result.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().fault, *c.fault) << c.name;
    }
  }
}

TEST(Minisign, RejectsMalformedKeysAndSignatures) {
  EXPECT_FALSE(parse_minisign_key("RWQ=\n"));
  EXPECT_FALSE(parse_minisign_key("untrusted comment: x\nnot base64!\n"));
  // This variant takes the form in which the config stores the key; the two calls above take the
  // text of a key file.
  EXPECT_FALSE(parse_minisign_key_base64("@@@"));
  auto sig = read_file(kDir / "good.minisig");
  auto data = bytes_of(kDir / "package-0.1.57.bin");
  // The last text has the four lines of a signature file but none of its content, so counting
  // lines is not enough to pass. All three must be reported as malformed, not as a signature that
  // fails to match.
  for (std::string bad : {std::string(), sig.substr(0, sig.find("trusted comment")), std::string("a\nb\nc\nd\n")}) {
    auto r = verify_minisign(test_key(), data, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, SignatureFault::Malformed);
  }
}

TEST(Minisign, BuiltInKeyIsAMinisignKey) {
  // The config is built from a table with a single empty page, because the test needs just the
  // updater part of it.
  auto cfg = config::build_app_config(config::AssetTable({{"/index.html", {}, 0}}));
  ASSERT_TRUE(cfg);
  // Catches a key that was cut short or gained a character when pasted: 152 characters are 38 full
  // base64 groups of four.
  EXPECT_EQ(cfg->updater.public_key_base64.size(), 152u);
  auto key = parse_minisign_key_base64(cfg->updater.public_key_base64);
  ASSERT_TRUE(key) << key.error();
  // The test fixtures' key is not the release key.
  EXPECT_NE(key->key_id, test_key().key_id);
}

TEST(Updates, AcceptPackageChecksSignatureVersionTargetAndAge) {
  struct Case {
    const char* name;
    const char* package;
    const char* signature;
    // In order: the version the manifest announces, the target of this build and the version now
    // running. {"0.1.57", linux, "0.1.56"} is a step up from 0.1.56 on this platform.
    PackageClaim claim;
    const char* error;  // none: accepted
  };
  // GCC and Clang predefine `linux` as a macro on Linux in their gnu dialects, so this name needs
  // a strict -std=c++ build.
  const char* linux = "linux-x86_64";
  // A failed signature decides the answer before version or target are looked at: "tampered
  // comment" claims 0.1.99 and still expects the signature error. "Old package, honest" shows that
  // age is measured against the running version, as 0.1.56 is fine over 0.1.55. The target has to
  // match as a whole word, so "linux" does not accept "linux-x86_64", and an empty target matches
  // nothing.
  const Case cases[] = {
      {"newer, this target", "package-0.1.57.bin", "good.minisig", {"0.1.57", linux, "0.1.56"}, nullptr},
      {"same version",
       "package-0.1.57.bin",
       "good.minisig",
       {"0.1.57", linux, "0.1.57"},
       "версия 0.1.57 не новее установленной 0.1.57"},
      // A genuine older package announced as a newer version.
      {"old package as new",
       "package-0.1.56.bin",
       "old.minisig",
       {"0.1.58", linux, "0.1.56"},
       "подпись обновления не относится к версии 0.1.58"},
      {"old package, honest", "package-0.1.56.bin", "old.minisig", {"0.1.56", linux, "0.1.55"}, nullptr},
      // A genuine package built for another platform, or signed without naming one.
      {"other target",
       "package-0.1.57.bin",
       "other-target.minisig",
       {"0.1.57", linux, "0.1.56"},
       "обновление собрано не для этой системы (linux-x86_64)"},
      {"no target",
       "package-0.1.57.bin",
       "no-target.minisig",
       {"0.1.57", linux, "0.1.56"},
       "обновление собрано не для этой системы (linux-x86_64)"},
      {"target as a prefix",
       "package-0.1.57.bin",
       "good.minisig",
       {"0.1.57", "linux", "0.1.56"},
       "обновление собрано не для этой системы (linux)"},
      {"build without a target",
       "package-0.1.57.bin",
       "good.minisig",
       {"0.1.57", "", "0.1.56"},
       "обновление собрано не для этой системы ()"},
      {"wrong key",
       "package-0.1.57.bin",
       "wrong-key.minisig",
       {"0.1.57", linux, "0.1.56"},
       "обновление подписано чужим ключом"},
      {"flipped byte",
       "package-flipped.bin",
       "good.minisig",
       {"0.1.57", linux, "0.1.56"},
       "подпись обновления не сходится"},
      {"tampered comment",
       "package-0.1.57.bin",
       "tampered-comment.minisig",
       {"0.1.99", linux, "0.1.56"},
       "подпись обновления не сходится"},
  };
  for (const auto& c : cases) {
    auto r = accept_package(test_key(), bytes_of(kDir / c.package), read_file(kDir / c.signature), c.claim);
    if (!c.error) {
      // The streamed error() is evaluated only when the expectation fails, so it is not read from
      // a successful result.
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

TEST(Updates, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Parts compare as numbers, so 56 beats 9 although "9" sorts later as text. A missing part
  // counts as zero, and so does one that is not a number, as "x" in "x.2". A version with a suffix
  // is older than the same one without it, but two suffixes are not told apart: rc1 equals rc2.
  const Case cases[] = {
      {"0.1.56", "0.1.9", 1},
      {"1.0", "1.0.0", 0},
      {"1.2.0", "1.2.0-beta", 1},
      {"1.2.0-rc1", "1.2.0-rc2", 0},
      {"0.1.55", "0.1.56", -1},
      {"x.2", "0.2", 0},
      {"2", "10", -1},
  };
  for (const auto& c : cases) {
    int r = compare_versions(c.a, c.b);
    // Reduces any result to -1, 0 or 1, so compare_versions is free to return any size of number:
    // 7 gives 1 - 0 = 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(Updates, ManifestAndAddresses) {
  EXPECT_TRUE(parse_update_manifest(R"({"version":"0.1.57","url":"https://a/b","signature":"s"})"));
  // All three fields are required and the version has to be a string. The list covers empty text,
  // a wrong top-level type, a missing signature, a numeric version and broken JSON.
  for (const char* bad : {"", "[]", R"({"version":"0.1.57","url":"https://a/b"})",
                          R"({"version":1,"url":"https://a/b","signature":"s"})", "{"})
    EXPECT_FALSE(parse_update_manifest(bad)) << bad;
  EXPECT_TRUE(acceptable_update_url("https://updates.example/x.json"));
  // Plain HTTP is accepted for the loopback address, which the test servers depend on. The same
  // scheme with another host is refused below.
  EXPECT_TRUE(acceptable_update_url("http://127.0.0.1:8080/x"));
  EXPECT_FALSE(acceptable_update_url("http://updates.example/x.json"));
  EXPECT_FALSE(acceptable_update_url("file:///etc/passwd"));
  EXPECT_FALSE(acceptable_update_url("not a url"));
}

TEST(Updates, FeedSettingReplacesTheBuiltInAddressesAndEmptyTurnsChecksOff) {
  const std::vector<std::string> built_in = {"https://a/latest-{{target}}.json", "https://a/latest.json"};
  // A null setting means that none was given and keeps the built-in list. An empty one was given
  // on purpose and clears it.
  EXPECT_EQ(update_endpoints(built_in, nullptr), built_in);
  EXPECT_EQ(update_endpoints(built_in, "http://127.0.0.1:9/feed.json"),
            std::vector<std::string>{"http://127.0.0.1:9/feed.json"});
  EXPECT_TRUE(update_endpoints(built_in, "").empty());
  // No address: the check fails at once, before any request leaves.
  UpdateSettings s;
  s.key = test_key();
  s.running_version = "0.1.56";
  Updater updater(std::move(s));
  // Three layers: the outer optional tells whether the callback has run, the expected carries the
  // error text, and the inner optional is empty when there is no newer version.
  std::optional<std::expected<std::optional<std::string>, std::string>> got;
  // No main loop runs in this test, so the callback has to be called from inside check() for the
  // next line to pass.
  updater.check([&](auto r) { got = std::move(r); });
  ASSERT_TRUE(got.has_value());
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error(), "проверка обновлений отключена");
}

TEST(Updates, ReplaceFileAtomicallyKeepsModeAndLeavesNoTemporary) {
  testkit::TempDir dir;
  fs::path target = dir / "quorvan";
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the mode is changed. 0751 is an unusual mode that a newly created file would not get by
  // chance.
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0751);
  std::vector<std::uint8_t> next{'n', 'e', 'w'};
  ASSERT_TRUE(replace_file_atomically(target, next));
  EXPECT_EQ(read_file(target), "new");
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // One entry is the program itself; a temporary file left behind would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // A folder that cannot be written to: the old file stays.
  auto r = replace_file_atomically(dir / "missing" / "quorvan", next);
  ASSERT_FALSE(r);
  // Just the start of the text is compared, as the rest may differ with the cause.
  EXPECT_TRUE(r.error().starts_with("не удалось заменить программу: "));
}

// program_replaceable's answer for a program in `folder`, asked by the user `uid` in a child process.
std::string replaceable_as(uid_t uid, const fs::path& folder) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string answer = "no user";
    // The group goes first: once the user is changed, the process no longer has the right to
    // change its group.
    if (::setgid(uid) == 0 && ::setuid(uid) == 0) {
      auto r = program_replaceable(folder / "quorvan");
      answer = r ? "yes" : r.error();
    }
    // The child leaves through _exit right after this, so it runs no exit handlers and does not
    // flush output buffers copied from the parent.
    [[maybe_unused]] ssize_t n = ::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buf[512];
  // The read returns 0 once no write end is open. The parent has therefore closed its own copy
  // above, or this loop would wait forever after the child's exit.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

TEST(Updates, ProgramReplaceableOnlyWhereItsFolderIsWritable) {
  testkit::TempDir dir;
  // No file named "quorvan" exists here. The answer depends on the folder, since replacing a file
  // means creating a new one beside it.
  EXPECT_TRUE(program_replaceable(dir / "quorvan"));
  auto missing = program_replaceable(dir / "missing" / "quorvan");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("не удалось заменить программу: ")) << missing.error();

  // A system-wide install's folder, to the users who run it: theirs to read, not to write. A user's own
  // install is in a folder of their own.
  ::chmod(dir.path().c_str(), 0755);
  // The parent folder was opened to 0755 above so that another user can reach both of these.
  const fs::path system = dir / "system", own = dir / "own";
  fs::create_directories(system);
  fs::create_directories(own);
  ::chmod(system.c_str(), 0755);
  ::chmod(own.c_str(), 0777);
  // The text names the folder, not the program file in it.
  const std::string refusal = "папка программы " + system.string() +
                              " закрыта для записи: программу, установленную для всей системы, обновляет "
                              "менеджер пакетов";
  // Permission bits do not stop root, so under root the question is put by another user in a child
  // process. An ordinary user owns the folder and could write to it at 0755, so there the write
  // bit is taken away for the duration of the check.
  if (::geteuid() == 0) {
    const uid_t nobody = 65534;
    EXPECT_EQ(replaceable_as(nobody, system), refusal);
    EXPECT_EQ(replaceable_as(nobody, own), "yes");
  } else {
    ::chmod(system.c_str(), 0555);
    auto r = program_replaceable(system / "quorvan");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), refusal);
    ::chmod(system.c_str(), 0755);
  }
}

// A loopback update server holding one manifest and one package.
class UpdateServer {
 public:
  // Listens on a free port and reads the address back from libsoup. The server runs on the default
  // main context, in the same thread as the tests, so it answers while spin_until turns that
  // context and its members need no lock.
  UpdateServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &UpdateServer::handle, this, nullptr);
    GError* err = nullptr;
    EXPECT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err));
    GSList* uris = soup_server_get_uris(server_);
    gchar* base = g_uri_to_string(static_cast<GUri*>(uris->data));
    base_ = base;
    // Paths in the tests begin with a slash; without this an address would contain "//pkg".
    if (base_.ends_with('/')) base_.pop_back();
    g_free(base);
    // Both the list and the addresses in it belong to the caller.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  // The handler was registered with a bare `this`, so the server is disconnected before the object
  // goes away.
  ~UpdateServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  const std::string& base() const { return base_; }
  std::map<std::string, std::string> files;  // path -> body
  // Paths in order of arrival, including those answered with 404. The tests count them to prove
  // that a package was not asked for.
  std::vector<std::string> requests;

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<UpdateServer*>(data);
    self->requests.push_back(path);
    auto it = self->files.find(path);
    if (it == self->files.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    // libsoup takes its own copy of the body, so a test may change `files` while an answer is
    // still being sent.
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, it->second.data(),
                                     it->second.size());
  }
  SoupServer* server_;
  std::string base_;
};

// Each step blocks until the main context has something to do, so 2000 limits the number of events
// and not the time. The assertion macro needs a function that returns void, which is why callers
// look at their own result afterwards.
template <class Pred>
void spin_until(Pred done) {
  for (int i = 0; i < 2000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(done());
}

// One whole update setup: a server, a folder with the program and an Updater joining the two.
// Members are destroyed in reverse order, so the updater goes before the folder and the server it
// works with.
struct Road {
  UpdateServer server;
  testkit::TempDir dir;
  fs::path program;
  std::unique_ptr<Updater> updater;

  // `folder`: where the program's file is, inside the road's folder; a missing one is not made.
  explicit Road(std::string running = "0.1.56", const char* folder = nullptr) {
    program = folder ? dir / folder / "quorvan" : dir / "quorvan";
    // With `folder` given, neither the folder nor the program is created, which makes the program
    // impossible to replace.
    if (!folder) std::ofstream(program) << "running program";
    UpdateSettings s;
    // The updater fills in {{target}}. offer() writes the second address alone, so the first one
    // answers 404 and the updater has to move on.
    s.endpoints = {server.base() + "/quorvan/latest-{{target}}.json", server.base() + "/quorvan/latest.json"};
    s.target = "linux-x86_64";
    s.key = test_key();
    s.running_version = std::move(running);
    s.install_target = program;
    updater = std::make_unique<Updater>(std::move(s));
  }

  // The announced version is independent of the package and its signature, so a test can offer an
  // old package under a new number.
  void offer(const std::string& version, const std::string& package, const std::string& signature) {
    server.files["/pkg"] = read_file(kDir / package);
    std::string sig = read_file(kDir / signature);
    nlohmann_like_manifest(version, sig);
  }
  void nlohmann_like_manifest(const std::string& version, const std::string& sig) {
    std::string escaped;
    // A raw line break is not allowed inside a JSON string, so each one becomes a backslash and an
    // "n". Nothing else is escaped, so the signature text must be free of quotes and backslashes.
    for (char c : sig) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    server.files["/quorvan/latest.json"] =
        R"({"version":")" + version + R"(","url":")" + server.base() + R"(/pkg","signature":")" + escaped + "\"}";
  }

  // Turns the callback into a plain return value. `got` is captured by reference and stays on the
  // stack until the callback has filled it.
  std::expected<std::optional<std::string>, std::string> check() {
    std::optional<std::expected<std::optional<std::string>, std::string>> got;
    updater->check([&](auto r) { got = std::move(r); });
    spin_until([&] { return got.has_value(); });
    return *got;
  }
  // The events land in the caller's vector in order of arrival, and the wait ends with the final
  // result, not with the last event.
  std::expected<void, std::string> download(std::vector<DownloadEvent>& events) {
    std::optional<std::expected<void, std::string>> got;
    updater->download([&](const DownloadEvent& e) { events.push_back(e); }, [&](auto r) { got = std::move(r); });
    spin_until([&] { return got.has_value(); });
    return *got;
  }
};

TEST(UpdateRoad, ChecksDownloadsVerifiesAndInstalls) {
  Road road;
  road.offer("0.1.57", "package-0.1.57.bin", "good.minisig");
  auto found = road.check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(**found, "0.1.57");
  // The platform's own manifest is missing (404), so the general one answered.
  ASSERT_GE(road.server.requests.size(), 2u);
  EXPECT_EQ(road.server.requests[0], "/quorvan/latest-linux-x86_64.json");
  EXPECT_EQ(road.server.requests[1], "/quorvan/latest.json");

  // install() depends on a finished download; a check that found a version is not enough.
  EXPECT_EQ(road.updater->install().error(), "обновление ещё не скачано");
  std::vector<DownloadEvent> events;
  auto dl = road.download(events);
  ASSERT_TRUE(dl) << dl.error();
  // At least one event each for the start, the progress and the end.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, std::optional<std::uint64_t>(4119));
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // chunk_length is the size of one piece and not a running total, so the sum has to reach the
  // announced 4119 bytes.
  for (const auto& e : events)
    if (e.kind == DownloadEvent::Kind::Progress) received += e.chunk_length;
  EXPECT_EQ(received, 4119u);
  EXPECT_EQ(read_file(road.program), "running program");  // nothing installed before install()
  ASSERT_TRUE(road.updater->install());
  EXPECT_EQ(read_file(road.program), read_file(kDir / "package-0.1.57.bin"));
}

TEST(UpdateRoad, RefusesBadPackagesAndInstallsNothing) {
  struct Case {
    const char* name;
    const char* version;
    const char* package;
    const char* signature;
    const char* error;
  };
  const Case cases[] = {
      {"wrong key", "0.1.57", "package-0.1.57.bin", "wrong-key.minisig", "обновление подписано чужим ключом"},
      {"flipped byte", "0.1.57", "package-flipped.bin", "good.minisig", "подпись обновления не сходится"},
      {"tampered comment", "0.1.99", "package-0.1.57.bin", "tampered-comment.minisig",
       "подпись обновления не сходится"},
      {"old package as new", "0.1.58", "package-0.1.56.bin", "old.minisig",
       "подпись обновления не относится к версии 0.1.58"},
      {"other target", "0.1.57", "package-0.1.57.bin", "other-target.minisig",
       "обновление собрано не для этой системы (linux-x86_64)"},
  };
  for (const auto& c : cases) {
    Road road;
    road.offer(c.version, c.package, c.signature);
    auto found = road.check();
    // The check reads just the manifest, so it succeeds for each of these offers. The package and
    // its signature are judged in download().
    ASSERT_TRUE(found && found->has_value()) << c.name;
    std::vector<DownloadEvent> events;
    auto dl = road.download(events);
    ASSERT_FALSE(dl) << c.name;
    EXPECT_EQ(dl.error(), c.error) << c.name;
    // A refused package must not be kept: install() has to fail as if nothing had been downloaded,
    // and the program stays as it was.
    EXPECT_FALSE(road.updater->install()) << c.name;
    EXPECT_EQ(read_file(road.program), "running program") << c.name;
  }
}

TEST(UpdateRoad, NotNewerIsNoUpdateAndFailuresAreTexts) {
  {
    Road road("0.1.57");
    road.offer("0.1.57", "package-0.1.57.bin", "good.minisig");
    auto found = road.check();
    ASSERT_TRUE(found);
    // An equal version is a successful check with an empty answer, not an error.
    EXPECT_FALSE(found->has_value());
    std::vector<DownloadEvent> events;
    // Without an offer from check() there is nothing to download, and the call fails.
    EXPECT_FALSE(road.download(events));
    // The two requests are the two manifest addresses.
    EXPECT_TRUE(road.server.requests.size() == 2u);  // the package was never asked for
  }
  {
    // Where the program cannot be replaced, its package is not even downloaded.
    Road road("0.1.56", "missing");
    road.offer("0.1.57", "package-0.1.57.bin", "good.minisig");
    auto found = road.check();
    ASSERT_TRUE(found && found->has_value());
    std::vector<DownloadEvent> events;
    auto dl = road.download(events);
    ASSERT_FALSE(dl);
    EXPECT_TRUE(dl.error().starts_with("не удалось заменить программу: ")) << dl.error();
    // The refusal comes before the Started event, so no download would appear to begin.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(road.server.requests.size(), 2u);
  }
  {
    Road road;  // the server has nothing
    auto found = road.check();
    ASSERT_FALSE(found);
    // Both addresses answered 404, and that status is what the error reports.
    EXPECT_EQ(found.error(), "сервер обновлений ответил 404");
  }
  {
    Road road;
    road.server.files["/quorvan/latest.json"] = "not json";
    EXPECT_EQ(road.check().error(), "описание обновления не читается");
  }
  {
    Road road;
    road.server.files["/quorvan/latest.json"] =
        R"({"version":"0.1.57","url":"http://updates.example/pkg","signature":"s"})";
    // The package address is judged during the check, so the offer is refused before a download
    // could be asked for and before the signature "s" matters.
    EXPECT_EQ(road.check().error(), "адрес обновления не защищён: http://updates.example/pkg");
  }
}

}  // namespace
}  // namespace quorvan::platform
