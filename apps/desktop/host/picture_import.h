#pragma once
// image_to_pdf (a picture file as a one-page PDF in the pictures folder) and add_image (RGBA
// pixels as a new image object on a page of an open document, a live edit).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/reply.h"
#include "apps/desktop/host/service_folders.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

inline constexpr const char* kPictureNotReadText = "картинка не разобрана: {}";
inline constexpr const char* kHeicNotReadText =
    "система не умеет читать HEIC. Установите пакеты libheif1 и libheif-plugin-libde265 "
    "(или gdk-pixbuf с поддержкой HEIF) из репозитория дистрибутива — они бесплатные";

inline constexpr const char* kPictureTooLargeText = "файл картинки слишком велик: {}";
// A picture file is read whole only below these sizes: in a format the built-in decoder knows, no larger
// than the decoded pixels may be; in any other (left to the fallback: SVG, XPM, TGA...), far smaller.
inline constexpr std::uint64_t kKnownPictureFileLimit = 512ull << 20;
inline constexpr std::uint64_t kOtherPictureFileLimit = 64ull << 20;

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// "{stem}-{nanoseconds since 1970, in steps of 100}.pdf"; the stem is the name up to its last "."
// (a name whose only "." is its first character keeps it), lossy text, "Картинка" for a path
// without a file name.
std::string picture_pdf_name(const std::filesystem::path& picture, std::chrono::system_clock::time_point now);

// True for an extension of exactly "heic" or "heif", ASCII case ignored (".heic" alone has none).
bool has_heif_extension(const std::filesystem::path& picture);

// Reads the file once (only a regular file, its first bytes and size judged before the rest), decodes it (built-in
// decoder, then the fallback), builds the PDF with the engine (which takes PDFIUM_LOCK) and writes it into the pictures
// folder; answers its path as text.
core::Result<std::string> image_to_pdf(const ServiceFolders& folders, const std::filesystem::path& path,
                                       const SystemClock& now = {});

// Locks the registry, then PDFIUM_LOCK; answers the new object's index (the page's last). `image` is
// the command's own record: width, height and 4 bytes R, G, B, A per pixel, rows from the top. (x, y)
// are on the page as shown turned `turn_deg` beyond its /Rotate (core::insert_picture).
core::Result<std::uint32_t> add_image(AppState& state, std::uint32_t doc_id, std::uint32_t page_index,
                                      const ImageInput& image, float x, float y, float width, float height,
                                      int turn_deg = 0);

// The two commands' bodies, as the dispatcher's table runs them.
Reply<std::string> image_to_pdf_command(AppState& state, const PathArgs& a);
Reply<std::uint32_t> add_image_command(AppState& state, const AddImageArgs& a);

}  // namespace quorvan::host
