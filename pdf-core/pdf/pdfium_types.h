#pragma once
// PDFium's C types as the bound functions use them. No PDFium header ships with the library we load,
// so the handle types and records are declared here from its public API documentation.

#include <cstddef>
#include <cstdint>

namespace quorvan::core::pdf {

#define QUORVAN_PDFIUM_HANDLE(name) \
  struct name##_rec;                \
  using name = name##_rec*;

QUORVAN_PDFIUM_HANDLE(FPDF_ACTION)
QUORVAN_PDFIUM_HANDLE(FPDF_ANNOTATION)
QUORVAN_PDFIUM_HANDLE(FPDF_ATTACHMENT)
QUORVAN_PDFIUM_HANDLE(FPDF_BITMAP)
QUORVAN_PDFIUM_HANDLE(FPDF_BOOKMARK)
QUORVAN_PDFIUM_HANDLE(FPDF_CLIPPATH)
QUORVAN_PDFIUM_HANDLE(FPDF_DEST)
QUORVAN_PDFIUM_HANDLE(FPDF_DOCUMENT)
QUORVAN_PDFIUM_HANDLE(FPDF_FONT)
QUORVAN_PDFIUM_HANDLE(FPDF_FORMHANDLE)
QUORVAN_PDFIUM_HANDLE(FPDF_GLYPHPATH)
QUORVAN_PDFIUM_HANDLE(FPDF_LINK)
QUORVAN_PDFIUM_HANDLE(FPDF_PAGE)
QUORVAN_PDFIUM_HANDLE(FPDF_PAGELINK)
QUORVAN_PDFIUM_HANDLE(FPDF_PAGEOBJECT)
QUORVAN_PDFIUM_HANDLE(FPDF_PAGEOBJECTMARK)
QUORVAN_PDFIUM_HANDLE(FPDF_PATHSEGMENT)
QUORVAN_PDFIUM_HANDLE(FPDF_SCHHANDLE)
QUORVAN_PDFIUM_HANDLE(FPDF_SIGNATURE)
QUORVAN_PDFIUM_HANDLE(FPDF_TEXTPAGE)
QUORVAN_PDFIUM_HANDLE(FPDF_XOBJECT)

#undef QUORVAN_PDFIUM_HANDLE

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_WCHAR = unsigned short;
using FPDF_WIDESTRING = const unsigned short*;
using FPDF_BYTESTRING = const char*;
using FPDF_STRING = const char*;
using FPDF_ANNOTATION_SUBTYPE = int;
using FPDF_ANNOT_APPEARANCEMODE = int;
using FPDF_OBJECT_TYPE = int;

struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_RECTF {
  float left, top, right, bottom;
};
struct FS_SIZEF {
  float width, height;
};
struct FS_POINTF {
  float x, y;
};
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

// Custom file access. `unsigned long` is 64 bits here, so files past 4 GiB keep their length.
struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buf, unsigned long size);
  void* m_Param;
};

// Save sink. PDFium calls WriteBlock with the record itself as `self`.
struct FPDF_FILEWRITE {
  int version;
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// Error codes of FPDF_GetLastError.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// Render flags.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_LCD_TEXT = 0x02;
inline constexpr int FPDF_NO_NATIVETEXT = 0x04;
inline constexpr int FPDF_GRAYSCALE = 0x08;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;
inline constexpr int FPDF_PRINTING = 0x800;

// Bitmap formats.
inline constexpr int FPDFBitmap_Gray = 1;
inline constexpr int FPDFBitmap_BGR = 2;
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr int FPDFBitmap_BGRA = 4;

// Page object types.
inline constexpr int FPDF_PAGEOBJ_UNKNOWN = 0;
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_SHADING = 4;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;

// Save flags.
inline constexpr unsigned long FPDF_INCREMENTAL = 1;
inline constexpr unsigned long FPDF_NO_INCREMENTAL = 2;
inline constexpr unsigned long FPDF_REMOVE_SECURITY = 3;

// The form-fill information record is only read through its leading `version` field and the callbacks
// PDFium checks for null before use; a zeroed block larger than any version of the record stands in
// for it, so its layout need not be declared here.
struct FormFillInfo {
  alignas(8) unsigned char bytes[2048] = {};
};

}  // namespace quorvan::core::pdf
