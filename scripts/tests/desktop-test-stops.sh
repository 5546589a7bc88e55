#!/usr/bin/env bash
# The desktop test's script stops what it starts (the X server, the window
# manager, the test) on every way out: an end, a failure, a hang stopped by
# its own timeout, Ctrl+C, a TERM, and a kill of the script itself (what
# ctest does when its timeout runs out); with one run and with runs side by
# side. A stand-in test writes down the processes of its run and then ends,
# fails or hangs; afterwards none of them may be left.
# Usage: desktop-test-stops.sh <desktop-test.sh>
set -u
script="$1"
for tool in Xvfb openbox xprop setpriv; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: $tool is not installed"; exit 77; fi
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/fake-test" <<'FAKE'
#!/usr/bin/env bash
# The run's shell is the parent (or, under timeout, the grandparent).
run=$PPID
[ "$(cat /proc/$run/comm)" = timeout ] && run=$(awk '{print $4}' /proc/$run/stat)
{ echo "$run"; ps -o pid= --ppid "$run"; ps -o pid= --ppid $PPID; } >"$FAKE_DIR/pids.$$"
touch "$FAKE_DIR/ready.$$"
case "$FAKE_MODE" in
  pass) exit 0 ;;
  fail) exit 1 ;;
  hang) exec sleep 1000 ;;
esac
FAKE
chmod +x "$tmp/fake-test"

gone() { # pid: not running (a zombie waiting for init counts as gone)
  [ ! -e "/proc/$1" ] && return 0
  [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

failures=0 passed=0
# mode, what is done to the script, runs side by side, its own timeout
while read -r mode action shards limit; do
  name="$mode/$action/$shards runs"
  dir="$tmp/$mode-$action-$shards"; mkdir -p "$dir"
  env FAKE_MODE="$mode" FAKE_DIR="$dir" KV_DESKTOP_SHARDS="$shards" KV_DESKTOP_TIMEOUT="$limit" \
    setsid env --default-signal=INT bash "$script" "$tmp/fake-test" "$dir/out" --any >"$dir/log" 2>&1 &
  top=$!
  ready=0
  for _ in $(seq 150); do
    [ "$(ls "$dir" | grep -c '^ready\.')" -ge "$shards" ] && { ready=1; break; }
    sleep 0.1
  done
  case "$action" in
    end) ;;
    int) kill -INT -- "-$top" ;;   # Ctrl+C: the signal goes to the whole foreground group
    term) kill -TERM "$top" ;;
    kill) kill -KILL "$top" ;;
  esac
  ok=1
  for _ in $(seq 300); do kill -0 "$top" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$top" 2>/dev/null; then
    echo "$name: the script did not end"; kill -KILL -- "-$top"; ok=0
  fi
  wait "$top"; rc=$?
  [ "$ready" -eq 1 ] || { echo "$name: the stand-in test did not start"; ok=0; }
  case "$mode/$action" in
    pass/end) [ "$rc" -eq 0 ] || { echo "$name: exit $rc, expected 0"; ok=0; } ;;
    *) [ "$rc" -ne 0 ] || { echo "$name: exit 0 for a run that did not pass"; ok=0; } ;;
  esac
  pids="$(cat "$dir"/pids.* 2>/dev/null | sort -u)"
  [ -n "$pids" ] || ok=0
  for _ in $(seq 100); do
    left=""
    for p in $pids; do gone "$p" || left="$left $p"; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "$name: left running:"; for p in $left; do ps -o pid=,args= -p "$p"; kill -KILL "$p" 2>/dev/null; done
    ok=0
  fi
  if [ "$ok" -eq 1 ]; then passed=$((passed + 1)); else failures=$((failures + 1)); sed 's/^/  | /' "$dir/log"; fi
done <<'CASES'
pass end 1 0
fail end 1 0
hang end 1 2
hang int 1 0
hang term 1 0
hang kill 1 0
pass end 3 0
hang int 3 0
hang kill 3 0
CASES
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
