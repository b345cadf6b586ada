#!/bin/sh
# What `cmake --install` lays down, and that it works from there: the
# programs, the manual pages (mandoc finds nothing to say), the shell
# completion, the documentation.
#   install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
for f in bin/tarvolen bin/sym2asc share/man/man1/tarvolen.1 share/man/man1/sym2asc.1 \
         share/bash-completion/completions/sym2asc share/zsh/vendor-completions/_sym2asc \
         share/doc/tarvolen/README.md share/doc/tarvolen/LICENSE \
         share/doc/tarvolen/examples/box.sym share/doc/tarvolen/examples/BOX.asc \
         share/doc/tarvolen/examples/scene.sym; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

version=$("$prefix/bin/sym2asc" --version) || fail "the staged sym2asc does not run"
case $version in "sym2asc "[0-9]*) ;; *) fail "sym2asc --version: $version" ;; esac

# The pages refer to each other: mandoc looks them up in the staged tree.
makewhatis "$prefix/share/man" || fail "makewhatis"
for page in tarvolen sym2asc; do
  out=$(mandoc -T lint -W style -M "$prefix/share/man" "$prefix/share/man/man1/$page.1" 2>&1)
  [ -z "$out" ] || fail "mandoc -T lint $page.1: $out"
done

completions=$(bash -c '
  . "$1/share/bash-completion/completions/sym2asc" || exit 1
  complete -p sym2asc >/dev/null || exit 1
  COMP_WORDS=(sym2asc --f); COMP_CWORD=1; _sym2asc; echo "${COMPREPLY[*]}"' _ "$prefix")
case " $completions " in *" --force "*) ;; *) fail "completion of --f: '$completions'" ;; esac

[ "$failures" = 0 ] || exit 1
echo "installed tree complete"
