#pragma once
// One file holding every page of several whole documents, in their order, written from their own bytes:
// the objects of the document with the most under their own numbers (its object streams copied unopened
// where nothing in them changes), each other document's numbered after those, their references rewritten
// and their objects packed into new object streams, stream data as it is. A new page tree root holds each
// document's page tree as it is, so that what pages inherit stays; a new catalog joins the documents'
// outlines, named destinations and forms (merged_catalog.h). Only what those reach is copied; the other
// catalog entries and the information dictionaries are left out, as on the PDFium road.
//
// Hand-written because the measurement asks for it: PDFium's import, save and close with the qpdf carry
// behind them cost about 3 times bare PDFium's merge of the 203-page pair; this pass copies bytes and
// costs less than bare PDFium's.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf-core/syntax/raw_objects.h"

namespace quorvan::core {

struct MergedSource {
  std::string_view pdf;    // a whole file
  std::size_t page_count;  // the pages PDFium counts in it
  // A reading of the file made before, whose inflated object streams the merge takes instead of inflating
  // them again (RawObjects::inflate_like); it must outlive the merge and read no more streams meanwhile.
  const raw::RawObjects* reading = nullptr;
};

// None (take the PDFium road) for fewer than two sources, a source that is encrypted, hybrid, damaged or
// of a layout not read here, a page tree that is no clean tree or does not count `page_count` pages, a
// destination name two sources define, or a file past the object numbers a PDF may use.
std::optional<std::string> merge_whole_documents(std::span<const MergedSource> sources);

}  // namespace quorvan::core
