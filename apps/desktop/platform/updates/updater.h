#pragma once
// The update service: finds a newer version on the update server, downloads it with progress,
// verifies it against the built-in minisign key and replaces the program's file atomically.
//
// The manifest is JSON {"version", "url", "signature"}: the package's address and the text of its
// ".minisig" file. The signature's trusted comment names the version and the target it was made for
// ("version:0.1.57 target:linux-x86_64"), so a package of another version or platform cannot pass
// for the announced one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/platform/signatures/minisign.h"

namespace quorvan::platform {

// Negative when a is older than b, zero when equal, positive when newer ("1.2.0" > "1.2.0-rc1").
int compare_versions(std::string_view a, std::string_view b);

struct UpdateManifest {
  std::string version;
  std::string url;
  std::string signature;
};

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json);

// Only HTTPS, or plain HTTP to the loopback interface.
bool acceptable_update_url(std::string_view url);

// The checks a downloaded package must pass before it is installed: signature by `key`, a trusted
// comment naming `offered_version` and this build's `target`, and that version newer than
// `running_version`.
struct PackageClaim {
  std::string_view offered_version;
  std::string_view target;
  std::string_view running_version;
};
std::expected<void, std::string> accept_package(const MinisignKey& key, std::span<const std::uint8_t> bytes,
                                                std::string_view signature, const PackageClaim& claim);

// Writes `bytes` beside `target` under a temporary name, flushes it, gives it the target's
// permissions and renames it over the target.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes);

// Whether the program's file can be replaced: its folder must be writable. A system-wide install
// is not, and is the package manager's to update; the refusal says so.
std::expected<void, std::string> program_replaceable(const std::filesystem::path& target);

// The feed addresses to check: `feed` (the QUORVAN_UPDATE_FEED setting), when given, replaces the
// built-in ones; an empty one turns the checks off. Tests point it at loopback or leave it empty.
std::vector<std::string> update_endpoints(const std::vector<std::string>& built_in, const char* feed);

struct UpdateSettings {
  std::vector<std::string> endpoints;  // "{{target}}" filled with `target`
  std::string target;
  MinisignKey key;
  std::string running_version;
  std::filesystem::path install_target;  // the program's own file
  std::uint64_t max_package_bytes = 512ull << 20;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started: when the server announced it
  std::uint64_t chunk_length = 0;               // Progress
};

// Runs on the GLib main loop (libsoup); callbacks come on the main loop.
class Updater {
 public:
  explicit Updater(UpdateSettings settings);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Answers the offered version when it is newer than the running one, else none.
  using CheckDone = std::function<void(std::expected<std::optional<std::string>, std::string>)>;
  void check(CheckDone done);

  // Downloads the package of the last check that found a newer version and verifies it; refuses
  // first where the program's file cannot be replaced.
  using DownloadDone = std::function<void(std::expected<void, std::string>)>;
  void download(std::function<void(const DownloadEvent&)> on_event, DownloadDone done);

  // Verifies the downloaded package again and replaces the program's file.
  std::expected<void, std::string> install();

  const UpdateSettings& settings() const { return settings_; }

  struct Impl;

 private:
  UpdateSettings settings_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvan::platform
