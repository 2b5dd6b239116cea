#include "apps/desktop/host/args.h"

#include "apps/desktop/host/command_args.h"

#include <limits>

#include "base/text/text_format.h"

namespace quorvan::host {
namespace {

// Small values go through nlohmann::json so their refusals read like every other JSON reader's.
template <class T>
Read via_json(jv::Span v, T& out) {
  auto j = jv::checked_json(v);
  if (!j) return std::unexpected(std::move(j.error()));
  return json::read(*j, out);
}

}  // namespace

Args::Args(std::string_view command, std::string_view text) : command_(command), text_(text) {
  auto whole = jv::validate(text, &index_);
  if (whole && whole->kind() == jv::Kind::Object) {
    is_object_ = true;
    members_ = jv::members(*whole);
  }
}

std::optional<jv::Span> Args::find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key == key) return it->value;
  }
  return std::nullopt;
}

std::string refusal_text(std::string_view key, std::string_view command, std::string_view reason) {
  return base::fill("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return base::fill("command {} missing required key {}", command, key);
}

std::string invalid_type_of(jv::Span v, std::string_view expected) {
  return base::fill("invalid type: {}, expected {}", jv::describe(v), expected);
}

Read read_value(jv::Span v, std::uint32_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::uint64_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::uint8_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, float& out) { return via_json(v, out); }
Read read_value(jv::Span v, bool& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::string& out) { return via_json(v, out); }
Read read_value(jv::Span v, Colour& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::vector<std::uint32_t>& out) { return via_json(v, out); }

Read read_value(jv::Span v, std::int32_t& out) {
  const auto checked = jv::checked_json(v);
  if (!checked) return std::unexpected(checked.error());
  const auto& j = *checked;
  constexpr std::string_view expected = "i32";
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(json::invalid_value(j, expected));
    }
    out = static_cast<std::int32_t>(u);
    return {};
  }
  if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) {
      return std::unexpected(json::invalid_value(j, expected));
    }
    out = static_cast<std::int32_t>(i);
    return {};
  }
  return std::unexpected(json::invalid_type(j, expected));
}

Read read_value(jv::Span v, Bytes& out) {
  auto bytes = jv::decode_bytes(v);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.data = std::move(*bytes);
  return {};
}

namespace {

constexpr std::array<std::string_view, 6> kLiveOpKinds = {"move", "setFill", "setStroke", "resize", "setText",
                                                          "setHidden"};

// The fields of one LiveOp variant, from the members of the object or the elements after the tag.
template <class V, class... Rows>
Read read_live_variant(jv::Span v, std::string_view name, core::LiveOp& out, const Rows&... rows) {
  V variant{};
  Read st = v.kind() == jv::Kind::Object ? read_struct_members(jv::members(v), variant, rows...)
                                         : read_struct_elements(jv::elements(v), 1, name, variant, rows...);
  if (st) out = std::move(variant);
  return st;
}

}  // namespace

Read read_value(jv::Span v, core::SearchOptions& out) {
  using T = core::SearchOptions;
  return read_struct(v, "struct SearchOptions", out, arg("matchCase", &T::match_case),
                     arg("wholeWord", &T::whole_word));
}

Read read_value(jv::Span v, core::LiveOp& out) {
  namespace op = core::live_op;
  std::optional<jv::Span> tag;
  if (v.kind() == jv::Kind::Object) {
    for (const auto& m : jv::members(v)) {
      if (m.key != "kind") continue;
      if (tag) return std::unexpected(json::duplicate_field("kind"));
      tag = m.value;
    }
  } else if (v.kind() == jv::Kind::Array) {
    auto items = jv::elements(v);
    if (!items.empty()) tag = items.front();
  } else {
    return std::unexpected(invalid_type_of(v, "internally tagged enum LiveOp"));
  }
  if (!tag) return std::unexpected(json::missing_field("kind"));
  if (tag->kind() != jv::Kind::String) return std::unexpected(invalid_type_of(*tag, "variant identifier"));
  std::string kind;
  if (auto st = read_value(*tag, kind); !st) return st;

  if (kind == "move") {
    return read_live_variant<op::Move>(v, "struct variant LiveOp::Move", out, arg("dx", &op::Move::dx),
                                       arg("dy", &op::Move::dy));
  }
  if (kind == "setFill") {
    return read_live_variant<op::SetFill>(v, "struct variant LiveOp::SetFill", out,
                                          arg("color", &op::SetFill::color), arg("alpha", &op::SetFill::alpha));
  }
  if (kind == "setStroke") {
    return read_live_variant<op::SetStroke>(v, "struct variant LiveOp::SetStroke", out,
                                            arg("color", &op::SetStroke::color), arg("alpha", &op::SetStroke::alpha),
                                            arg("width", &op::SetStroke::width));
  }
  if (kind == "resize") {
    return read_live_variant<op::Resize>(v, "struct variant LiveOp::Resize", out, arg("width", &op::Resize::width),
                                         arg("height", &op::Resize::height));
  }
  if (kind == "setText") {
    return read_live_variant<op::SetText>(v, "struct variant LiveOp::SetText", out, arg("text", &op::SetText::text));
  }
  if (kind == "setHidden") {
    return read_live_variant<op::SetHidden>(v, "struct variant LiveOp::SetHidden", out,
                                            arg("hidden", &op::SetHidden::hidden));
  }
  return std::unexpected(json::unknown_variant(kind, kLiveOpKinds));
}

Read read_value(jv::Span v, FontInput& out) {
  return read_struct(v, "struct FontInput", out, arg("name", &FontInput::name), arg("bytes", &FontInput::bytes));
}

Read read_value(jv::Span v, ImageInput& out) {
  return read_struct(v, "struct ImageInput", out, arg("width", &ImageInput::width),
                     arg("height", &ImageInput::height), arg("rgba", &ImageInput::rgba));
}

}  // namespace quorvan::host
