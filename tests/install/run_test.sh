#!/bin/sh
# scripts/run starts tarvolen where the command was typed: with a stand-in
# for the build, the directory the program sees is the caller's.
#   run_test.sh SOURCE_DIR
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A copy of the script in a tree whose setup and build do nothing and whose
# "tarvolen" prints its working directory.
mkdir -p "$tmp/repo/scripts" "$tmp/repo/build-run" "$tmp/caller"
cp "$src/scripts/run" "$tmp/repo/scripts/run"
printf '#!/bin/sh\n' > "$tmp/repo/scripts/setup"
: > "$tmp/repo/build-run/CMakeCache.txt"
printf '#!/bin/sh\npwd\n' > "$tmp/repo/build-run/tarvolen"
chmod +x "$tmp/repo/scripts/run" "$tmp/repo/scripts/setup" "$tmp/repo/build-run/tarvolen"
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexit 0\n' > "$tmp/bin/cmake"
chmod +x "$tmp/bin/cmake"
where=$(cd "$tmp/caller" && PATH="$tmp/bin:$PATH" ../repo/scripts/run | tail -n 1)
[ "$where" = "$(cd "$tmp/caller" && pwd)" ] || { echo "FAIL: tarvolen started in $where" >&2; exit 1; }
echo "scripts/run keeps the caller's directory"
