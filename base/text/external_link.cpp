/*
 * Decides whether a link may be handed on, and in what form. launchable_link checks the prefix
 * first, then looks for control characters in the decoded text, and only then rebuilds a mailto:
 * link without its attachment parameters; the first failed check names the refusal. Parameter
 * names are decoded for comparison only, so the parameters that stay go out exactly as they came
 * in.
 */
#include "base/text/external_link.h"

#include <vector>

#include "base/text/hex_digit.h"
#include "base/text/unicode.h"

namespace quorvan::base {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Works on code points, since the bytes 0x80 to 0x9F also occur inside ordinary letters: U+00C0 is
// C3 80 in UTF-8.
bool has_control_character(std::string_view utf8) {
  for (char32_t c : utf8_to_u32(utf8)) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
  }
  return false;
}

// A parameter's name up to "=", percent escapes of letters decoded ("%61ttach" is "attach").
std::string parameter_name(std::string_view param) {
  std::string name;
  for (std::size_t i = 0; i < param.size() && param[i] != '='; ++i) {
    if (param[i] == '%' && i + 2 < param.size()) {
      const int hi = hex_digit_value(param[i + 1]), lo = hex_digit_value(param[i + 2]);
      if (hi >= 0 && lo >= 0) {
        name.push_back(lower(static_cast<char>(hi * 16 + lo)));
        i += 2;
        continue;
      }
    }
    name.push_back(lower(param[i]));
  }
  return name;
}

std::string without_attachments(std::string_view mailto) {
  const auto q = mailto.find('?');
  if (q == std::string_view::npos) return std::string(mailto);
  std::string out(mailto.substr(0, q));
  char sep = '?';
  std::string_view rest = mailto.substr(q + 1);
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view param = rest.substr(0, amp);
    const std::string name = parameter_name(param);
    // Empty parameters go too, so "?attach=f&&cc=c" comes out as "?cc=c".
    if (!param.empty() && name != "attach" && name != "attachment") {
      out.push_back(sep);
      out.append(param);
      // Until a parameter is kept the separator stays "?", so a link that loses them all ends
      // without one.
      sep = '&';
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

}  // namespace

bool link_has_accepted_prefix(std::string_view link) {
  for (std::string_view prefix : {"http://", "https://", "mailto:"}) {
    if (link.size() > prefix.size() && ascii_iequal(link.substr(0, prefix.size()), prefix)) return true;
  }
  return false;
}

std::expected<std::string, LinkRefusal> launchable_link(std::string_view link) {
  if (!link_has_accepted_prefix(link)) return std::unexpected(LinkRefusal::Kind);
  if (has_control_character(link)) return std::unexpected(LinkRefusal::Control);
  // The prefix check has made sure of at least eight characters here.
  if (ascii_iequal(link.substr(0, 7), "mailto:")) return without_attachments(link);
  return std::string(link);
}

}  // namespace quorvan::base
