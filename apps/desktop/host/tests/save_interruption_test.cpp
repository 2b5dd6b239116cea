// A save killed at any moment: the target holds its old bytes or the whole new file, and the next save
// leaves no temporary file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/kit/testkit.h"

namespace quorvan::host::test {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Starts the runner on the requests of `input`, its answers going to `output`.
pid_t start_runner(const fs::path& input, const fs::path& output) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(input.c_str(), O_RDONLY);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execl(QUORVAN_RUNNER, QUORVAN_RUNNER, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

std::string save_requests(const fs::path& source, const fs::path& target) {
  json open = {{"cmd", "open_document"}, {"args", {{"path", source.string()}}}};
  json pages = json::array();
  for (int i = 0; i < 2415; ++i) pages.push_back({{"source", 1}, {"pageIndex", i}, {"rotationDeg", 0}});
  json save = {{"cmd", "apply_plan"}, {"args", {{"plan", {{"pages", pages}}}, {"path", target.string()}}}};
  return open.dump() + "\n" + save.dump() + "\n";
}

bool leftover_temporaries(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(".out.pdf.quorvan-tmp")) return true;
  }
  return false;
}

TEST(SaveInterruption, AKilledSaveLeavesTheOldFileOrTheNewOne) {
  testkit::use_dev_pdfium();
  testkit::TempDir dir;
  const fs::path source = testkit::corpus("large-r-refman-2415p.pdf");
  const fs::path target = dir / "out.pdf";
  const std::string old_bytes = testkit::read_file(testkit::corpus("text-latex-4pages.pdf"));
  const fs::path input = dir / "in.jsonl";
  testkit::write_file(input, save_requests(source, target));
  bool saw_old = false, saw_new = false;
  for (int round = 0; round < 6; ++round) {
    testkit::write_file(target, old_bytes);
    const pid_t pid = start_runner(input, dir / "answers.jsonl");
    ASSERT_GT(pid, 0);
    // Later and later into the save, so that some rounds end mid-write and some after the move.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 200 * round));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = testkit::read_file(target);
    if (now == old_bytes) {
      saw_old = true;
    } else {
      saw_new = true;
      auto check = testkit::run_tool("qpdf --check " + testkit::quote(target) + " 2>&1");
      EXPECT_EQ(check.exit_code, 0) << "round " << round << ": " << check.out;
    }
  }
  EXPECT_TRUE(saw_old);
  // The next save completes and takes every leftover of the killed ones with it.
  auto r = testkit::run_tool(std::string(QUORVAN_RUNNER) + " < " + testkit::quote(input));
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\"ok\""), std::string::npos) << r.out;
  auto check = testkit::run_tool("qpdf --check " + testkit::quote(target) + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_FALSE(leftover_temporaries(dir.path()));
  (void)saw_new;
}

}  // namespace
}  // namespace quorvan::host::test
