/*
 * Encrypts the strings and stream data of objects added to an already encrypted PDF, using the key
 * and methods qpdf found on opening it. The factory settles these once; writing an object or a
 * stream then derives a key from its number and generation. Both must therefore be those the
 * object is stored under, or a reader derives another key and gets garbage.
 */
#include "pdf-core/save/update_cipher.h"

#include <array>
#include <cstring>

#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QUtil.hh>

#include "base/text/hex_digit.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

bool writable(QPDF::encryption_method_e m) {
  return m == QPDF::e_none || m == QPDF::e_rc4 || m == QPDF::e_aes || m == QPDF::e_aesv3;
}

std::string hex_string(std::string_view bytes) {
  std::string out = "<";
  for (unsigned char c : bytes) base::append_hex_byte(out, c);
  return out + ">";
}

// AES in CBC mode with a random first block and PKCS#5 padding, as PDF stores it.
std::string aes_cbc(std::string_view key, std::string_view plain) {
  // Padding is added even to whole blocks, so its last byte always tells a reader how much to
  // drop: 20 bytes gain 12 bytes of value 12, and 32 bytes gain 16 of value 16. With the random
  // block in front, 20 bytes are stored as 48.
  constexpr std::size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
  std::array<unsigned char, kBlock> chain{};
  QUtil::initializeWithRandomBytes(chain.data(), kBlock);
  std::string out(reinterpret_cast<const char*>(chain.data()), kBlock);
  std::string padded(plain);
  padded.append(kBlock - plain.size() % kBlock, static_cast<char>(kBlock - plain.size() % kBlock));
  auto aes = QPDFCryptoProvider::getImpl();
  aes->rijndael_init(true, reinterpret_cast<const unsigned char*>(key.data()), key.size(), true, chain.data());
  std::array<unsigned char, kBlock> block{}, sealed{};
  // The cipher object carries the chain from one call to the next, so blocks must go through in
  // order.
  for (std::size_t at = 0; at < padded.size(); at += kBlock) {
    std::memcpy(block.data(), padded.data() + at, kBlock);
    aes->rijndael_process(block.data(), sealed.data());
    out.append(reinterpret_cast<const char*>(sealed.data()), kBlock);
  }
  aes->rijndael_finalize();
  return out;
}

std::string rc4(std::string_view key, std::string_view plain) {
  std::string out(plain);
  auto cipher = QPDFCryptoProvider::getImpl();
  cipher->RC4_init(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  cipher->RC4_process(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                      reinterpret_cast<unsigned char*>(out.data()));
  cipher->RC4_finalize();
  return out;
}

bool is_signature(Handle dict) { return dict.isDictionary() && dict.hasKey("/ByteRange") && dict.hasKey("/Contents"); }

}  // namespace

std::optional<UpdateCipher> UpdateCipher::of(QPDF& q) {
  UpdateCipher c;
  int p = 0;
  if (!q.isEncrypted(c.r_, p, c.v_, c.streams_, c.strings_, c.files_)) return std::nullopt;
  // Before crypt filters (V 4) everything is RC4; qpdf names no method there.
  if (c.v_ < 4) c.streams_ = c.strings_ = c.files_ = QPDF::e_rc4;
  // One method that cannot be written rejects the whole document, so no later call meets it
  // halfway through an update.
  if (!writable(c.strings_) || !writable(c.streams_) || !writable(c.files_)) return std::nullopt;
  c.key_ = q.getEncryptionKey();
  if (c.key_.empty()) return std::nullopt;
  Handle encrypt = q.getTrailer().getKey("/Encrypt");
  Handle metadata = encrypt.isDictionary() ? encrypt.getKey("/EncryptMetadata") : Handle::newNull();
  // A missing or non-boolean entry counts as true, the default in the PDF standard.
  c.metadata_ = !metadata.isBool() || metadata.getBoolValue();
  return c;
}

std::string UpdateCipher::encrypted(std::string_view plain, QPDF::encryption_method_e method, QPDFObjGen og) const {
  if (method == QPDF::e_none) return std::string(plain);
  const bool aes = method == QPDF::e_aes || method == QPDF::e_aesv3;
  // The AES flag changes how the key is hashed for AES-128; from V 5 on qpdf returns the file key
  // itself.
  const std::string key = QPDF::compute_data_key(key_, og.getObj(), og.getGen(), aes, v_, r_);
  return aes ? aes_cbc(key, plain) : rc4(key, plain);
}

// Direct values nested in an object recurse with the same `og`, as they have no number of their
// own. Stopping at indirect ones also keeps reference cycles from recursing forever.
std::string UpdateCipher::unparsed(Handle o, QPDFObjGen og) const {
  // Hex, because encrypted bytes may include parentheses or backslashes, which a literal string
  // would have to escape.
  if (o.isString()) return hex_string(encrypted(o.getStringValue(), strings_, og));
  if (o.isArray()) {
    std::string out = "[";
    for (Handle item : o.getArrayAsVector()) out += (item.isIndirect() ? item.unparse() : unparsed(item, og)) + " ";
    return out + "]";
  }
  if (o.isDictionary()) {
    const bool signature = is_signature(o);
    std::string out = "<<";
    for (auto [key, value] : o.getDictAsMap()) {
      // A null entry means the same as an absent one in PDF.
      if (value.isNull()) continue;
      out += Handle::newName(key).unparse() + " ";
      if (value.isIndirect()) {
        out += value.unparse();
      } else if (signature && key == "/Contents" && value.isString()) {
        out += hex_string(value.getStringValue());
      } else {
        out += unparsed(value, og);
      }
      out += " ";
    }
    return out + ">>";
  }
  return o.unparse();
}

// AES makes the result longer than `data`, so /Length must be taken from what this returns: 100
// bytes become 128.
std::string UpdateCipher::stream_data(std::string_view data, Handle dict, QPDFObjGen og) const {
  Handle type = dict.getKey("/Type");
  if (type.isName() && type.getName() == "/Metadata" && !metadata_) return std::string(data);
  const bool file = type.isName() && type.getName() == "/EmbeddedFile";
  return encrypted(data, file ? files_ : streams_, og);
}

}  // namespace quorvan::core
