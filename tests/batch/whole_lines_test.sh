#!/bin/sh
# Runs that share standard output and error (the README's xargs -P recipe)
# never mix inside a line: every line sym2asc writes goes out whole in one
# write() (strace), and the lines that four runs over 200 FILEs leave in one
# pipe and one file are each one run's.
#   whole_lines_test.sh SYM2ASC EXAMPLES_DIR
set -u
sym2asc=$1 examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # (strace's ptrace)
export ASAN_OPTIONS

# 200 FILEs: most convert, every tenth is cut short (an error line).
mkdir archive
for i in $(seq 1 200); do
  if [ $((i % 10)) = 0 ]; then
    head -c 700 "$examples/scene.sym" > "archive/cut$i.sym"
  else
    cp "$examples/scene.sym" "archive/scene$i.sym"
  fi
done

if ! strace -f -qq -o /dev/null true 2>/dev/null; then
  echo "whole_lines_test: strace cannot trace here: nothing is checked" >&2
  exit 0
fi
find archive -name '*.sym' -print0 |
  strace -ff -qq -s 100000 -e trace=write -o trace \
    xargs -0 -P4 -n 7 "$sym2asc" --by-file -o out/ 2>err.txt | cat > out.txt
# Every write to standard output or error ends a line and is written whole.
cat trace.* | grep -E '^write\([12], ' > writes.txt
[ "$(wc -l < writes.txt)" -ge 50 ] || fail "only $(wc -l < writes.txt) writes to the standard streams traced"
if grep -vE '\\n", ([0-9]+)\) += \1$' writes.txt > split.txt; then
  fail "writes that end inside a line or were cut short: $(head -3 split.txt)"
fi
# Every line is one run's: a result, or a message that begins once.
lines=$(wc -l < out.txt)
[ "$lines" -eq $((180 * 3)) ] || fail "$lines result lines, not 540"
if grep -vE '^archive/scene[0-9]+\.sym: "(TOP|LEG|LAMP-SHADE)" -> out/archive/scene[0-9]+/(TOP|LEG|LAMP-SHADE)\.asc$' out.txt > bad.txt; then
  fail "result lines mixed: $(head -3 bad.txt)"
fi
if grep -vE '^sym2asc: ' err.txt > bad.txt; then fail "message lines mixed: $(head -3 bad.txt)"; fi
if grep -E '.sym2asc: ' err.txt > bad.txt; then fail "message lines mixed: $(head -3 bad.txt)"; fi
[ "$(grep -c 'unexpected end of file' err.txt)" -eq 20 ] || fail "not every cut FILE told: $(head -5 err.txt)"

[ "$failures" = 0 ] || exit 1
echo "4 runs over 200 FILEs: every line written whole, none mixed"
