#pragma once
// The fixture of the command tests: one application state, a temporary folder, and the dispatcher
// called with JSON arguments, answers read by their kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "apps/desktop/host/dispatcher.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {

class DispatchTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }

  Answer call(std::string_view command, const json& args) { return dispatch(state, command, args.dump()); }
  json ok(std::string_view command, const json& args) { return answer_of(command, args, Answer::Kind::Json); }
  json error(std::string_view command, const json& args) { return answer_of(command, args, Answer::Kind::Error); }
  std::uint32_t open(const std::filesystem::path& p) {
    json o = ok("open_document", {{"path", p.string()}});
    return o.is_object() ? o["docId"].get<std::uint32_t>() : 0;
  }
  // A document of these bytes, written to the temporary folder and opened.
  std::uint32_t open_bytes(const std::string& bytes) {
    const std::filesystem::path p = dir / ("doc" + std::to_string(++files) + ".pdf");
    testkit::write_file(p, bytes);
    return open(p);
  }

  AppState state;
  testkit::TempDir dir;
  int files = 0;

 private:
  json answer_of(std::string_view command, const json& args, Answer::Kind kind) {
    Answer a = call(command, args);
    EXPECT_EQ(a.kind, kind) << command << " " << args.dump().substr(0, 200) << ": " << a.body.substr(0, 300);
    return a.kind == kind ? json::parse(a.body) : json();
  }
};

}  // namespace quorvan::host
