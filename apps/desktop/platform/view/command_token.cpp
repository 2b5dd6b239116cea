/*
 * Draws the token from libsodium's random generator and checks sent copies against it.
 */
#include "apps/desktop/platform/view/command_token.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace quorvan::platform {

std::string new_command_token() {
  if (sodium_init() < 0) return {};  // an empty token matches nothing: commands are refused
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // 32 bytes give 64 digits; the 65th place is for the closing NUL, dropped below.
  std::string hex(raw.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

bool token_matches(const char* sent, std::string_view token) {
  // The comparison reads token.size() bytes from both sides, so unequal lengths must stop here.
  if (!sent || token.empty() || std::strlen(sent) != token.size()) return false;
  return sodium_memcmp(sent, token.data(), token.size()) == 0;
}

}  // namespace quorvan::platform
