#!/bin/sh
# What `cmake --install` lays down, and that it works from there: the
# programs, the manual pages (mandoc finds nothing to say), the shell
# completion (loaded in bash and in zsh), the documentation.
#   install_test.sh BUILD_DIR [ZSH]
set -u
build=$1
zsh=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$tmp/local
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
for f in bin/tarvolen bin/sym2asc share/man/man1/tarvolen.1.gz share/man/man1/sym2asc.1.gz \
         share/bash-completion/completions/sym2asc share/zsh/site-functions/_sym2asc \
         share/doc/tarvolen/README.md share/doc/tarvolen/copyright share/doc/tarvolen/changelog.gz \
         share/doc/tarvolen/examples/box.sym share/doc/tarvolen/examples/BOX.asc \
         share/doc/tarvolen/examples/scene.sym share/doc/tarvolen/docs/catalogue.png; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ -e "$prefix/share/zsh/vendor-completions" ] && fail "vendor-completions outside /usr: zsh does not look there"
# The examples come from the list in the build files, not from whatever
# lies in the directory.
for f in "$prefix/share/doc/tarvolen/examples"/*; do
  case ${f##*/} in box.sym|scene.sym|BOX.asc) ;; *) fail "an example not in the list installed: ${f##*/}" ;; esac
done

# Under /usr the zsh function goes where zsh looks for the distribution's.
cmake --install "$build" --prefix "$tmp/usr" >/dev/null || fail "cmake --install --prefix .../usr"
[ -e "$tmp/usr/share/zsh/vendor-completions/_sym2asc" ] || fail "under /usr: not in vendor-completions"

version=$("$prefix/bin/sym2asc" --version) || fail "the staged sym2asc does not run"
case $version in "sym2asc "[0-9]*) ;; *) fail "sym2asc --version: $version" ;; esac

# The pages refer to each other: mandoc looks them up in the staged tree.
makewhatis "$prefix/share/man" || fail "makewhatis"
for page in tarvolen sym2asc; do
  out=$(mandoc -T lint -W style -M "$prefix/share/man" "$prefix/share/man/man1/$page.1.gz" 2>&1)
  [ -z "$out" ] || fail "mandoc -T lint $page.1: $out"
done

# Bash completion, in a directory of names that need care.
mkdir "$tmp/names" "$tmp/names/sub dir"
: > "$tmp/names/with space.sym"; : > "$tmp/names/UPPER.SYM"; : > "$tmp/names/notes.txt"
complete_bash() {
  (cd "$tmp/names" && PATH="$prefix/bin:$PATH" bash -c '
    . "$1/share/bash-completion/completions/sym2asc" || exit 1
    complete -p sym2asc >/dev/null || exit 1
    shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _sym2asc
    printf "%s|" "${COMPREPLY[@]}"' _ "$prefix" sym2asc "$@")
}
check_bash() {
  want=$1; shift
  got=$(complete_bash "$@")
  [ "$got" = "$want" ] || fail "bash completion of '$*': got '$got', want '$want'"
}
check_bash "--format|--force|" --fo
check_bash "--no-clobber|" --no
check_bash "with space.sym|" w
check_bash "UPPER.SYM|" U
check_bash "with space.sym|UPPER.SYM|sub dir|" ""
check_bash "ply|ply-ascii|png|" -t p
check_bash "gltf|glb|" --format = g
check_bash "--format=stl|" --format=s
check_bash "sub dir|" -o ""
check_bash "sub dir|" --catalog ""
check_bash "notes.txt|" -s n
check_bash "x|y|z|" --up ""
check_bash "1|2|4|8|" -j ""

# The zsh function, found by compinit through the prefix's directory.
if [ -n "$zsh" ]; then
  # shellcheck disable=SC2016 # expanded by zsh
  out=$(cd "$tmp" && HOME=$tmp "$zsh" -f -c '
    fpath=("$1/share/zsh/site-functions" $fpath)
    autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump" || exit 1
    [[ $_comps[sym2asc] == _sym2asc ]] || { print "sym2asc -> ${_comps[sym2asc]:-nothing}"; exit 1 }
    autoload +X _sym2asc || exit 1' _ "$prefix" 2>&1) || fail "zsh completion: $out"
fi

[ "$failures" = 0 ] || exit 1
if [ -z "$zsh" ]; then
  echo "zsh not found: the zsh completion was not loaded (skipped)" >&2
  exit 77
fi
echo "installed tree complete"
