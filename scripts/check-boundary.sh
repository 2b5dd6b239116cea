#!/usr/bin/env bash
# Only pdf-core/ touches PDFium: no C or C++ file outside it may include the PDF layer (pdf-core/pdf/),
# name a PDFium function or type (FPDF..., FORM_...) or name anything of the PDF layer's namespace but the
# lock (`pdf::PdfiumLock`), which callers of the engine hold. Inside it too, the function table is reached only
# through a held lock (`pdf::api(lock)`): `api()` with nothing between the parentheses fails anywhere.
# Usage: check-boundary.sh [ROOT] (the project by default); lists each offending line and fails when there
# is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
status=0
while IFS= read -r -d '' file; do
  hits=$(sed 's/pdf::PdfiumLock\b//g' "$file" |
    grep -nE '#[[:space:]]*include[[:space:]]*[<"]pdf-core/pdf/|\b(FPDF|FORM_)[A-Za-z0-9_]*|\bpdf::[A-Za-z_]' || true)
  if [ -n "$hits" ]; then
    while IFS= read -r line; do echo "outside the engine: $file:$line" >&2; done <<<"$hits"
    status=1
  fi
done < <(find . \( -path ./pdf-core -o -path ./vendor -o -path './build*' -o -name node_modules -o -name .git \) \
  -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print0)
while IFS= read -r -d '' file; do
  hits=$(grep -nE '(^|[^A-Za-z0-9_.>])((core::)?pdf::)?(mutable_)?api[[:space:]]*\([[:space:]]*\)' "$file" || true)
  if [ -n "$hits" ]; then
    while IFS= read -r line; do echo "the PDFium table without the lock: $file:$line" >&2; done <<<"$hits"
    status=1
  fi
done < <(find . \( -path ./vendor -o -path './build*' -o -name node_modules -o -name .git \) \
  -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \
  -o -name '*.inc' \) -print0)
exit $status
