#pragma once
// "{}" text templates: each "{}" takes the next argument, in order.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvan::base {

inline void append_arg(std::string& out, std::string_view s) { out.append(s); }
inline void append_arg(std::string& out, const std::string& s) { out.append(s); }
inline void append_arg(std::string& out, const char* s) { out.append(s); }
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
void append_arg(std::string& out, T v) {
  out.append(std::to_string(v));
}

template <class... Args>
std::string fill(std::string_view tmpl, const Args&... args) {
  std::string out;
  out.reserve(tmpl.size() + 16);
  std::size_t pos = 0;
  auto one = [&](const auto& arg) {
    std::size_t at = tmpl.find("{}", pos);
    if (at == std::string_view::npos) return;
    out.append(tmpl.substr(pos, at - pos));
    append_arg(out, arg);
    pos = at + 2;
  };
  (one(args), ...);
  out.append(tmpl.substr(pos));
  return out;
}

}  // namespace quorvan::base
