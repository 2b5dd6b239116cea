#!/usr/bin/env bash
# The boundary check over small made-up trees: each wrong file must fail it, each clean one pass.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-boundary.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# name | file | text | expected status (0 passes, 1 fails)
cases=(
  "layer include in the shell|apps/desktop/platform/shell.cpp|#include \"pdf-core/pdf/pdfium_api.h\"|1"
  "layer include in angle brackets|apps/desktop/host/x.h|#  include <pdf-core/pdf/handles.h>|1"
  "PDFium call in a command|apps/desktop/host/x.cpp|int n = api.FPDF_GetPageCount(doc);|1"
  "PDFium type in base|base/io/x.h|using Doc = FPDF_DOCUMENT;|1"
  "form constant in a bench|bench/x_bench.cpp|int k = FORM_ANNOT_WIDGET;|1"
  "engine feature header in a command|apps/desktop/host/x.cpp|#include \"pdf-core/document/open.h\"|0"
  "a name that only ends like one|apps/desktop/host/x.cpp|int MY_FPDF_thing = 0;|0"
  "the layer's page loader in a host test|apps/desktop/host/tests/x.cpp|auto p = core::pdf::load_page(d, 0, lock);|1"
  "the lock and a layer type on one line|apps/desktop/host/x.h|void f(core::pdf::PdfiumLock& l, pdf::Page p);|1"
  "the engine's lock held by a command|apps/desktop/host/x.cpp|core::pdf::PdfiumLock lock;|0"
  "a namespace that only ends like it|apps/desktop/host/x.cpp|auto v = mypdf::load(x);|0"
  "the layer inside the engine|pdf-core/reading/x.cpp|#include \"pdf-core/pdf/pdfium_api.h\"|0"
  "vendored code is not read|vendor/pdfium/include/fpdfview.h|void FPDF_InitLibrary();|0"
  "the table without the lock in the engine|pdf-core/reading/x.cpp|int n = pdf::api().FPDF_GetPageCount(doc);|1"
  "the table without the lock in the layer|pdf-core/pdf/x.h|inline void f(FPDF_PAGE p) { api().FPDF_ClosePage(p); }|1"
  "the table fully named, spaced|pdf-core/plan/x.cpp|auto& t = core::pdf::api( );|1"
  "the binding table without the lock|pdf-core/tests/x.h|auto& t = pdf::mutable_api();|1"
  "the table through the held lock|pdf-core/reading/x.cpp|int n = pdf::api(lock).FPDF_GetPageCount(doc);|0"
  "another object's api member|pdf-core/reading/x.cpp|auto v = view.api();|0"
  "a name that only ends like it|pdf-core/reading/x.cpp|auto t = my_api();|0"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name file text want <<<"$row"
  tree="$work/tree"
  rm -rf "$tree" && mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  got=0
  bash "$check" "$tree" 2>/dev/null || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: status $got, expected $want" >&2
    failures=$((failures + 1))
  fi
done

# The project itself keeps the rule.
if ! bash "$check"; then
  echo "FAIL: the project's own tree breaks the boundary" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
