#pragma once
// Documents read and written in memory through qpdf's library, the way the engine's passes over saved bytes
// use it: warnings kept quiet (a damaged source is read as well as qpdf can), objects written out plainly
// with classic cross-reference tables, so that PDFium and the button pass read the result as they read
// PDFium's own output; encoded streams are copied as they are, new ones compressed. qpdf reports failures by
// exceptions; callers catch them.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <optional>
#include <string>
#include <string_view>

#include <qpdf/QPDF.hh>

namespace quorvan::core {

// Reads `bytes` into `pdf`; `bytes` must outlive it.
void read_qpdf(QPDF& pdf, std::string_view bytes, const std::optional<std::string>& password = std::nullopt);
// The text string under `key` of `dict` as UTF-8; none when it is missing or not a string.
std::optional<std::string> string_value_of(QPDFObjectHandle dict, const char* key);
// The whole document, at least PDF version `min_version` when one is given ("1.7", "2.0").
std::string write_qpdf(QPDF& pdf, const std::string& min_version = {});

}  // namespace quorvan::core
