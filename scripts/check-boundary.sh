#!/usr/bin/env bash
# Only pdf-core/ touches PDFium, and the engine stands below the plan.
#
# By the build's own dependency lists (`ninja -t deps`, so whatever road an include takes: relative paths,
# engine headers in between): no object compiled from a file outside pdf-core/ depends on a header of the
# PDF layer (pdf-core/pdf/), and no object of the engine (pdf-core/ outside plan/; its benchmarks time the
# plan too) depends on a header of the plan (pdf-core/plan/).
#
# By words, over the sources: no C or C++ file outside pdf-core/ includes the PDF layer, names a PDFium
# function or type (FPDF..., FORM_...), names anything of the PDF layer's namespace but the lock
# (`pdf::PdfiumLock`), which callers of the engine hold, or gives that namespace another name. Inside it
# too, the function table is reached only through a held lock (`pdf::api(lock)`): `api()` with nothing
# between the parentheses fails anywhere.
#
# Usage: check-boundary.sh [ROOT [BUILD]]: ROOT is the project by default; BUILD, a Ninja build folder of
# ROOT after a build, is ROOT/build by default where that holds one (the words alone are read without
# one). Lists each offending object or line and fails when there is one.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
build="${2:-}"
if [ -z "$build" ] && [ -f "$root/build/build.ninja" ]; then build="$root/build"; fi
cd "$root"
status=0

if [ -n "$build" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    echo "no Ninja build in $build" >&2
    exit 2
  fi
  build="$(cd "$build" && pwd)"
  mapfile -t objects < <(cd "$build" && ninja -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p')
  if [ "${#objects[@]}" -gt 0 ]; then
    deps="$(cd "$build" && ninja -t deps "${objects[@]}")"
    # A record is "OBJECT: #deps N, ..." and its dependencies indented under it, the compiled source first.
    # Paths are made absolute against the build folder, cut of "." and "..", and read relative to ROOT (as
    # given or with its links resolved).
    hits=$(awk -v build="$build" -v root="$root" -v real="$(realpath "$root")" '
      function clean(p,   n, parts, out, i, k) {
        if (substr(p, 1, 1) != "/") p = build "/" p
        n = split(p, parts, "/"); k = 0
        for (i = 1; i <= n; i++) {
          if (parts[i] == "" || parts[i] == ".") continue
          if (parts[i] == "..") { if (k > 0) k--; continue }
          out[++k] = parts[i]
        }
        p = ""
        for (i = 1; i <= k; i++) p = p "/" out[i]
        return p
      }
      function inside(p) {
        if (index(p, root "/") == 1) return substr(p, length(root) + 2)
        if (index(p, real "/") == 1) return substr(p, length(real) + 2)
        return ""
      }
      /deps not found/ { sub(/: deps not found.*/, ""); print "not built yet: " $0; next }
      /^[^ ]/ { object = $0; sub(/: #deps .*/, "", object); source = ""; first = 1; next }
      /^ +[^ ]/ {
        p = $0; sub(/^ +/, "", p); p = inside(clean(p))
        if (first) { source = p; first = 0; if (source == "") source = "(" object ")"; next }
        if (p == "") next
        outside = source !~ /^pdf-core\//
        engine = !outside && source !~ /^pdf-core\/(plan|bench)\//
        if (outside && p ~ /^pdf-core\/pdf\//) print "outside the engine: " source " depends on " p
        if (engine && p ~ /^pdf-core\/plan\//) print "the plan in the engine: " source " depends on " p
      }' <<<"$deps" | sort -u)
    if [ -n "$hits" ]; then
      echo "$hits" >&2
      status=1
    fi
  fi
fi

while IFS= read -r -d '' file; do
  hits=$(sed 's/pdf::PdfiumLock\b//g' "$file" |
    grep -nE '#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?pdf-core/pdf/|\b(FPDF|FORM_)[A-Za-z0-9_]*|\bpdf::[A-Za-z_]|\bnamespace[[:space:]]+([A-Za-z_][A-Za-z0-9_]*[[:space:]]*=[[:space:]]*)?(::)?(quorvan::)?(core::)?pdf\b[[:space:]]*;' ||
    true)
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
