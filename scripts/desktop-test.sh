#!/usr/bin/env bash
# Runs the desktop test (the Desktop* cases of the app test suite) on a
# virtual X display of its own with a window manager: Xvfb on a free display
# number, openbox on it, the test on Qt's xcb platform; both are stopped
# afterwards. The pictures of the steps go into the output folder. On a
# machine without Xvfb or openbox the test reports itself skipped (exit 77).
# The cases are dealt out to KV_DESKTOP_SHARDS runs side by side (4 for the
# whole suite, 1 when test arguments are given), each with a display and a
# window manager of its own, so one run's windows never meet another's.
# KV_DESKTOP_TIMEOUT (seconds) stops a run whose test hangs.
# Xvfb, openbox and the test are stopped on every way out: an end, a failure,
# a hang, Ctrl+C, and a kill of this script (ctest's timeout): each process is
# started with a parent-death signal, so none outlives the run that began it.
# Usage: desktop-test.sh <kv_app_tests> <output folder> [test arguments...]
set -u
exe="$1"; out="$2"; shift 2
for tool in Xvfb openbox xprop setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop test skipped: $tool is not installed (packages xvfb, openbox, x11-utils, util-linux)"
    exit 77
  fi
done

# Put before a command started in the background: it gets SIGTERM when this
# shell ends, however it ends (a SIGKILL too).
bound=(setpriv --pdeathsig TERM)

# Stops the processes whose ids are given: TERM, then KILL after a grace.
stop_pids() {
  local p alive
  for p in "$@"; do kill -TERM "$p" 2>/dev/null; done
  for _ in $(seq 50); do
    alive=""
    for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  for p in "$@"; do kill -KILL "$p" 2>/dev/null; done
  for p in "$@"; do wait "$p" 2>/dev/null; done
  return 0
}

# One run (this script started again with KV_DESKTOP_RUN set): its own Xvfb
# and openbox, its share of the cases.
if [ -n "${KV_DESKTOP_RUN:-}" ]; then
  index="$KV_DESKTOP_RUN" shards="$KV_DESKTOP_RUNS"
  unset KV_DESKTOP_RUN KV_DESKTOP_RUNS
  tag="" xpid="" wmpid="" testpid=""
  [ "$shards" -gt 1 ] && tag="-$index"
  work="$(mktemp -d)"
  cleanup() {
    trap - EXIT INT TERM HUP
    local ps=()
    [ -n "$testpid" ] && ps+=("$testpid")
    [ -n "$wmpid" ] && ps+=("$wmpid")
    [ ${#ps[@]} -gt 0 ] && stop_pids "${ps[@]}"
    [ -n "$xpid" ] && stop_pids "$xpid"
    rm -rf "$work"
  }
  trap cleanup EXIT
  trap 'cleanup; exit 130' INT
  trap 'cleanup; exit 143' TERM
  trap 'cleanup; exit 129' HUP

  # Xvfb picks a free display and writes its number to fd 3.
  "${bound[@]}" Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$out/xvfb$tag.log" &
  xpid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    echo "desktop test: Xvfb did not start (see $out/xvfb$tag.log)"
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"

  # The test's own settings of the desktop: nothing of the user's is read or written.
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "${bound[@]}" openbox --sm-disable >"$out/openbox$tag.log" 2>&1 &
  wmpid=$!
  # The window manager is up when it has claimed the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done

  export QT_QPA_PLATFORM=xcb KV_DESKTOP_OUT="$out"
  if [ "$shards" -gt 1 ]; then export GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index"; fi
  # In the background, so a signal is seen while the test runs; a hung test
  # is stopped by timeout (exit 124).
  limit="${KV_DESKTOP_TIMEOUT:-}"
  case "$limit" in ''|*[!0-9]*|0) limit="" ;; esac
  if [ -n "$limit" ]; then
    "${bound[@]}" timeout -k 10 "$limit" setpriv --pdeathsig KILL "$exe" --gtest_filter='Desktop*.*' "$@" &
  else
    "${bound[@]}" "$exe" --gtest_filter='Desktop*.*' "$@" &
  fi
  testpid=$!
  wait "$testpid"; rc=$?
  testpid=""
  [ "$rc" -eq 124 ] && [ -n "$limit" ] && echo "desktop test: the run hung for ${limit} s and was stopped"
  exit $rc
fi

rm -rf "$out"
mkdir -p "$out"
if [ $# -gt 0 ]; then shards="${KV_DESKTOP_SHARDS:-1}"; else shards="${KV_DESKTOP_SHARDS:-4}"; fi
case "$shards" in ''|*[!0-9]*|0) shards=1 ;; esac

self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
pids=()
stop_runs() {
  trap - INT TERM HUP
  [ ${#pids[@]} -gt 0 ] && stop_pids "${pids[@]}"
}
trap 'stop_runs; exit 130' INT
trap 'stop_runs; exit 143' TERM
trap 'stop_runs; exit 129' HUP

if [ "$shards" -eq 1 ]; then
  KV_DESKTOP_RUN=0 KV_DESKTOP_RUNS=1 "${bound[@]}" bash "$self" "$exe" "$out" "$@" &
  pids+=($!)
  # A signal ends the wait early; its trap stops the run.
  wait "${pids[0]}"
  exit $?
fi

# Side by side; each run's output is shown whole once it has ended.
for ((i = 0; i < shards; i++)); do
  KV_DESKTOP_RUN=$i KV_DESKTOP_RUNS=$shards "${bound[@]}" bash "$self" "$exe" "$out" "$@" >"$out/run-$i.log" 2>&1 &
  pids+=($!)
done
rc=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}"; r=$?
  echo "==== desktop run $((i + 1)) of $shards (exit $r)"
  cat "$out/run-$i.log"
  [ "$r" -ne 0 ] && rc=1
done
exit $rc
