/*
 * Reads minisign public keys and checks minisign signatures with libsodium. A key comes from
 * `parse_minisign_key`, or from `parse_minisign_key_base64` when the whole key file is wrapped in
 * base64 once more; `verify_minisign` then takes that key, the data and the text of the signature
 * file. Both formats are cut up by `lines_of` and decoded by `from_base64`. A successful check
 * returns the trusted comment, and only after both the data and that comment have been verified.
 */
#include "apps/desktop/platform/signatures/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace quorvan::platform {

namespace {

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Base64 turns 4 characters into at most 3 bytes, so a buffer as long as the text is always
  // enough; `len` cuts it down afterwards.
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Splits into lines without their line ends ("\r\n" or "\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

bool ensure_sodium() {
  // `sodium_init` returns 1 when it has run before, which is fine too; only a negative value is a
  // failure. The static runs it once and keeps the result.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    return std::unexpected("not a minisign public key file");
  auto raw = from_base64(lines[1]);
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key itself, hence the offsets 2
  // and 10 below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected("not an Ed25519 minisign public key");
  MinisignKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.public_key.data(), raw->data() + 10, 32);
  return k;
}

std::expected<MinisignKey, std::string> parse_minisign_key_base64(std::string_view base64) {
  auto file = from_base64(base64);
  if (!file) return std::unexpected("the update key is not base64");
  return parse_minisign_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

std::expected<std::string, SignatureCheck> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> data,
                                                           std::string_view signature_text) {
  auto fail = [](SignatureFault f, std::string d) { return std::unexpected(SignatureCheck{f, std::move(d)}); };
  if (!ensure_sodium()) return fail(SignatureFault::Malformed, "libsodium did not start");
  auto lines = lines_of(signature_text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return fail(SignatureFault::Malformed, "not a minisign signature file");
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the second
  // signature is the bare 64 bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(SignatureFault::Malformed, "signature of the wrong size");
  bool prehashed;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    prehashed = true;
  else
    return fail(SignatureFault::Malformed, "unknown signature algorithm");
  // Compared before any signature is checked, so that a different key is reported as `WrongKey`
  // and not as damaged data.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return fail(SignatureFault::WrongKey, "signed with another key");
  const std::uint8_t* signature = sig->data() + 10;

  int ok;
  if (prehashed) {
    // With `ED` the signature covers the 64-byte BLAKE2b hash of the data, with `Ed` the data
    // itself. The digest length is part of the hash, so a shorter one would not match.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.public_key.data());
  } else {
    ok = crypto_sign_verify_detached(signature, data.data(), data.size(), key.public_key.data());
  }
  if (ok != 0) return fail(SignatureFault::BadSignature, "the signature does not match the data");

  std::string_view comment = lines[2].substr(kTrusted.size());
  // The second signature covers the 64 signature bytes followed by the comment text without its
  // prefix. This binds the comment to this very signature, so one copied from another file fails.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return fail(SignatureFault::BadTrustedComment, "the trusted comment was changed");
  return std::string(comment);
}

}  // namespace quorvan::platform
