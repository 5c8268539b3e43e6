#!/usr/bin/env bash
# Installs every Debian package the program, its tests, fuzzers and benchmarks need.
# Run as root (or through sudo). Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libicu-dev libpcre2-dev libbrotli-dev libssl-dev nlohmann-json3-dev
  libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-19 libclang-rt-19-dev clang-tidy-19 clang-format-14
  # The symbolizer the sanitizer build's reports are written with.
  llvm-19
  libegl1 libegl-mesa0 libgl1-mesa-dri
  xvfb openbox xdotool x11-utils imagemagick python3
  # The real-window tests' other program to drag from (GTK 3 from python3), and the text of a
  # printed PDF read back.
  python3-gi gir1.2-gtk-3.0 poppler-utils
  # The start-up benchmark's desktop session: a session bus (dbus-daemon, dbus-send) and the
  # accessibility bus with its registry, which GTK's accessibility bridge talks to.
  dbus-daemon dbus-bin at-spi2-core
  # The Windows program: cross-compiler, Wine to run its tests, dpkg-source to unpack the
  # third-party sources scripts/build-windows.sh fetches.
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
  # Several monitors for the window-state tests: Xorg with the dummy video driver, xrandr.
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # The Windows resources read back (windres, ld, pefile); the desktop entry and AppStream
  # metadata checked by their validators.
  binutils-mingw-w64-x86-64 python3-pefile desktop-file-utils appstream
  # The packages: makensis for the Windows installer; lintian for the Debian package (made by
  # CPack with dpkg-dev's dpkg-shlibdeps); the icon cache the package's icons trigger.
  nsis lintian gtk-update-icon-cache
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
