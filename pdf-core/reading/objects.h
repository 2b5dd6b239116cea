#pragma once
// Page objects as the editing mode shows them: kind, upright box, text, font, colours; font names without
// their subset tag. How the engine reads them, and the test for text hidden inside form objects under a
// rectangle: objects_layer.h.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct ObjectColor {
  std::array<std::uint8_t, 3> color{};  // red, green, blue
  std::uint8_t alpha = 0;
};

// Members that a record lacks are left out of its JSON altogether.
struct ObjectInfo {
  std::uint32_t index = 0;
  std::string kind;                           // "text", "path", "image", "shading", "form" or "unsupported"
  float x = 0, y = 0, width = 0, height = 0;  // upright box relative to the visible origin
  std::optional<std::string> text;            // text objects, full detail
  std::optional<float> font_size;             // text objects: size as drawn on the page
  std::optional<std::string> font;            // text objects: base font name without subset tag
  std::optional<ObjectColor> fill;            // readable and not fully transparent
  std::optional<ObjectColor> stroke;
  std::optional<float> stroke_width;
};

const char* object_kind_name(int pdfium_type);

// Every object of the page in index order. Takes PDFIUM_LOCK itself, page access rule. Errors: NoSuchPage.
Result<std::vector<ObjectInfo>> list_objects_of(OwnedDocument& doc, std::uint32_t page, bool full);
// The objects named by `indices`, in their order, repeats kept, indices naming no object skipped; full
// detail. Takes PDFIUM_LOCK itself, page access rule. Errors: NoSuchPage.
Result<std::vector<ObjectInfo>> objects_info_of(OwnedDocument& doc, std::uint32_t page,
                                                std::span<const std::uint32_t> indices);

// "ABCDEF+Name" becomes "Name": six capitals A to Z and "+" removed from a name of at least 8 bytes.
std::string strip_subset_prefix(std::string_view name);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::ObjectColor> {
  using T = quorvan::core::ObjectColor;
  static constexpr auto list = std::make_tuple(field("color", &T::color), field("alpha", &T::alpha));
};

template <>
struct quorvan::json::Fields<quorvan::core::ObjectInfo> {
  using T = quorvan::core::ObjectInfo;
  static constexpr auto omit = quorvan::json::Empty::Omit;
  static constexpr auto list = std::make_tuple(
      field("index", &T::index), field("kind", &T::kind), field("x", &T::x), field("y", &T::y),
      field("width", &T::width), field("height", &T::height), field("text", &T::text, omit),
      field("fontSize", &T::font_size, omit), field("font", &T::font, omit), field("fill", &T::fill, omit),
      field("stroke", &T::stroke, omit), field("strokeWidth", &T::stroke_width, omit));
};
