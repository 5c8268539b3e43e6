#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a window manager (openbox), then stops both.
# Usage: scripts/with-display.sh <command> [arguments...]
# GEOMETRY (default 3840x2400x24) sets the screen.
set -euo pipefail

geometry=${GEOMETRY:-3840x2400x24}
workdir=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# The X server takes a free display number itself and writes it once it accepts connections, so
# two of these scripts started at the same moment never share one display (a number picked here
# from the lock files could be taken by the other between the look and the server's start).
Xvfb -displayfd 3 -screen 0 "$geometry" -noreset -nolisten tcp 3>"$workdir/display" \
  >"$workdir/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 200); do
  [ -s "$workdir/display" ] && break
  kill -0 "$x_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$workdir/display" ] || { cat "$workdir/xvfb.log" >&2; exit 1; }
display=":$(head -n 1 "$workdir/display")"
xdpyinfo -display "$display" >/dev/null 2>&1 || { cat "$workdir/xvfb.log" >&2; exit 1; }

DISPLAY=$display openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready when the window named by the root's check property answers.
for _ in $(seq 200); do
  wm=$(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  if [ -n "${wm:-}" ] && DISPLAY=$display xprop -id "$wm" _NET_WM_NAME >/dev/null 2>&1; then break; fi
  sleep 0.05
done

export DISPLAY=$display GDK_BACKEND=x11 NO_AT_BRIDGE=1
"$@"
