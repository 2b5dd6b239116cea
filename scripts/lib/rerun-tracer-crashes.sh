#!/usr/bin/env bash
# After a failed sanitizer ctest run: runs again the tests whose only fault was LeakSanitizer's tracer
# crashing at exit ("LeakSanitizer has encountered a fatal error" after the test itself passed).
# Fails, without rerunning anything, when any failure is of another kind.
#   bash scripts/lib/rerun-tracer-crashes.sh BUILD
set -euo pipefail
build="$1"
tmp="$build/Testing/Temporary"
failed="$tmp/LastTestsFailed.log"
log="$tmp/LastTest.log"
[ -s "$failed" ] && [ -f "$log" ] || { echo "no list of failed tests to judge"; exit 1; }

names=()
while IFS= read -r line; do
  name="${line#*:}"
  # The test's own section of the log: from its "Test: NAME" line to its end-time line.
  section="$(awk -v n="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == n { on = 1 }
    on { print } on && index($0, "\"" n "\" end time:") == 1 { exit }' "$log")"
  if ! grep -q "LeakSanitizer has encountered a fatal error" <<<"$section" ||
     ! grep -q "^\[  PASSED  \]" <<<"$section"; then
    echo "failed for a reason of its own: $name"
    exit 1
  fi
  names+=("$name")
done <"$failed"

echo "LeakSanitizer's tracer crashed after these passed; running them once more: ${names[*]}"
regex="^($(printf '%s\n' "${names[@]}" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd'|'))\$"
ctest --test-dir "$build" --output-on-failure -R "$regex"
