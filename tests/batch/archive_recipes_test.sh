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
rm out-xargs/archive/disk01/scene/TOP.asc
find archive -name '*.sym' -print0 | xargs -0 -P2 -n 3 sym2asc -qn --by-file -o out-xargs/ ||
  fail "xargs -P2 -n: a batch failed"
diff -r one out-xargs >diff.txt || fail "the xargs -n follow-up differs from one run: $(head -5 diff.txt)"

find archive -name '*.sym' | parallel --joblog convert.log -X -j2 sym2asc -q --by-file -o out-parallel/ {} ||
  fail "parallel: a batch failed: $(cat convert.log)"
diff -r one out-parallel >diff.txt || fail "parallel differs from one run: $(head -5 diff.txt)"

# An interruption's work lost: the -n follow-up brings back exactly that.
rm out-parallel/archive/disk02/scene/LEG.asc out-parallel/archive/disk04/box4/BOX.asc
find archive -name '*.sym' | parallel -X -j2 sym2asc -qn --by-file -o out-parallel/ {} ||
  fail "parallel -n: a batch failed"
diff -r one out-parallel >diff.txt || fail "the -n follow-up differs from one run: $(head -5 diff.txt)"

# Several machines sharing out/: GNU parallel over ssh as the README has it,
# to two hosts: an ssh server of the test's own at 127.0.0.2 and 127.0.0.3,
# a user and a key made for it (so run as root). sym2asc must be on PATH on
# every host: --env PATH gives it ours.
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/sshd ]; then
  user=tvssh$$
  # ('*': no password, but not locked, which sshd without PAM refuses)
  useradd -M -d "$work/home" -s /bin/sh -p '*' "$user" || fail "useradd failed"
  # shellcheck disable=SC2064 # the names as they are now
  trap "pkill -F '$work/sshd.pid' 2>/dev/null; userdel '$user' 2>/dev/null" EXIT
  chmod -R a+rwX "$work"  # the archive and the shared output folder
  mkdir -p "$work/home/.ssh" "$work/keys" /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$work/keys/host" || fail "ssh-keygen failed"
  ssh-keygen -q -t ed25519 -N '' -f "$work/keys/user" || fail "ssh-keygen failed"
  cp "$work/keys/user.pub" "$work/home/.ssh/authorized_keys"
  chown -R "$user" "$work/home"
  chmod 700 "$work/home" "$work/home/.ssh" "$work/keys"
  port=$((20000 + $$ % 20000))
  /usr/sbin/sshd -f /dev/null -h "$work/keys/host" -p "$port" -o ListenAddress=127.0.0.2 -o ListenAddress=127.0.0.3 \
    -o PidFile="$work/sshd.pid" -o UsePAM=no -o PasswordAuthentication=no -o StrictModes=no ||
    fail "sshd did not start"  # (StrictModes: the shared folder above the home is open to all)
  ssh="ssh -p $port -i $work/keys/user -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
  for _ in 1 2 3 4 5 6 7 8 9 10; do $ssh "$user@127.0.0.2" true 2>/dev/null && break; sleep 0.5; done
  hosts="$user@127.0.0.2,$user@127.0.0.3"
  find archive -name '*.sym' | parallel --ssh "$ssh" --sshlogin "$hosts" --env PATH --joblog ssh.log -X \
    --workdir "$PWD" sym2asc -q --by-file -o out-ssh/ {} || fail "parallel over ssh: a batch failed: $(cat ssh.log)"
  diff -r one out-ssh >diff.txt || fail "parallel over ssh differs from one run: $(head -5 diff.txt)"
  for h in 127.0.0.2 127.0.0.3; do grep -q "$h" ssh.log || fail "no batch ran on $h: $(cat ssh.log)"; done
  rm out-ssh/archive/disk03/box3/BOX.asc
  find archive -name '*.sym' | parallel --ssh "$ssh" --sshlogin "$hosts" --env PATH -X --workdir "$PWD" \
    sym2asc -qn --by-file -o out-ssh/ {} || fail "parallel over ssh -n: a batch failed"
  diff -r one out-ssh >diff.txt || fail "the -n follow-up over ssh differs from one run: $(head -5 diff.txt)"
  ssh_said=", parallel over ssh on two hosts"
else
  echo "archive_recipes_test: not root: the recipe over ssh is not run" >&2
  ssh_said=""
fi

cd .. && rm -rf "$work"
echo "archive recipes: one run, xargs -P2, parallel -j2$ssh_said, and their -n resumes give one tree"
