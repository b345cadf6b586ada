#!/bin/sh
# The real sym2asc as scripts call it: standard input, pipes, /dev/full, and
# what goes to which stream.
#   command_line_test.sh SYM2ASC GEN_SYM EXAMPLES_DIR [--no-memory-limit]
# (--no-memory-limit under the sanitizers, which reserve address space of
# their own.)
set -u
sym2asc=$1 gen=$2 examples=$3 limit=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# check NAME WANT_STATUS COMMAND...: runs COMMAND (a shell line) in an empty
# directory; its stdout and stderr land in ./out and ./err.
check() {
  name=$1 want=$2; shift 2
  rm -rf work && mkdir work && cd work || exit 1
  sh -c "$*" >../out 2>../err
  got=$?
  cd ..
  [ "$got" = "$want" ] || fail "$name: exit status $got, not $want ($(head -c 300 err))"
}

# Every list of the formats is the format table's: the completions ask
# sym2asc for it; the manual page's is compared with it.
formats=$("$sym2asc" --list-formats | tr '\n' ' ')
src=$examples/..
# zsh's function, run with _arguments, compadd and _call_program stubbed:
# an _arguments entry for every name of every option sym2asc lists, and
# -t's action offers what the sym2asc on PATH lists. (bash's is run by
# install_test.sh.)
if command -v zsh >/dev/null; then
  mkdir -p zbin && ln -sf "$sym2asc" zbin/sym2asc
  # shellcheck disable=SC2016 # expanded by zsh
  PATH="$PWD/zbin:$PATH" zsh -f -c '_arguments() { print -rl -- "$@" }; _call_program() { shift; "$@" }
    source "$1"' _ "$src/completion/_sym2asc" > zsh_entries
  names=$("$sym2asc" --list-options | cut -f 1,2 | tr '\t' '\n' | grep -c .)
  [ "$(grep -c '^-.*\[' zsh_entries)" = "$names" ] || fail "zsh completion: $(grep -c '^-.*\[' zsh_entries) entries for $names names"
  by_file="--by-file[$("$sym2asc" --list-options | grep -e '^--by-file' | cut -f 5)]"
  grep -qxF -e "$by_file" zsh_entries || fail "zsh completion: no '$by_file': $(head -c 300 zsh_entries)"
  action=$(sed -n 's/^-t+\[[^]]*\]:format:{\(.*\)}$/\1/p' zsh_entries)
  # shellcheck disable=SC2016 # expanded by zsh
  zsh_list=$(PATH="$PWD/zbin:$PATH" zsh -f -c 'compadd() { [[ $1 == -- ]] && shift; print -r -- "$@" }
    _call_program() { shift; "$@" }; eval "$1"' _ "$action")
  [ "$zsh_list " = "$formats" ] || fail "zsh completion offers '$zsh_list', not '$formats'"
fi
man_list=$(sed -n 's/^\.It Cm \([a-z\\-]*\)$/\1/p' "$src/man/sym2asc.1" | sed 's/\\-/-/g' | tr '\n' ' ')
[ "$man_list" = "$formats" ] || fail "the manual page lists '$man_list', not '$formats'"

check "- reads standard input" 0 "'$sym2asc' - < '$examples/box.sym'"
[ "$(cat out)" = '(standard input): "BOX" -> BOX.asc' ] || fail "- reads standard input: stdout: $(cat out)"
cmp -s work/BOX.asc "$examples/BOX.asc" || fail "- reads standard input: BOX.asc differs"

check "- through a pipe" 0 "cat '$examples/scene.sym' | '$sym2asc' -q -"
if ! { [ -s work/TOP.asc ] && [ -s work/LAMP-SHADE.asc ]; }; then fail "- through a pipe: files missing"; fi
if [ -s out ] || [ -s err ]; then fail "- through a pipe: -q printed something"; fi

check "messages name standard input" 1 "printf ':name \"C\" :body POLYHEDRON' | '$sym2asc' -"
grep -q '^sym2asc: (standard input):1: unexpected end of file in object "C"' err || fail "(standard input): $(cat err)"

check "closed standard input is an error" 1 "'$sym2asc' - <&-"
grep -q '^sym2asc: (standard input): cannot read: standard input is closed$' err || fail "<&-: $(cat err)"

# A closed standard output takes no file's number: the results are lost,
# never written into an output file.
check "closed standard output" 1 "'$sym2asc' '$examples/box.sym' >&-"
cmp -s work/BOX.asc "$examples/BOX.asc" || fail ">&-: BOX.asc differs"

# A file-size limit is a write failure of the file that meets it, told and
# counted; no signal ends the run and nothing is left half-written.
check "a file-size limit" 1 "'$gen' 1 big.sym >/dev/null && (ulimit -f 64 && '$sym2asc' -q big.sym)"
grep -q 'Unable to write file --> .*: File too large$' err || fail "ulimit -f: $(cat err)"
for f in work/*.asc; do
  [ -e "$f" ] || continue
  tail -c 2 "$f" | od -c | grep -q '\\r  *\\n' || fail "ulimit -f: $f is not whole"
done

# The single file to standard output, every format: the same bytes as the
# file written by name, counts in place even through a pipe (spooled first
# where the header needs them), and no file left behind: every format of
# the table.
for format in $("$sym2asc" --list-formats); do
  check "-s - as $format" 0 "'$sym2asc' -q -t $format -s - '$examples/scene.sym' | cat > ../piped"
  [ -z "$(ls work)" ] || fail "-s - as $format: files left: $(ls work)"
  check "-s NAME as $format" 0 "'$sym2asc' -q -t $format -s all '$examples/scene.sym'"
  cmp -s piped work/all || fail "-s - as $format: not the bytes of the file"
done
rm -f piped

if [ "$limit" != --no-memory-limit ]; then
  check "a large input through a pipe, memory flat" 0 \
    "'$gen' 60 /dev/stdout | (ulimit -v 60000 && '$sym2asc' -q -) && test \$(ls | wc -l) -gt 100"
fi

check "results and errors on their own streams" 1 "'$sym2asc' '$examples/box.sym' missing.sym"
[ "$(cat out)" = "$examples/box.sym: \"BOX\" -> BOX.asc" ] || fail "streams: stdout: $(cat out)"
if ! grep -q '^sym2asc: missing.sym: cannot open' err || grep -q BOX err; then fail "streams: stderr: $(cat err)"; fi

for opt in --help --version; do
  check "$opt into a full disk" 1 "'$sym2asc' $opt > /dev/full"
  grep -q 'write error' err || fail "$opt > /dev/full: stderr: $(cat err)"
done
check "results into a full disk" 1 "'$sym2asc' '$examples/box.sym' > /dev/full"

check "usage error" 2 "'$sym2asc' -z x.sym"
[ "$(tail -n 1 err)" = "Try 'sym2asc --help' for more information." ] || fail "usage error: $(cat err)"

[ "$failures" = 0 ] || exit 1
echo "all command-line cases passed"
