// Object streams packed on several threads at once land in the file as the same streams written one after
// another would, in their order, each offset naming its own stream.

#include "pdf-core/save/written_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::core::raw {
namespace {

TEST(WrittenStreams, StreamsPackedTogetherAreTheStreamsPackedOneAfterAnother) {
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i)
    texts.push_back("<< /Index " + std::to_string(i) + " /Name (object " + std::to_string(i) + ") >>");
  std::vector<std::pair<std::uint32_t, std::string_view>> objects;
  for (std::size_t i = 0; i < texts.size(); ++i) objects.emplace_back(static_cast<std::uint32_t>(10 + i), texts[i]);
  // No stream, one, fewer than the threads, and many more, of unequal sizes.
  for (std::size_t streams : {0u, 1u, 3u, 11u}) {
    std::vector<ObjectStreamChunk> chunks;
    std::string one_by_one = "%PDF-1.7\n";
    std::vector<std::uint64_t> expected;
    std::size_t at = 0;
    for (std::size_t s = 0; s < streams; ++s) {
      const std::size_t take = 1 + s % 4;
      const std::span<const std::pair<std::uint32_t, std::string_view>> held(objects.data() + at, take);
      at += take;
      chunks.push_back({100 + s, held});
      expected.push_back(one_by_one.size());
      ASSERT_TRUE(append_object_stream(one_by_one, 100 + s, held));
    }
    std::string together = "%PDF-1.7\n";
    std::vector<std::uint64_t> offsets = {7};
    ASSERT_TRUE(append_object_streams(together, chunks, offsets)) << streams;
    EXPECT_EQ(together, one_by_one) << streams;
    expected.insert(expected.begin(), 7);
    EXPECT_EQ(offsets, expected) << streams;
    for (std::size_t s = 0; s < streams; ++s) {
      EXPECT_EQ(together.substr(offsets[s + 1]).rfind(std::to_string(100 + s) + " 0 obj", 0), 0u) << streams;
    }
  }
}

}  // namespace
}  // namespace quorvan::core::raw
