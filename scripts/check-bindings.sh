#!/usr/bin/env bash
# Every bound PDFium function must be called somewhere in pdf-core (outside the binding lists, its tests and
# benchmarks), and none may be bound twice: the table binds exactly what the engine uses.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
names=$(grep -ho 'PDFIUM_FN([^,]*, *[A-Za-z0-9_]*' pdf-core/pdf/functions/*.def | sed 's/.*, *//')
dups=$(echo "$names" | sort | uniq -d)
if [ -n "$dups" ]; then
  echo "bound twice: $dups" >&2
  status=1
fi
for n in $names; do
  if ! grep -rqw --include='*.cpp' --include='*.h' "$n" pdf-core --exclude-dir=functions --exclude-dir=tests --exclude-dir=bench; then
    echo "bound but never called: $n" >&2
    status=1
  fi
done
exit $status
