#!/bin/sh
# The README's archive recipes, run as written: batches on several
# processes (xargs -P, GNU parallel) with --by-file leave the tree of one
# run, and the -n follow-up after files went missing restores it exactly.
# Usage: archive_recipes_test.sh SYM2ASC EXAMPLES WORKDIR
set -u
sym2asc=$1 examples=$2 work=$3

fail() {
  echo "archive_recipes_test: $*" >&2
  exit 1
}

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
PATH=$(dirname "$sym2asc"):$PATH
export PATH

# Ten FILEs in five folders; every FILE repeats the others' object names.
for d in 0 1 2 3 4; do
  mkdir -p "archive/disk0$d"
  cp "$examples/scene.sym" "archive/disk0$d/scene.sym"
  cp "$examples/box.sym" "archive/disk0$d/box$d.sym"
done

mkdir one  # (the recipes' -o folders are made by sym2asc, as on the README)
# shellcheck disable=SC2046  # the FILEs split into words, as a user types them
sym2asc -q --by-file -o one/ $(find archive -name '*.sym' | sort) || fail "one run failed"
[ "$(find one -type f | wc -l)" -eq 20 ] || fail "one run: $(find one -type f | wc -l) files, not 20"

find archive -name '*.sym' -print0 | xargs -0 -P2 -n 3 sym2asc -q --by-file -o out-xargs/ ||
  fail "xargs -P2: a batch failed"
diff -r one out-xargs >diff.txt || fail "xargs -P2 differs from one run: $(head -5 diff.txt)"

find archive -name '*.sym' | parallel --joblog convert.log -X -j2 sym2asc -q --by-file -o out-parallel/ {} ||
  fail "parallel: a batch failed: $(cat convert.log)"
diff -r one out-parallel >diff.txt || fail "parallel differs from one run: $(head -5 diff.txt)"

# An interruption's work lost: the -n follow-up brings back exactly that.
rm out-parallel/archive/disk02/scene/LEG.asc out-parallel/archive/disk04/box4/BOX.asc
find archive -name '*.sym' | parallel -X -j2 sym2asc -qn --by-file -o out-parallel/ {} ||
  fail "parallel -n: a batch failed"
diff -r one out-parallel >diff.txt || fail "the -n follow-up differs from one run: $(head -5 diff.txt)"

cd .. && rm -rf "$work"
echo "archive recipes: one run, xargs -P2, parallel -j2 and its -n resume give one tree"
