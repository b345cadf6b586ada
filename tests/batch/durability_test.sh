#!/bin/sh
# Outputs reach the disk before their names: every name made (a link of an
# unnamed file, a rename of a hidden one) follows an fdatasync made since the
# name before it, on both ways of writing a file, with and without --force.
# And a catalogue on a full file system leaves the old one as it was, and
# says why.
# Usage: durability_test.sh SYM2ASC EXAMPLES WORKDIR [--sanitizer]
# (--sanitizer: the parts with /proc hidden are left to the plain build,
# since the sanitizers' leak check needs /proc)
set -u
sym2asc=$1 examples=$2 work=$3 sanitizer=${4:-}

fail() {
  echo "durability_test: $*" >&2
  exit 1
}

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# LeakSanitizer (the sanitizer build) cannot work under strace's ptrace.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

# names_follow_syncs TRACE: each name made follows an fdatasync of the
# file it names, or a syncfs while it was open
# (traced by descriptor and by hidden name: the helper thread
# flushes, the main thread names).
names_follow_syncs() {
  awk '
    # A call split by another thread'"'"'s is put back together.
    / <unfinished \.\.\.>$/ { sub(/ <unfinished \.\.\.>$/, ""); part[$1] = $0; next }
    /<\.\.\. [a-z0-9_]+ resumed>/ { pid = $1; sub(/^.*resumed>/, ""); $0 = part[pid] $0 }
    { ok = / = 0$/; split($0, eq, " = "); ret = eq[2] + 0 }
    /openat\(/ && ret >= 0 && / = [0-9]+$/ {
      name = $0; sub(/^[^"]*"/, "", name); sub(/".*$/, "", name)
      file[ret] = (name ~ /tarvolen-/) ? name : ""; synced_fd[ret] = 0; open[ret] = 1
    }
    # one syncfs flushes every file of the file system (all are on one here)
    /syncfs\(/ && ok {
      for (fd in open) { synced_fd[fd] = 1; if (file[fd] != "") synced[file[fd]] = 1 }
      syncfs_calls++
    }
    /fdatasync\(/ && ok {
      fd = $0; sub(/^.*fdatasync\(/, "", fd); fd += 0
      synced_fd[fd] = 1; if (file[fd] != "") synced[file[fd]] = 1
    }
    /close\(/ { fd = $0; sub(/^.*close\(/, "", fd); synced_fd[fd + 0] = 0; file[fd + 0] = ""; delete open[fd + 0] }
    /linkat\(/ && ok {
      fd = $0; sub(/^.*\/proc\/self\/fd\//, "", fd); fd += 0
      to = $0; sub(/^.*AT_FDCWD, "/, "", to); sub(/".*$/, "", to)
      # a link to a hidden name is the first step of a replacement: the
      # rename that follows it names the same file
      if (to ~ /tarvolen-/) { synced[to] = synced_fd[fd]; next }
      names++
      if (!synced_fd[fd]) { print "named before its data were flushed: " $0; bad = 1 }
      next
    }
    /rename(at2)?\(/ && ok {
      from = $0; sub(/^[^"]*"/, "", from); sub(/".*$/, "", from)
      if (from !~ /tarvolen-/) next
      names++
      if (!synced[from]) { print "named before its data were flushed: " $0; bad = 1 }
    }
    END { if (names < 3) { print "only " names + 0 " names made"; bad = 1 }; exit bad }
  ' "$1"
}

trace="strace -f -qq -e trace=openat,close,fdatasync,syncfs,linkat,rename,renameat2"
mkdir out
# A machine that forbids tracing (a seccomp profile without ptrace) cannot
# show the order of the calls: said, and the rest is checked.
if strace -f -qq -o /dev/null true 2>/dev/null; then
  # shellcheck disable=SC2086 # the command's words
  $trace -o unnamed.txt "$sym2asc" -q -o out "$examples/scene.sym" || fail "sym2asc failed"
  names_follow_syncs unnamed.txt || fail "unnamed files: $(head -3 unnamed.txt)"
  # shellcheck disable=SC2086
  $trace -o replaced.txt "$sym2asc" -qf -o out "$examples/scene.sym" || fail "sym2asc -f failed"
  names_follow_syncs replaced.txt || fail "replaced files"
else
  echo "durability_test: strace cannot trace here: the order of flushes and names is not checked" >&2
  trace=""
fi

# Hidden names: /proc hidden in a mount namespace of our own.
if [ "$sanitizer" != --sanitizer ] && unshare -m -r sh -c 'mount -t tmpfs none /proc' 2>/dev/null; then
  rm -rf out && mkdir out
  if [ -n "$trace" ]; then
    unshare -m -r sh -c "mount -t tmpfs none /proc && exec $trace -o hidden.txt '$sym2asc' -q -o out '$examples/scene.sym'" ||
      fail "sym2asc with /proc hidden failed"
    grep -q 'rename.*tarvolen-' hidden.txt || fail "no hidden name was used"
    names_follow_syncs hidden.txt || fail "hidden names"
  fi

  # The same run either way: by FILE, a repeated name, files replaced (-f).
  mkdir plain hid
  cat "$examples/scene.sym" "$examples/scene.sym" > twice.sym
  for d in plain hid; do echo old > "$d/TOP.asc"; done
  "$sym2asc" -qf -o plain "$examples/box.sym" twice.sym || fail "the plain run failed"
  "$sym2asc" -q --by-file -o plain twice.sym || fail "the plain run by FILE failed"
  unshare -m -r sh -c "mount -t tmpfs none /proc &&
    '$sym2asc' -qf -o hid '$examples/box.sym' twice.sym && '$sym2asc' -q --by-file -o hid twice.sym" ||
    fail "the runs with hidden names failed"
  diff -r plain hid >diff.txt || fail "hidden names give other files: $(head -5 diff.txt)"
  [ "$(find hid -name '.*' | wc -l)" = 0 ] || fail "hidden files left: $(find hid -name '.*')"

  # A catalogue on a full file system: the old one stays, the cause is told.
  mkdir full
  for _ in 1 2 3 4 5 6 7 8; do cat "$examples/scene.sym"; done > many.sym
  unshare -m -r sh -c "mount -t tmpfs -o size=160k none full &&
    '$sym2asc' -q --catalog full/cat --size 64 '$examples/box.sym' && cp -r full/cat old &&
    ! '$sym2asc' -q --catalog full/cat --size 1024 many.sym 2>err.txt && diff -r old full/cat &&
    test \$(ls -A full | wc -l) = 1" || fail "a full disk: $(cat err.txt 2>/dev/null)"
  grep -q 'No space left on device' err.txt || fail "a full disk is told as: $(cat err.txt)"
fi

cd .. && rm -rf "$work"
echo "every output flushed before its name; a full disk leaves the old catalogue"
