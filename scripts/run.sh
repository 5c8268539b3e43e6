#!/usr/bin/env bash
# Builds the program (release) and starts it.
# TARNWICK_DEMO=1 starts a demo page server on the port first when nothing listens there.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target tarnwick-desktop -j "$(nproc)"

port=${TARNWICK_PORT:-7777}
if [ "${TARNWICK_DEMO:-0}" = 1 ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  python3 scripts/demo-server.py "$port" &
  demo_pid=$!
  trap 'kill $demo_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
fi
build/release/src/tarnwick-desktop
