#pragma once
// The raw rotation scan: proves from a file's bytes that no page is turned, so the document summary
// needs to load no page. Touches no PDFium and takes no lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::core {

inline constexpr std::size_t kMaxInflatedObjectStream = 64u << 20;
// The whole scan's bounds: past one, it proves nothing and the page rotations are read instead. Object
// streams shrink a few times under Flate; a file inflating to far more than that is not worth the time.
inline constexpr std::size_t kMaxInflatedInScan = 256u << 20;
inline constexpr std::size_t kInflatedPerFileByte = 32;
inline constexpr std::size_t kInflatedInAnyScan = 4u << 20;
inline constexpr std::size_t kMaxObjectStreamNames = 4096;
// Each name's dictionary is searched; names crowded before one far stream would search it again and again.
inline constexpr std::size_t kExaminedPerFileByte = 16;
inline constexpr std::size_t kExaminedInAnyScan = 64u << 20;

// How many bytes a scan of `file_size` bytes may inflate in all.
constexpr std::size_t inflate_budget(std::size_t file_size) {
  return file_size > (kMaxInflatedInScan - kInflatedInAnyScan) / kInflatedPerFileByte
             ? kMaxInflatedInScan
             : file_size * kInflatedPerFileByte + kInflatedInAnyScan;
}

// What one scan did, for checking that its work stays bounded.
struct ScanWork {
  std::size_t names = 0;  // "/ObjStm" names looked at
  std::size_t streams_inflated = 0;
  std::size_t bytes_inflated = 0;
  std::size_t bytes_examined = 0;  // dictionary text searched
};

// How many dictionary bytes a scan of `file_size` bytes may search in all.
constexpr std::size_t examine_budget(std::size_t file_size) {
  return file_size > (SIZE_MAX - kExaminedInAnyScan) / kExaminedPerFileByte
             ? SIZE_MAX
             : file_size * kExaminedPerFileByte + kExaminedInAnyScan;
}

// True when the bytes prove that no page has a rotation other than a multiple of 360.
bool scan_for_rotation(std::string_view d, ScanWork* work = nullptr);
// True when every "/Rotate" entry has a direct integer value that is a multiple of 360.
bool scan_rotate_keys(std::string_view d);
// A zlib stream inflated, at most `cap` bytes; none on damage, truncation or more output than the cap.
std::optional<std::string> inflate_zlib_capped(std::string_view data, std::size_t cap = kMaxInflatedObjectStream);

// A zlib stream inflated into `room` bytes at `out`, in one call.
struct InflatedInto {
  bool ok = false;
  bool short_of_room = false;  // the output did not fit: more room may read it
  std::size_t produced = 0;
};
InflatedInto inflate_zlib_into(std::string_view data, char* out, std::size_t room);
// The room inflate_zlib_capped tries first, and the next when that was short; at most `cap`.
std::size_t first_inflate_room(std::size_t input, std::size_t cap);
std::size_t next_inflate_room(std::size_t room, std::size_t cap);

}  // namespace quorvan::core
