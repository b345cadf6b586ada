#!/bin/sh
# The programs run on every x86-64 CPU: under qemu's emulation of the
# architecture's baseline (no SSE4, no POPCNT) sym2asc writes every format
# byte for byte as it does natively, and tarvolen starts.
#   baseline_cpu_test.sh QEMU SYM2ASC TARVOLEN GEN_SYM EXAMPLES
set -u
qemu=$1 sym2asc=$2 tarvolen=$3 gen=$4 examples=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
emulated() { "$qemu" -cpu qemu64 "$@"; }

cd "$work" || exit 1
"$gen" 2 gen.sym >/dev/null || { echo "FAIL: gen_sym" >&2; exit 1; }
for format in $("$sym2asc" --list-formats); do
  mkdir "native-$format" "baseline-$format"
  (cd "native-$format" && "$sym2asc" -q -t "$format" "$examples/scene.sym" "$examples/box.sym" ../gen.sym) ||
    fail "native -t $format"
  (cd "baseline-$format" && emulated "$sym2asc" -q -t "$format" "$examples/scene.sym" "$examples/box.sym" ../gen.sym) ||
    fail "baseline CPU -t $format: exit $?"
  diff -r "native-$format" "baseline-$format" >/dev/null || fail "baseline CPU -t $format: other bytes"
done
emulated "$tarvolen" --version >/dev/null || fail "baseline CPU: tarvolen --version"
emulated "$sym2asc" --help >/dev/null || fail "baseline CPU: sym2asc --help"

[ "$failures" -eq 0 ] || exit 1
echo "baseline CPU: every format byte for byte"
