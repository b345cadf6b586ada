#!/bin/sh
# Real readers over every format and mode: assimp (and meshio, where it
# reads the format) must see the meshes, vertices, faces and bounding box
# that the .asc output of the same input holds, as readers.txt says each
# reader gives them; the Khronos glTF Validator must find nothing wrong
# with the glTF and GLB files.
#   readers_test.sh SYM2ASC GEN_SYM EXAMPLES_DIR VALIDATOR_TGZ VALIDATE_JS
set -u
sym2asc=$1 gen=$2 examples=$3 validator_tgz=$4 validate_js=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cp "$examples/scene.sym" "$examples/box.sym" "$dir/"
"$gen" 1 "$dir/multi.sym" >/dev/null || exit 1
tar xzf "$validator_tgz" -C "$dir" || exit 1

# "meshes vertices faces minx miny minz maxx maxy maxz" of .asc files, as
# sym2asc writes them (the oracle): one mesh per file.
asc_stats() {
  awk '
    /^Vertex [0-9-]/ { v++; for (i = 1; i <= NF; i++) {
        if ($i == "X:") { x = $(i + 1) + 0 } if ($i == "Y:") { y = $(i + 1) + 0 } if ($i == "Z:") { z = $(i + 1) + 0 } }
      if (!seen || x < a) a = x; if (!seen || y < b) b = y; if (!seen || z < c) c = z
      if (!seen || x > d) d = x; if (!seen || y > e) e = y; if (!seen || z > f) f = z; seen = 1 }
    /^Face [0-9-]/ { n++ }
    /^Named object/ { m++ }
    END { printf "%d %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n", m, v, n, a, b, c, d, e, f }' "$@"
}

# The same as assimp sees FILE, imported raw (no post-processing): the
# vertices as the format stores them, except that assimp's OBJ importer, like
# STL, gives every face its own three.
assimp_stats() {
  info=$(assimp info "$1" --raw 2>&1)
  box=$(echo "$info" | sed -n 's/^Minimum point *(\(.*\))/\1/p; s/^Maximum point *(\(.*\))/\1/p' | tr '\n' ' ')
  echo "$info" | awk -v box="$box" '
    /^Meshes:/ && NF == 2 { m = $2 } /^Vertices:/ { v = $2 } /^Faces:/ { f = $2 }
    END { printf "%d %d %d %s\n", m, v, f, box }'
}

# The same as meshio sees FILE (PLY, OBJ, STL: meshio has no glTF), with
# Debian's Python and its NumPy: one mesh, its points (STL's merged where
# they coincide) and triangles, the points' bounding box.
meshio_stats() {
  env -i PATH=/usr/bin:/bin /usr/bin/python3 -c '
import sys, meshio
m = meshio.read(sys.argv[1])
p = m.points
faces = sum(len(c.data) for c in m.cells)
print(1, len(p), faces, *["%.6f" % v for v in (*p.min(axis=0), *p.max(axis=0))])' "$1" 2>&1
}
env -i PATH=/usr/bin:/bin /usr/bin/python3 -c 'import meshio' 2>/dev/null || {
  echo "readers_test: meshio is missing (scripts/setup installs python3-meshio)" >&2
  exit 1
}

# same WANT GOT: the counts equal, the bounds within float precision.
same() {
  echo "$1 $2" | awk '{ n = NF / 2; ok = 1
    for (i = 1; i <= 3; i++) if ($i != $(i + n)) ok = 0
    for (i = 4; i <= n; i++) { d = $i - $(i + n); if (d < 0) d = -d; t = ($i < 0 ? -$i : $i); if (d > 1e-4 * (t > 1 ? t : 1)) ok = 0 }
    exit !ok }'
}

# as_read STATS MESHES VERTICES [GOT]: the .asc's STATS as a reader gives
# them (readers.txt): one mesh when MESHES is "file"; VERTICES "corners"
# three a face, "merged" as many as the reader found (GOT's: merging
# coincident corners is the reader's own).
as_read() {
  echo "$1" | awk -v meshes="$2" -v vertices="$3" -v got="${4:-}" '{
    if (meshes == "file") $1 = 1
    if (vertices == "corners") $2 = 3 * $3
    if (vertices == "merged") { split(got, g); $2 = g[2] }
    print }'
}

readers=$(dirname "$0")/readers.txt
[ -r "$readers" ] || { echo "readers_test: no $readers" >&2; exit 1; }

for input in scene box multi; do
  if ! { mkdir -p "$dir/$input.asc.d" && (cd "$dir/$input.asc.d" && "$sym2asc" -q "../$input.sym"); }; then
    fail "$input: asc"
  fi
  objects=$(find "$dir/$input.asc.d" -mindepth 1 -maxdepth 1 | wc -l)
  all=$(asc_stats "$dir/$input.asc.d"/*.asc)
  # Every mesh format sym2asc lists (asc is the oracle; png is no mesh).
  for format in $("$sym2asc" --list-formats | grep -vx -e asc -e png); do
    # shellcheck disable=SC2034 # the row's up axis and importer are Blender's
    read -r ext meshes up assimp meshio blender <<EOF2
$(awk -v f="$format" '$1 == f { $1 = ""; print }' "$readers")
EOF2
    [ -n "$ext" ] || { fail "$format: no line in readers.txt"; continue; }
    out="$dir/$input.$format.d"
    mkdir -p "$out/separate" "$out/single"
    (cd "$out/separate" && "$sym2asc" -q -t "$format" "../../$input.sym") || fail "$input $format: sym2asc"
    (cd "$out/single" && "$sym2asc" -q -t "$format" -s "all.$ext" "../../$input.sym") || fail "$input $format -s: sym2asc"
    for asc in "$dir/$input.asc.d"/*.asc; do
      name=$(basename "$asc" .asc)
      want=$(as_read "$(asc_stats "$asc")" object "$assimp")
      got=$(assimp_stats "$out/separate/$name.$ext")
      same "$want" "$got" || fail "$input $format $name: assimp sees '$got', the .asc holds '$want'"
      if [ "$meshio" != - ]; then
        got=$(meshio_stats "$out/separate/$name.$ext")
        want=$(as_read "$(asc_stats "$asc")" file "$meshio" "$got")
        same "$want" "$got" || fail "$input $format $name: meshio sees '$got', the .asc holds '$want'"
      fi
    done
    got=$(assimp_stats "$out/single/all.$ext")
    want=$(as_read "$all" "$meshes" "$assimp")
    same "$want" "$got" || fail "$input $format single file: assimp sees '$got', the .asc files hold '$want' ($objects objects)"
    if [ "$meshio" != - ] && [ "$meshes" = file ]; then  # one mesh of every object's vertices and faces
      got=$(meshio_stats "$out/single/all.$ext")
      want=$(as_read "$all" file "$meshio" "$got")
      same "$want" "$got" || fail "$input $format single file: meshio sees '$got', the .asc files hold '$want'"
    fi
  done
done

# A binary PLY whose data begin with the byte 0x0A (its first x is the float
# 0x3F80000A): meshio reads it as written. (assimp misreads such a file,
# from any writer: the README says so.)
printf ':name "NL" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 1.0000011920928955 0 0) (2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n' > "$dir/nl.sym"
(cd "$dir" && "$sym2asc" -q -t ply nl.sym) || fail "nl: sym2asc"
got=$(meshio_stats "$dir/NL.ply")
same "1 3 1 0 0 0 1.0000012 1 0" "$got" || fail "a PLY whose data begin with 0x0A: meshio sees '$got'"

gltfs=$(find "$dir" -name '*.gltf' -o -name '*.glb' | sort)
# shellcheck disable=SC2086 # one argument per file (no blanks in these names)
node "$validate_js" "$dir/package" $gltfs > "$dir/validator.log" 2>&1 || fail "glTF Validator: $(grep -v ': 0 errors, 0 warnings' "$dir/validator.log" | head -20)"

[ "$failures" = 0 ] || exit 1
echo "assimp, meshio and the glTF Validator read every output: $(printf '%s\n' "$gltfs" | wc -l) glTF/GLB files valid"
