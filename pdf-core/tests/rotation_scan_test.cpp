#include "pdf-core/document/rotation_scan.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace quorvan::core {
namespace {

std::string deflate(const std::string& in) {
  uLongf len = compressBound(in.size());
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.data()), in.size());
  out.resize(len);
  return out;
}

std::string objstm(const std::string& filter, const std::string& data) {
  return "5 0 obj\n<< /Type /ObjStm /N 1 /First 4 " + filter + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(RotationScan, RotateKeys) {
  struct Case {
    std::string bytes;
    bool unturned;
  } cases[] = {
      {"<< /Type /Page >>", true},
      {"/Rotate 0 /Rotate 360", true},
      {"/Rotate -360", true},
      {"/Rotate +720", true},
      {"/Rotate 90", false},
      {"/Rotate 5 0 R", false},
      {"/Rotate -", false},
      {"/Rotate", false},
      {"/Rotate /90", false},
      {"/Rotate (0)", false},
      {"/RotateX 90", true},
      {"/Rotate 99999999999999999999", false},
      {"/Rotate 0\n/Rotate 270", false},
      {"/Rot#61te 90", false},  // an escaped name hides from the plain search
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(scan_rotate_keys(c.bytes), c.unturned);
  }
}

TEST(RotationScan, WholeFileRules) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unturned;
  } cases[] = {
      {"plain", "%PDF-1.7 /Rotate 0", true},
      {"encrypt always slow", "%PDF-1.7 /EncryptMetadata false", false},
      {"flate object stream with rotation", objstm("/Filter /FlateDecode", deflate("<< /Rotate 180 >>")), false},
      {"flate object stream unturned", objstm("/Filter /FlateDecode", deflate("<< /Rotate 0 >>")), true},
      {"filter array", objstm("/Filter [/FlateDecode /ASCIIHexDecode]", "00"), false},
      {"single filter in an array", objstm("/Filter [/FlateDecode]", deflate("<< >>")), true},
      {"decode parameters", objstm("/Filter /FlateDecode /DecodeParms << /Predictor 12 >>", deflate("x")), false},
      {"other filter", objstm("/Filter /LZWDecode", "xx"), false},
      {"unfiltered", objstm("", "<< /Rotate 90 >>"), false},
      {"damaged flate", objstm("/Filter /FlateDecode", "not zlib"), false},
      {"object stream without stream", "1 0 obj << /Type /ObjStm >>", false},
      {"escaped object stream name", "1 0 obj << /Type /Obj#53tm >> stream\nx\nendstream", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_for_rotation(c.bytes), c.unturned);
  }
}

TEST(RotationScan, InflationIsCapped) {
  std::string big(1 << 20, 'a');
  auto z = deflate(big);
  auto whole = inflate_zlib_capped(z, 2 << 20);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, big);
  EXPECT_FALSE(inflate_zlib_capped(z, 1000));
  EXPECT_FALSE(inflate_zlib_capped(z.substr(0, z.size() / 2)));
}

}  // namespace
}  // namespace quorvan::core
