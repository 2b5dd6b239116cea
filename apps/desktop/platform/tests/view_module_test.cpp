/*
 * Feeds load_view_module byte spans that hold no module, expecting a fitting error text for each,
 * and then the module carried in the program, expecting a table whose listed calls are non-null.
 */
#include "apps/desktop/platform/window/view_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/platform/embedded_view_module.h"

namespace quorvan::platform {
namespace {

TEST(ViewModule, BytesThatAreNoModuleAreRefusedWithTheReason) {
  std::string text = "body { margin: 0 }\n";
  text.resize(512, ' ');  // longer than an ELF header: refused for what it holds
  // Sixteen bytes are the ELF identification alone, less than a whole header, so this input starts
  // like a module yet cannot be one.
  const std::vector<std::uint8_t> elf_head = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    std::span<const std::uint8_t> bytes;
    std::string reason;
  } cases[] = {
      {{}, "the program carries no web view module"},
      {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "invalid ELF header"},
      {elf_head, "the web view module: "},
  };
  for (const Case& c : cases) {
    auto loaded = load_view_module(c.bytes);
    // The assertion has to stop the test here, because error() on a result that holds a value is
    // undefined.
    ASSERT_FALSE(loaded.has_value()) << c.reason;
    EXPECT_NE(loaded.error().find(c.reason), std::string::npos) << loaded.error();
  }
}

TEST(ViewModule, TheCarriedModuleLoadsAndFitsThisBuild) {
  auto loaded = load_view_module(embedded_view_module());
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const ViewCalls& calls = **loaded;
  EXPECT_TRUE(calls.create_view && calls.deliver_event && calls.evaluate_script && calls.ask_close &&
              calls.end_web_process && calls.start_selftest_probe);
}

}  // namespace
}  // namespace quorvan::platform
