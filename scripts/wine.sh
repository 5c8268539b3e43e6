#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, creating the prefix the
# first time (about 13 s, about 700 MB), and passes the program's exit status through.
#   scripts/wine.sh program.exe [arguments...]
# WINEPREFIX (default build/wine/prefix) and the HOME Wine sees (build/wine/home) stay inside
# the build tree, so the user's own Wine setup and home folder are never touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
wine_root="${TARNWICK_WINE_ROOT:-$root/build/wine}"
export WINEPREFIX="${WINEPREFIX:-$wine_root/prefix}"
export HOME="$wine_root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEARCH=win64
# Debian's wine script warns on stderr about the missing 32-bit part unless debugging output is
# off; the programs' own stderr is what the tests read.
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries written into the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$(dirname "$WINEPREFIX")"
# The window layer's own tests have Wine manage their windows itself, as Windows does, rather than
# the display's window manager: between the two, a window being maximised is restored and
# maximised again, or takes a size it had before, whenever the manager answers late.
unmanaged='Software\Wine\AppDefaults\windows_window_tests.exe\X11 Driver'
if [ ! -f "$WINEPREFIX/system.reg" ] || ! grep -qF "[${unmanaged//\\/\\\\}]" "$WINEPREFIX/user.reg"; then
  # A brand-new prefix prints "wine: created the configuration directory" into the first
  # program's stderr, so it is made here, once, before any program runs in it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
    fi
    if ! grep -qF "[${unmanaged//\\/\\\\}]" "$WINEPREFIX/user.reg"; then
      wine reg add "HKCU\\$unmanaged" /v Managed /d N /f >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$wine_root/.prefix.lock"
fi
exec wine "$@"
