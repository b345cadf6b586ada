#!/bin/sh
# The house: dependencies point one way, and README's map names rooms that
# exist. Usage: house_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
failures=0
fail() {
  echo "house_test: $*" >&2
  failures=$((failures + 1))
}

# no_includes DIR PATTERN WHY: no file under DIR includes a header matching PATTERN.
no_includes() {
  found=$(grep -rnE "#include \"($2)" "$1" 2>/dev/null)
  [ -z "$found" ] || fail "$3: $found"
}
no_includes src/convert/base 'convert/(read|pass|formats|files)/|app/|batch/|video/|console/' "base/ is below every room"
no_includes src/convert/read 'convert/(pass|formats|files)/|app/|batch/|video/|console/' "read/ knows no room above it"
no_includes src/convert/files 'convert/(pass|formats|read)/|app/|batch/|video/|console/' "files/ knows no room above it"
no_includes src/convert 'app/|batch/|video/|console/' "the conversion knows no screen and no front end"
no_includes src/video 'convert/|app/|batch/|console/' "video knows only itself"
no_includes src/console 'convert/|app/|batch/' "console knows only video"
no_includes src/batch 'app/|video/|console/' "the batch command knows only the conversion"

# Every room README's map names under a folder is a file of that folder.
awk '
  /^```/ { inblock = !inblock; next }
  !inblock { next }
  /^[a-z]+\/ / && !/^src\// { folder = "" }
  /^src\/[a-z]+\/ / { split($1, p, "/"); folder = "src/" p[2]; sub(/^src\/[a-z]+\/ +/, "") }
  /^  [a-z]+\/ / && folder ~ /^src\/convert/ { folder = "src/convert/" substr($1, 1, length($1) - 1); sub(/^  [a-z]+\/ +/, "") }
  /^  [a-z]+\/ / && folder ~ /^src\/batch/ { folder = "src/batch/" substr($1, 1, length($1) - 1); sub(/^  [a-z]+\/ +/, "") }
  folder != "" {
    print folder " :text " $0 > "/dev/stderr"
    line = $0
    while (match(line, /(^|[ ,:])[a-z][a-z0-9_]+ \(/)) {
      name = substr(line, RSTART, RLENGTH - 2); sub(/^[ ,:]/, "", name)
      print folder " " name
      line = substr(line, RSTART + RLENGTH)
    }
  }
  /^$/ { folder = "" }
' README.md 2>/tmp/house_text.$$ | sort -u > /tmp/house_rooms.$$
# ... and every file of src/ is a room of the map (main.cpp aside).
for f in $(find src -name '*.cpp' -o -name '*.hpp' | sort); do
  stem=$(basename "$f"); stem=${stem%.*}
  [ "$stem" = main ] && continue
  grep "^$(dirname "$f") :text " /tmp/house_text.$$ | grep -qw "$stem" || fail "$f is on no line of README's map"
done
rooms=0
while read -r folder name; do
  rooms=$((rooms + 1))
  ls "$folder/$name".* >/dev/null 2>&1 || fail "README's map names $folder/$name, which is no file"
done < /tmp/house_rooms.$$
rm -f /tmp/house_rooms.$$ /tmp/house_text.$$
[ "$rooms" -ge 40 ] || fail "only $rooms rooms read from README's map"
[ "$failures" = 0 ] || exit 1
echo "house_test: dependencies one way; $rooms rooms of the map found"
