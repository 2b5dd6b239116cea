#pragma once
// Checking minisign (Ed25519) signatures of update packages with libsodium.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quorvan::platform {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The two-line public-key file ("untrusted comment: ...", then the base64 key).
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view file_text);
// The key file itself written in base64, as the configuration carries it.
std::expected<MinisignKey, std::string> parse_minisign_key_base64(std::string_view base64);

enum class SignatureFault { Malformed, WrongKey, BadSignature, BadTrustedComment };

struct SignatureCheck {
  SignatureFault fault;
  std::string detail;
};

// Verifies a ".minisig" file over `data`: the key id, the signature (plain or pre-hashed with
// BLAKE2b-512), and the global signature over the trusted comment. Answers the trusted comment.
std::expected<std::string, SignatureCheck> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> data,
                                                           std::string_view signature_text);

}  // namespace quorvan::platform
