// The rows in use of a cross-reference chain: of the rows one number has, the newest section's wins, a free
// one hiding the older; rows listed in order and out of order alike.

#include <gtest/gtest.h>

#include <string>

#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::raw {
namespace {

// Rows written "number:type" with the offset telling them apart, e.g. "3:1@40".
NumberedRows rows_of(std::initializer_list<const char*> items) {
  NumberedRows out;
  for (const char* item : items) {
    std::uint32_t number = 0, type = 0, offset = 0;
    std::sscanf(item, "%u:%u@%u", &number, &type, &offset);
    out.emplace_back(number, XrefRow{static_cast<std::uint8_t>(type), offset, 0});
  }
  return out;
}

std::string text_of(const NumberedRows& rows) {
  std::string out;
  for (const auto& [number, row] : rows) {
    out += std::to_string(number) + ":" + std::to_string(row.type) + "@" + std::to_string(row.field2) + " ";
  }
  return out;
}

TEST(RawXref, RowsInUseKeepTheNewestOfEachNumber) {
  struct Case {
    const char* what;
    NumberedRows listed;  // newest section first
    const char* in_use;
  } cases[] = {
      {"one section in order", rows_of({"1:1@10", "2:2@7", "3:1@30"}), "1:1@10 2:2@7 3:1@30 "},
      {"free rows dropped", rows_of({"0:0@0", "1:1@10", "2:0@0", "3:1@30"}), "1:1@10 3:1@30 "},
      {"an update moves an object", rows_of({"2:1@90", "1:1@10", "2:1@20", "3:1@30"}), "1:1@10 2:1@90 3:1@30 "},
      {"an update frees an object", rows_of({"3:0@0", "1:1@10", "3:1@30"}), "1:1@10 "},
      {"an older free row hides nothing newer", rows_of({"1:1@80", "1:0@0", "2:1@20"}), "1:1@80 2:1@20 "},
      {"one section out of order", rows_of({"5:1@50", "1:1@10", "3:1@30"}), "1:1@10 3:1@30 5:1@50 "},
      {"a number listed twice in one section", rows_of({"4:1@44", "4:1@40"}), "4:1@44 "},
      {"nothing in use", rows_of({"0:0@0"}), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(rows_in_use(c.listed)), c.in_use);
  }
}

}  // namespace
}  // namespace quorvan::core::raw
