#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a window manager (openbox), then stops both.
# Usage: scripts/with-display.sh <command> [arguments...]
# GEOMETRY (default 3840x2400x24) sets the screen.
set -euo pipefail

geometry=${GEOMETRY:-3840x2400x24}
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "${display:-}" ] || { echo "no free X display number" >&2; exit 1; }

workdir=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "$geometry" -noreset -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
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
