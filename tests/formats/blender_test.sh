#!/bin/sh
# Blender (headless) imports every mesh format sym2asc writes, a file per
# object and a single file, PLY binary and text, with and without --up:
# each object's name, counts and bounding box are what --info --json says,
# as Blender places them, and with --up naming the data's up axis that axis
# stands along Blender's Z. The inputs: the examples (Y up), a post
# standing along Z, and a triangle whose binary PLY data begin with 0x0A.
# How Blender takes each format (its importer, its up axis, one mesh per
# object or per file) is readers.txt's.
#   blender_test.sh SYM2ASC EXAMPLES_DIR
set -u
sym2asc=$1 examples=$2
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

cp "$examples/scene.sym" "$examples/box.sym" .
# A post 5 high along Z, 1 by 2 across.
{
  printf ':name "POST" :body POLYHEDRON :description a 8 b 12 :numbered-vertices ('
  printf '(1 0 0 0) (2 1 0 0) (3 1 2 0) (4 0 2 0) (5 0 0 5) (6 1 0 5) (7 1 2 5) (8 0 2 5))'
  printf ' :numbered-faces-by-vertex ((1 1 3 2) (2 1 4 3) (3 5 6 7) (4 5 7 8) (5 1 2 6) (6 1 6 5)'
  printf ' (7 2 3 7) (8 2 7 6) (9 3 4 8) (10 3 8 7) (11 4 1 5) (12 4 5 8)))\n'
} > post.sym
# A PLY of this one begins its data with the byte 0x0A (x = the float 0x3F80000A).
printf ':name "NL" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 1.0000011920928955 0 0) (2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n' > nl.sym

: > manifest.txt
: > files.txt
for input in scene:y box:y post:z nl:y; do
  name=${input%:*} data_up=${input#*:}
  "$sym2asc" --info --json "$name.sym" > "$name.info.json" || { echo "FAIL: --info $name" >&2; exit 1; }
  for format in $("$sym2asc" --list-formats | grep -vx -e asc -e png); do
    # shellcheck disable=SC2034 # what assimp and meshio give is readers_test's
    read -r ext meshes axis assimp meshio importer <<EOF
$(awk -v f="$format" '$1 == f { $1 = ""; print }' "$here/readers.txt")
EOF
    [ -n "$ext" ] || { echo "FAIL: $format: no line in readers.txt" >&2; exit 1; }
    [ "$importer" = - ] && continue  # Blender has no importer of it
    for up in - "$data_up"; do
      upargs=""; [ "$up" = - ] || upargs="--up $up"
      out="$name/$format/$up"
      mkdir -p "$out/each" "$out/single"
      # shellcheck disable=SC2086 # the words of $upargs
      if ! "$sym2asc" -q -t "$format" $upargs -o "$out/each" "$name.sym" ||
        ! "$sym2asc" -q -t "$format" $upargs -s "$out/single/all.$ext" "$name.sym"; then
        echo "FAIL: sym2asc $name $format $upargs" >&2
        exit 1
      fi
      for f in "$out"/each/*."$ext"; do
        echo "$dir/$f $dir/$name.info.json $meshes $axis each $up $data_up" >> manifest.txt
        echo "$dir/$f $importer" >> files.txt
      done
      echo "$dir/$out/single/all.$ext $dir/$name.info.json $meshes $axis single $up $data_up" >> manifest.txt
      echo "$dir/$out/single/all.$ext $importer" >> files.txt
    done
  done
done

# A clean environment: a python3 from elsewhere on PATH would hide Debian's
# NumPy from Blender's Python.
env -i PATH=/usr/bin:/bin HOME="$dir" blender -b --factory-startup --python "$here/blender_import.py" -- \
  files.txt blender.json > blender.log 2>&1 || { echo "FAIL: blender: $(tail -20 blender.log)" >&2; exit 1; }
env -i PATH=/usr/bin:/bin /usr/bin/python3 "$here/blender_check.py" manifest.txt blender.json
