#!/bin/sh
# A tree configured without tests (the way a plain build is) cannot turn
# the test presets into a run of nothing: configuring it again through the
# release preset brings the tests back.
#   presets_test.sh SOURCE_DIR
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake -S "$src" -B "$tmp/b" -G Ninja -DBUILD_TESTING=OFF >/dev/null 2>&1 || { echo "FAIL: plain configure" >&2; exit 1; }
grep -q '^BUILD_TESTING:BOOL=OFF$' "$tmp/b/CMakeCache.txt" || { echo "FAIL: the plain tree has tests" >&2; exit 1; }
(cd "$src" && cmake --preset release -B "$tmp/b" >/dev/null 2>&1) || { echo "FAIL: preset configure" >&2; exit 1; }
grep -q '^BUILD_TESTING:BOOL=ON$' "$tmp/b/CMakeCache.txt" || { echo "FAIL: the preset left the tests off" >&2; exit 1; }
count=$(ctest --test-dir "$tmp/b" -N | sed -n 's/^Total Tests: //p')
[ "${count:-0}" -gt 0 ] || { echo "FAIL: no test after the preset" >&2; exit 1; }
echo "the release preset turns the tests on: $count tests before building"
