#!/bin/sh
# The Debian package that cpack builds: its files, stripped programs,
# compressed pages, its dependencies, and lintian's verdict.
#   package_test.sh BUILD_DIR [LINTIAN]
set -u
build=$1
lintian=${2:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$out" && cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null) ||
  { echo "FAIL: cpack -G DEB" >&2; exit 1; }
deb=
for f in "$out"/*.deb; do [ -e "$f" ] && deb=$f; done
[ -n "$deb" ] || { echo "FAIL: no .deb" >&2; exit 1; }

files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tarvolen ./usr/bin/sym2asc ./usr/share/man/man1/sym2asc.1.gz ./usr/share/man/man1/tarvolen.1.gz \
         ./usr/share/bash-completion/completions/sym2asc ./usr/share/zsh/vendor-completions/_sym2asc \
         ./usr/share/doc/tarvolen/README.md ./usr/share/doc/tarvolen/copyright \
         ./usr/share/doc/tarvolen/changelog.gz ./usr/share/doc/tarvolen/examples/box.sym; do
  echo "$files" | grep -q " $f\$" || fail "not in the package: $f"
done
echo "$files" | grep -q "_test\|gen_sym" && fail "test programs in the package"
echo "$files" | grep -q "man1/.*\.1\$" && fail "manual pages not compressed"

# The programs carry no symbols and no debug information.
dpkg-deb -x "$deb" "$out/root"
for p in tarvolen sym2asc; do
  sections=$(readelf -S -W "$out/root/usr/bin/$p")
  echo "$sections" | grep -q -e '\.symtab' -e '\.debug_' && fail "$p is not stripped"
done
gzip -t "$out/root/usr/share/doc/tarvolen/changelog.gz" || fail "changelog.gz"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$out/root/usr/share/doc/tarvolen/copyright" || fail "copyright is not machine-readable"

info=$(dpkg-deb -I "$deb")
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
for lib in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "dependency missing: $lib (Depends: $depends)"
done
echo "$info" | grep -q "^ Package: tarvolen$" || fail "package name"
echo "$info" | grep -q "^ Section: " || fail "no Section"
echo "$info" | grep -q "^ Priority: " || fail "no Priority"

if [ -n "$lintian" ]; then
  # Errors and warnings fail; the info-level tags are printed.
  report=$("$lintian" --no-cfg --fail-on error,warning --display-info "$deb" 2>&1) ||
    fail "lintian: $report"
  echo "$report" | grep '^[EWI]:' || true
fi

[ "$failures" = 0 ] || exit 1
size=$(echo "$info" | sed -n 's/^ Installed-Size: //p')
echo "package complete: $(basename "$deb"), $(wc -c < "$deb") bytes, installed $size KiB"
if [ -z "$lintian" ]; then
  echo "lintian not found: the package was not linted (skipped)" >&2
  exit 77
fi
