#!/bin/sh
# Outputs go where they are meant to and nowhere else: never over an input
# through a stream, appended where the shell opened a stream to append,
# inside -o DIR whatever a FILE is named, one folder per FILE however the
# archive is split, no catalogue over the converted files or over a file
# put into its folder, and names from the disk shown as text. Under strace:
# every log line one write, and every folder made flushed in its parent.
#   outputs_in_place_test.sh SYM2ASC EXAMPLES_DIR
set -u
sym2asc=$1 examples=$2
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # (strace's ptrace)
export ASAN_OPTIONS

# A stream that is one of the inputs is refused, however it is named.
for target in "-s -" "-s /dev/stdout"; do
  for redirect in ">>" "1<>"; do
    cp "$examples/box.sym" in.sym
    # shellcheck disable=SC2086 # the words of $target
    sh -c "'$sym2asc' $target -t ply in.sym $redirect in.sym" 2>err
    status=$?
    [ "$status" = 1 ] || fail "$target $redirect in.sym: exit status $status, not 1"
    cmp -s in.sym "$examples/box.sym" || fail "$target $redirect in.sym: the input was written over"
    grep -q 'is an input of this run' err || fail "$target $redirect in.sym: told as: $(cat err)"
  done
done

# /dev/fd/N is the descriptor the shell opened: appended to, not reopened.
echo "first line" > appended.asc
"$sym2asc" -q -s /dev/fd/3 "$examples/box.sym" 3>>appended.asc >/dev/null || fail "-s /dev/fd/3 failed"
[ "$(head -n 1 appended.asc)" = "first line" ] || fail "-s /dev/fd/3 3>>FILE wrote over the file's start"
grep -q 'Named object: "BOX"' appended.asc || fail "-s /dev/fd/3 3>>FILE: the object is missing"

# A FILE named "...sym" keeps its folder inside -o DIR.
mkdir -p archive out
cp "$examples/box.sym" archive/...sym
(cd archive && "$sym2asc" -q --by-file -o ../out ./...sym) || fail "--by-file ./...sym failed"
[ -f out/...sym/BOX.asc ] || fail "--by-file ./...sym: not in out/...sym: $(find . -name BOX.asc)"
[ ! -e BOX.asc ] || fail "--by-file ./...sym wrote outside -o DIR"

# FILEs that differ only in their extension: one folder each, the same
# tree from one run as from a run per FILE in either order.
mkdir -p same one split1 split2
cp "$examples/box.sym" same/chair.sym
cp "$examples/scene.sym" same/chair.SYM
"$sym2asc" -q --by-file -o one same/chair.sym same/chair.SYM || fail "one run over chair.sym and chair.SYM failed"
for f in chair.sym chair.SYM; do "$sym2asc" -q --by-file -o split1 "same/$f" || fail "split run: $f"; done
for f in chair.SYM chair.sym; do "$sym2asc" -q --by-file -o split2 "same/$f" || fail "split run: $f"; done
if ! diff -r one split1 >/dev/null || ! diff -r one split2 >/dev/null; then
  fail "split runs give other trees: $(find one split1 split2 -type f)"
fi
if [ ! -f one/same/chair_sym/BOX.asc ] || [ ! -f one/same/chair_SYM/TOP.asc ]; then
  fail "the folders are: $(find one -type f)"
fi

# -o DIR inside --catalog DIR: refused before anything is written.
rm -rf out && mkdir out
"$sym2asc" -o out --catalog out "$examples/scene.sym" >/dev/null 2>err && fail "-o out --catalog out was taken"
[ -z "$(ls out)" ] || fail "-o out --catalog out wrote: $(ls out)"
grep -q 'a catalogue replaces its whole folder' err || fail "-o out --catalog out told as: $(cat err)"

# A catalogue's folder holding a file named with terminal controls: the
# name is shown as text, and the folder is left as it is.
mkdir cat
printf 'x' > "$(printf 'cat/\033[2J\033]0;owned\007')"
"$sym2asc" --catalog cat "$examples/box.sym" 2>err && fail "a catalogue over a foreign file was made"
if LC_ALL=C grep -q "$(printf '\033')" err; then fail "a name from the disk reached the terminal raw"; fi
grep -q 'which no catalogue of sym2asc holds' err || fail "the foreign file is told as: $(cat -v err)"

# A log line is one write; every folder --by-file makes is flushed in the
# folder that holds it (its fsync, or a syncfs of the file system after it).
if strace -f -qq -o /dev/null true 2>/dev/null; then
  rm -rf out && mkdir out
  strace -f -qq -y -e trace=mkdir,fsync,syncfs,write -o trace.txt \
    "$sym2asc" -q --by-file --log run.log -o out "$examples/scene.sym" same/chair.sym || fail "the traced run failed"
  writes=$(grep -c 'write([0-9]*<[^>]*run\.log>' trace.txt)
  lines=$(wc -l < run.log)
  [ "$writes" = "$lines" ] || fail "$lines log lines in $writes writes"
  sed -n 's/.*mkdir("\([^"]*\)".*= 0$/\1/p' trace.txt > made.txt
  while read -r made; do
    parent=$(dirname "$made")
    grep -q "fsync([0-9]*<$(cd "$parent" && pwd)>)" trace.txt ||
      awk -v m="mkdir(\"$made\"" 'index($0, m) { seen = 1 } seen && /syncfs\(.*= 0$/ { ok = 1 } END { exit !ok }' trace.txt ||
      fail "$made made, $parent never flushed"
  done < made.txt
  [ "$(grep -c 'mkdir(' trace.txt)" -ge 3 ] || fail "no folders made: $(grep mkdir trace.txt)"
  # The new catalogue, still hidden, is flushed before it takes DIR's place:
  # its files' data (one syncfs, or each file's fdatasync) and the folder.
  rm -rf cat
  strace -f -qq -y -e trace=fsync,fdatasync,syncfs,renameat2,rename -o catalog.txt "$sym2asc" -q --catalog cat \
    "$examples/box.sym" "$examples/scene.sym" || fail "the traced catalogue failed"
  awk '/fsync\(.*\.cat\.tarvolen-.*= 0$/ { flushed = 1 }
       /(syncfs|fdatasync)\(.*= 0$/ { data = 1 }
       /rename.*\.cat\.tarvolen-/ { exit flushed && data ? 0 : 1 }
       END { if (!flushed || !data) exit 1 }' catalog.txt || fail "the catalogue was named before it was flushed: $(cat catalog.txt)"
else
  echo "outputs_in_place_test: strace cannot trace here: the writes and flushes are not checked" >&2
fi

[ "$failures" = 0 ] || exit 1
echo "no stream over an input, appends kept, folders inside -o and one per FILE, catalogues apart"
