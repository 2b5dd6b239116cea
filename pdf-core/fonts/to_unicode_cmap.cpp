/*
 * Writes and reads the text of a ToUnicode CMap. Reading first splits the stream into a flat token
 * list, then looks for the two block openers and takes the entries after each, ignoring the other
 * operators. Destinations stay hex digits from end to end: the reader stores them as found, and
 * the writer puts them between angle brackets unchecked, so callers must supply whole UTF-16 units
 * themselves.
 */
#include "pdf-core/fonts/to_unicode_cmap.h"

#include <cctype>
#include <optional>
#include <vector>

#include "base/text/hex_digit.h"

namespace quorvan::core {
namespace {

// The tokens that matter in a CMap: hex strings (as their digits, tagged '<'), brackets and words.
struct Token {
  char kind = 0;  // '<' hex, '[' , ']', 'w' word
  std::string text;
};

std::vector<Token> tokens_of(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
      // Dictionary brackets are dropped as pairs; otherwise the first < would open a hex string.
      i += 2;
    } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
      i += 2;
    } else if (c == '<') {
      Token t{'<', {}};
      // Only digits are kept, so <D83D DE00> gives D83DDE00.
      for (++i; i < s.size() && s[i] != '>'; ++i)
        if (std::isxdigit(static_cast<unsigned char>(s[i]))) t.text += static_cast<char>(std::toupper(s[i]));
      ++i;
      out.push_back(std::move(t));
    } else if (c == '[' || c == ']') {
      out.push_back({c, {}});
      ++i;
    } else if (c == '(') {
      // Literal strings hold nothing of the map (names in the header); skipped with their nesting.
      int depth = 0;
      // The opening parenthesis raises depth to 1, and the one that brings it back to 0 ends the
      // string. A backslash skips the next character, so an escaped parenthesis does not count.
      for (; i < s.size(); ++i) {
        if (s[i] == '\\') {
          ++i;
        } else if (s[i] == '(') {
          ++depth;
        } else if (s[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      Token t{'w', {}};
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) &&
             std::string_view("<>[]()%").find(s[i]) == std::string_view::npos)
        t.text += s[i++];
      out.push_back(std::move(t));
    }
  }
  return out;
}

std::optional<std::uint32_t> code_of(const Token& t) {
  // At most four digits keeps codes within 0xFFFF, which also bounds the range loops of the
  // reader.
  if (t.kind != '<' || t.text.empty() || t.text.size() > 4) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(t.text, nullptr, 16));
}

// `text` (hex digits) with `add` added to its last code unit.
std::string counted_up(const std::string& text, std::uint32_t add) {
  // Text that is not whole four-digit units comes back unchanged, so a range then repeats it.
  // Otherwise D83DDE00 with 1 added gives D83DDE01.
  if (text.size() < 4 || text.size() % 4 != 0) return text;
  const std::uint32_t last = static_cast<std::uint32_t>(std::stoul(text.substr(text.size() - 4), nullptr, 16));
  return text.substr(0, text.size() - 4) + hex4(last + add);
}

}  // namespace

std::string hex4(std::uint32_t v) { return base::hex_digits(v, 4, base::HexCase::Upper); }

std::string utf16_hex(std::uint32_t cp) {
  if (cp < 0x10000) return hex4(cp);
  // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
  cp -= 0x10000;
  return hex4(0xD800 + (cp >> 10)) + hex4(0xDC00 + (cp & 0x3ff));
}

std::string to_unicode_cmap(const CodeTexts& texts) {
  std::string body;
  auto it = texts.begin();
  while (it != texts.end()) {
    // The entry count stands before the entries, so each block is gathered first: 250 codes make
    // blocks of 100, 100 and 50. An empty map writes no block.
    std::string block;
    std::size_t n = 0;
    for (; it != texts.end() && n < 100; ++it, ++n) block += "<" + hex4(it->first) + "> <" + it->second + ">\n";
    body += std::to_string(n) + " beginbfchar\n" + block + "endbfchar\n";
  }
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
         body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

CodeTexts read_to_unicode_cmap(std::string_view cmap) {
  CodeTexts out;
  const std::vector<Token> t = tokens_of(cmap);
  std::size_t i = 0;
  auto word = [&](std::size_t at, std::string_view w) { return at < t.size() && t[at].kind == 'w' && t[at].text == w; };
  while (i < t.size()) {
    if (word(i, "beginbfchar")) {
      // Tokens go in pairs, so an entry with a bad code is skipped without shifting the next. The
      // first text given for a code stays, as emplace does not overwrite.
      for (++i; i + 1 < t.size() && !word(i, "endbfchar"); i += 2) {
        auto code = code_of(t[i]);
        if (code && t[i + 1].kind == '<' && !t[i + 1].text.empty()) out.emplace(*code, t[i + 1].text);
      }
    } else if (word(i, "beginbfrange")) {
      for (++i; i + 2 < t.size() && !word(i, "endbfrange");) {
        auto lo = code_of(t[i]), hi = code_of(t[i + 1]);
        if (t[i + 2].kind == '[') {
          std::size_t k = i + 3;
          // Each array item belongs to the next code: <0003> <0004> [<0041> <0042>] maps 3 to 0041
          // and 4 to 0042. Items past the end of the range are walked over but not stored.
          for (std::uint32_t c = lo.value_or(1), end = hi.value_or(0); k < t.size() && t[k].kind == '<'; ++k, ++c)
            if (lo && hi && c <= end) out.emplace(c, t[k].text);
          while (k < t.size() && t[k].kind != ']') ++k;
          i = k + 1;
        } else {
          if (lo && hi && *lo <= *hi && t[i + 2].kind == '<')
            for (std::uint32_t c = *lo; c <= *hi; ++c) out.emplace(c, counted_up(t[i + 2].text, c - *lo));
          i += 3;
        }
      }
    }
    // Steps past the closing word of a block, or past a token outside the blocks.
    ++i;
  }
  return out;
}

}  // namespace quorvan::core
