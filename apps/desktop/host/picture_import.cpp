/*
 * Brings pictures into PDFs in two ways. A picture file is judged by its first bytes and size,
 * read, decoded, built into a PDF and written to the pictures folder, with a second decoder tried
 * when the first attempt gives no PDF. Ready pixels are checked against their stated size and
 * inserted into an open document while the registry and PDFium locks are held. The command
 * functions at the end unpack the arguments and turn results into replies.
 */
#include "apps/desktop/host/picture_import.h"

#include <mutex>

#include "apps/desktop/host/file_store.h"
#include "apps/desktop/host/image_decode.h"
#include "base/io/positional_file.h"
#include "base/text/text_format.h"
#include "base/text/unicode.h"
#include "pdf-core/editing/picture_insertion.h"
#include "pdf-core/editing/picture_pdf.h"
#include "pdf-core/editing/text_insertion.h"

namespace quorvan::host {

namespace fs = std::filesystem;
using core::CoreError;
using core::fail;

namespace {

// The part of the file name after its last ".", when that "." is not the name's first character.
std::optional<std::string> extension_of(const fs::path& p) {
  std::string name = p.filename().native();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

// "a.b.png" gives the stem "a.b", and ".png" stays whole. The time in the name keeps pictures with
// the same stem apart when they are imported at different moments.
std::string picture_pdf_name(const fs::path& picture, std::chrono::system_clock::time_point now) {
  std::string name = picture.filename().native();
  std::string stem;
  if (name.empty() || name == "." || name == "..") {
    stem = "Картинка";
  } else {
    auto dot = name.rfind('.');
    stem = base::to_display_text(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
  }
  // Nanoseconds since 1970 in steps of 100 (the number ends in 00); 0 before 1970.
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
      now.time_since_epoch());
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  // 1,000,000,250 ns after 1970 is 10,000,002 ticks, written as 1000000200.
  const std::uint64_t ns = ticks.count() < 0 ? 0 : static_cast<std::uint64_t>(ticks.count()) * 100;
  return base::fill("{}-{}.pdf", stem, ns);
}

bool has_heif_extension(const fs::path& picture) {
  auto ext = extension_of(picture);
  if (!ext || ext->size() != 4) return false;
  std::string low;
  // Lowers ASCII letters by hand, so the result doesn't depend on the locale.
  for (char c : *ext) low.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return low == "heic" || low == "heif";
}

core::Result<std::string> image_to_pdf(const ServiceFolders& folders, const fs::path& path, const SystemClock& now) {
  auto reader = base::PositionalFile::open(path);
  if (!reader) return fail(CoreError::io(std::move(reader.error())));
  // Sixteen bytes cover the longest signature the sniffing looks at: WebP's, which ends at byte
  // 12.
  auto head = reader->read_head(16);
  if (!head) return fail(CoreError::io(std::move(head.error())));
  const bool known = sniff_picture_format(byte_span(*head)) != PictureFormat::Unknown;
  // Judged before `read_all`, so a file over its limit is never loaded into memory.
  if (reader->size() > (known ? kKnownPictureFileLimit : kOtherPictureFileLimit)) {
    return fail(CoreError::malformed(base::fill(kPictureTooLargeText, path_text(path))));
  }
  auto file = reader->read_all();
  if (!file) return fail(CoreError::io(std::move(file.error())));
  const std::span<const std::uint8_t> bytes(*file);

  // After the first attempt exactly one of these two is set. That is what makes `*first_error`
  // valid below, where the fallback has failed too.
  std::optional<CoreError> first_error;
  std::optional<std::string> pdf;
  if (auto pic = decode_picture(bytes)) {
    auto built = core::image_to_pdf_document(pic->width, pic->height, std::move(pic->rgba));
    if (built)
      pdf = std::move(*built);
    else
      first_error = built.error();
  } else {
    first_error = CoreError::malformed(base::fill(kPictureNotReadText, pic.error()));
  }
  // Also reached when the picture was decoded but no PDF could be built from it.
  if (!pdf) {
    auto pic = decode_picture_fallback(bytes);
    if (pic) {
      auto built = core::image_to_pdf_document(pic->width, pic->height, std::move(pic->rgba));
      if (!built) return fail(built.error());
      pdf = std::move(*built);
    } else if (has_heif_extension(path)) {
      return fail(CoreError::malformed(kHeicNotReadText));
    } else {
      return fail(*first_error);
    }
  }
  // `bytes` is a view of this buffer and must not be used from here on.
  file->clear();

  if (auto st = create_folders(folders.pictures_dir); !st) return fail(st.error());
  // An empty `now` means the real clock; a caller that passes its own function fixes the time in
  // the name.
  fs::path out = folders.pictures_dir / picture_pdf_name(path, now ? now() : std::chrono::system_clock::now());
  // Written under a temporary name first: the page never opens a half-written PDF.
  if (auto st = replace_file(out, byte_span(*pdf)); !st) return fail(st.error());
  return path_text(out);
}

core::Result<std::uint32_t> add_image(AppState& state, std::uint32_t doc_id, std::uint32_t page_index,
                                      const ImageInput& image, float x, float y, float width, float height,
                                      int turn_deg) {
  // Held until return, so the document found in the registry stays usable through the insertion
  // for as long as others take the same lock.
  std::lock_guard registry_lock(state.registry_mutex);
  auto doc = core::registry_get(state.registry, doc_id);
  if (!doc) return fail(doc.error());
  core::pdf::PdfiumLock lock;
  // Written as a negation so that NaN is refused too; `width <= 0` would be false for it.
  if (!(width > 0) || !(height > 0)) return fail(CoreError::malformed("размер картинки должен быть больше нуля"));
  // Negative turns pass as well: -90 leaves no remainder, 45 does.
  if (turn_deg % 90 != 0) return fail(CoreError::malformed(core::kTurnNotQuarterText));
  if (image.width == 0 || image.height == 0) return fail(CoreError::malformed("пустая картинка"));
  // Four bytes per pixel: a 2 x 3 picture must bring 2 * 4 * 3 = 24 bytes. After an overflow the
  // value means nothing, so the lengths are compared only without one.
  std::uint64_t expected = 0;
  bool overflow = __builtin_mul_overflow(std::uint64_t{image.width}, std::uint64_t{4}, &expected) ||
                  __builtin_mul_overflow(expected, std::uint64_t{image.height}, &expected);
  if (!overflow && image.rgba.data.size() != expected) {
    return fail(
        CoreError::malformed(base::fill("картинка обещает {}×{} точек, а данных на {} байт вместо {}", image.width,
                                        image.height, static_cast<std::uint64_t>(image.rgba.data.size()), expected)));
  }
  core::OwnedDocument& d = **doc;
  core::mark_live_edited(d, lock);
  if (overflow) return fail(CoreError::malformed("повреждённая картинка"));

  core::RgbaPixels pixels{image.rgba.data, image.width, image.height};
  return core::insert_picture(d, page_index, pixels, x, y, width, height, turn_deg, lock);
}

// The path is checked before the file is touched, and the real clock names the result.
Reply<std::string> image_to_pdf_command(AppState&, const PathArgs& a) {
  auto source = system_path(a.path);
  if (!source) return failure(source.error());
  auto path = image_to_pdf(service_folders(app_dirs()), *source);
  if (!path) return failure(path.error());
  return std::move(*path);
}

Reply<std::uint32_t> add_image_command(AppState& state, const AddImageArgs& a) {
  // A missing turn means 0, the page as it is shown.
  auto index = add_image(state, a.doc_id, a.page_index, a.image, a.x, a.y, a.width, a.height, a.turn_deg.value_or(0));
  if (!index) return failure(index.error());
  return *index;
}

}  // namespace quorvan::host
