#pragma once
// One running program per data folder: a launch while the program runs (a file manager's "open" of more
// files) hands its files to the running window and ends, so they become tabs there. The bus is the
// session's; without one every launch is a program of its own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GApplication GApplication;

namespace quorvan::platform {

// Set by the shell's restart for the program it executes in its place.
inline constexpr const char* kRestartedVar = "QUORVAN_RESTARTED";

// The bus name of the program whose data lives in `data_folder`: the identifier and a digest of the
// folder, so a second profile's program (a test's, another HOME) is never handed this one's files.
std::string instance_name(std::string_view identifier, std::string_view data_folder);

class SingleInstance {
 public:
  // Files handed over by a later launch (none: it only asked for the window), with the launch's
  // startup id when the desktop gave one; on the main loop.
  using OnOpen = std::function<void(std::vector<std::string> paths, std::string startup_id)>;

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Registers this process under `name`. Answers false when a running program holds it: `paths`
  // (relative ones resolved against the current folder) went to that program, or, with none, it was
  // asked to show its window; this process should end. True otherwise, also without a session bus.
  // `replace`: take the name from its holder instead (a restart's, whose holder is ending).
  bool claim(const std::string& name, const std::vector<std::string>& paths, bool replace = false);

  void on_open(OnOpen handler);

 private:
  GApplication* app_ = nullptr;
};

}  // namespace quorvan::platform
