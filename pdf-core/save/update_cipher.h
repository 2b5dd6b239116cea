#pragma once
// The objects of an update section over an encrypted file, encrypted as the file's own are: each string and
// stream with the key of its object, by the file's methods (RC4, AES-128 or AES-256). qpdf encrypts only the
// whole files it writes, and an update must leave the bytes before it as they are.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <optional>
#include <string>
#include <string_view>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace quorvan::core {

class UpdateCipher {
 public:
  // The cipher of the encrypted document `q` (read with a password that opened it); none when `q` is not
  // encrypted or uses a method this cannot write.
  static std::optional<UpdateCipher> of(QPDF& q);

  // The object `o` (numbered `og`) in PDF syntax with its strings encrypted; nested indirect objects as
  // references. A signature's /Contents stays plain, as readers expect it.
  std::string unparsed(QPDFObjectHandle o, QPDFObjGen og) const;
  // A stream's data (its filters applied already) as it is stored: encrypted unless it is metadata the file
  // keeps in clear.
  std::string stream_data(std::string_view data, QPDFObjectHandle dict, QPDFObjGen og) const;

 private:
  std::string encrypted(std::string_view plain, QPDF::encryption_method_e method, QPDFObjGen og) const;

  std::string key_;
  int v_ = 0, r_ = 0;
  QPDF::encryption_method_e strings_ = QPDF::e_none, streams_ = QPDF::e_none, files_ = QPDF::e_none;
  bool metadata_ = true;
};

}  // namespace quorvan::core
