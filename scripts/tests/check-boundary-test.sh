#!/usr/bin/env bash
# The boundary check over small made-up trees: each wrong file must fail it, each clean one pass. The trees
# of the first table are read by words alone; those of the second are built with CMake and Ninja first, and
# the check reads their dependency lists.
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
  "a relative include of the layer|apps/desktop/host/x.cpp|#include \"../../../pdf-core/pdf/handles.h\"|1"
  "the layer's namespace under another name|apps/desktop/host/x.cpp|namespace layer = quorvan::core::pdf;|1"
  "the layer's namespace taken whole|apps/desktop/host/x.h|using namespace core::pdf;|1"
  "a namespace of the host's own|apps/desktop/host/x.cpp|namespace pdfs = quorvan::host::pdfs;|0"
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

# Built trees: every .cpp of a tree is compiled into one object library, with the tree and its pdf-core/
# as include folders. A tree is written as "== PATH" lines, each followed by that file's text. Each holds
# the same small engine: the layer, an engine header that includes it by a relative path, a clean engine
# header and the plan, with the engine's and the plan's own sources using them as they may.
engine='== pdf-core/pdf/layer.h
#pragma once
namespace quorvan::core::pdf { struct Page { int n = 0; }; }
== pdf-core/document/registry.h
#pragma once
#include "../pdf/layer.h"
namespace quorvan::core { struct Registry { pdf::Page first; }; }
== pdf-core/document/open.h
#pragma once
namespace quorvan::core { int open_count(); }
== pdf-core/document/open.cpp
#include "pdf-core/document/open.h"
#include "pdf-core/pdf/layer.h"
namespace quorvan::core { int open_count() { return pdf::Page{}.n; } }
== pdf-core/plan/plan.h
#pragma once
namespace quorvan::plan { inline int steps() { return 1; } }
== pdf-core/plan/plan.cpp
#include "pdf-core/plan/plan.h"
#include "pdf-core/document/registry.h"
int plan_first() { return quorvan::plan::steps() + quorvan::core::Registry{}.first.n; }'

# name | expected status | a line the check must print | the tree's files beside the engine's
built=(
  "a clean tree|0||== apps/desktop/host/x.cpp
#include \"pdf-core/document/open.h\"
int f() { return quorvan::core::open_count(); }"
  "a relative include of the layer|1|outside the engine: apps/desktop/host/x.cpp depends on pdf-core/pdf/layer.h|== apps/desktop/host/x.cpp
#include \"../../../pdf-core/pdf/layer.h\"
int f() { return quorvan::core::pdf::Page{}.n; }"
  "the layer's namespace under an alias, through an engine header|1|outside the engine: apps/desktop/platform/x.cpp depends on pdf-core/pdf/layer.h|== apps/desktop/platform/x.cpp
#include \"pdf-core/document/registry.h\"
namespace layer = quorvan::core::pdf;
int f() { return layer::Page{}.n + quorvan::core::Registry{}.first.n; }"
  "the layer through a header of the host|1|outside the engine: apps/desktop/platform/main.cpp depends on pdf-core/pdf/layer.h|== apps/desktop/host/state.h
#pragma once
#include \"pdf-core/document/registry.h\"
== apps/desktop/platform/main.cpp
#include \"apps/desktop/host/state.h\"
int main() { return quorvan::core::Registry{}.first.n; }"
  "the layer by another include folder|1|outside the engine: tests/kit/x.cpp depends on pdf-core/pdf/layer.h|== tests/kit/x.cpp
#include \"document/registry.h\"
int f() { return quorvan::core::Registry{}.first.n; }"
  "an engine file that includes the plan|1|the plan in the engine: pdf-core/reading/x.cpp depends on pdf-core/plan/plan.h|== pdf-core/reading/x.cpp
#include \"pdf-core/plan/plan.h\"
int f() { return quorvan::plan::steps(); }"
)
# Writes the tree described on standard input under the folder $1.
write_tree() {
  awk -v dir="$1" '
    /^== / { file = dir "/" substr($0, 4); folder = file; sub(/\/[^\/]*$/, "", folder)
             system("mkdir -p \"" folder "\""); printf "" >file; next }
    { print >>file }'
}
for row in "${built[@]}"; do
  name="${row%%|*}"
  rest="${row#*|}"
  want="${rest%%|*}"
  rest="${rest#*|}"
  line="${rest%%|*}"
  files="${rest#*|}"
  tree="$work/built"
  rm -rf "$tree" && mkdir -p "$tree"
  printf '%s\n%s\n' "$engine" "$files" | write_tree "$tree"
  cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(boundary_case CXX)
file(GLOB_RECURSE sources ${CMAKE_SOURCE_DIR}/apps/*.cpp ${CMAKE_SOURCE_DIR}/pdf-core/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/*.cpp)
add_library(tree OBJECT ${sources})
target_include_directories(tree PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/pdf-core)
CMAKE
  if ! { cmake -S "$tree" -B "$tree/build" -G Ninja && ninja -C "$tree/build"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "FAIL: $name: the tree does not build" >&2
    failures=$((failures + 1))
    continue
  fi
  got=0
  bash "$check" "$tree" "$tree/build" 2>"$work/check.log" || got=$?
  if [ "$got" != "$want" ]; then
    cat "$work/check.log" >&2
    echo "FAIL: $name: status $got, expected $want" >&2
    failures=$((failures + 1))
  elif [ -n "$line" ] && ! grep -qxF "$line" "$work/check.log"; then
    cat "$work/check.log" >&2
    echo "FAIL: $name: the check does not say \"$line\"" >&2
    failures=$((failures + 1))
  fi
done

# A build folder that holds no build fails rather than passing unread.
mkdir -p "$work/empty"
got=0
bash "$check" "$work/empty" "$work/empty" 2>/dev/null || got=$?
if [ "$got" = 0 ]; then
  echo "FAIL: a build folder without a build passes" >&2
  failures=$((failures + 1))
fi

# The project itself keeps the rule, by its build folder when it has one.
if ! bash "$check"; then
  echo "FAIL: the project's own tree breaks the boundary" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
