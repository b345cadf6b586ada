#!/bin/sh
# Lints every shell script of the repository with shellcheck.
#   lint_test.sh SHELLCHECK SOURCE_DIR
set -u
shellcheck=$1
cd "$2" || exit 1
"$shellcheck" scripts/setup scripts/run scripts/test scripts/fuzz bench/run .ci/run \
  completion/sym2asc.bash tests/*/*.sh || exit 1
echo "shellcheck: every script clean"
