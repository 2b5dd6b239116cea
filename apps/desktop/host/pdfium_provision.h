#pragma once
// Writing out the PDFium library the executable carries, and tidying the folders start-up owns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvan::host {

// "pdfium-{tag}-{len}.so": a copy of another build or version gets another name.
std::string pdfium_copy_name(std::string_view version_tag, std::size_t length);

// The copy is provided when `QUORVAN_PDFIUM_LIB` is absent or is a relative path whose first
// component is exactly "runtime".
bool pdfium_copy_wanted(const std::optional<std::string>& lib_var);

// Creates `runtime_dir`, writes `bytes` as `file_name` through "{name}.partial" unless a file of
// that length is in place, removes other "pdfium-" files there, and answers the copy's path when it
// exists afterwards. None when the folder cannot be made or the write fails (nothing removed then).
std::optional<std::filesystem::path> provide_pdfium_copy(const std::filesystem::path& runtime_dir,
                                                         std::string_view file_name,
                                                         std::span<const std::uint8_t> bytes);

// Deletes every entry of `dir` that is not a folder; sub-folders stay. A missing folder, a link in
// place of the folder, or a folder owned by another user is left alone. Answers the entries removed.
std::size_t remove_files_in(const std::filesystem::path& dir);

}  // namespace quorvan::host
