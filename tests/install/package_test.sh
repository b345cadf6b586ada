#!/bin/sh
# The Debian package that cpack builds: its files and its dependencies.
#   package_test.sh BUILD_DIR
set -u
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$out" && cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null) ||
  { echo "FAIL: cpack -G DEB" >&2; exit 1; }
deb=$(ls "$out"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb" >&2; exit 1; }

files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tarvolen ./usr/bin/sym2asc ./usr/share/man/man1/sym2asc.1 ./usr/share/man/man1/tarvolen.1 \
         ./usr/share/bash-completion/completions/sym2asc ./usr/share/doc/tarvolen/README.md \
         ./usr/share/doc/tarvolen/examples/box.sym; do
  echo "$files" | grep -q " $f\$" || fail "not in the package: $f"
done
echo "$files" | grep -q "_test\|gen_sym" && fail "test programs in the package"

info=$(dpkg-deb -I "$deb")
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
for lib in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "dependency missing: $lib (Depends: $depends)"
done
echo "$info" | grep -q "^ Package: tarvolen$" || fail "package name"

[ "$failures" = 0 ] || exit 1
echo "package complete: $(basename "$deb")"
