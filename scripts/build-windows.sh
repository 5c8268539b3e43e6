#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 into build/windows, and the third-party
# libraries it needs into build/windows-deps, from Debian's source packages of the same versions
# the Linux build uses (PCRE2, Brotli) and from Debian's googletest sources (the tests, with
# GoogleMock).
#
#   scripts/build-windows.sh            configure and build
#   scripts/build-windows.sh --test     then run the tests under Wine (scripts/wine.sh)
#
# The libraries are built once and kept (build/windows-deps/prefix); nothing of them is in git.
# Needs the packages scripts/install-deps.sh installs (g++-mingw-w64-x86-64-posix, wine, wine64,
# dpkg-dev, googletest, nlohmann-json3-dev, and for the build-time generators, which run on the
# build machine (cmake/HostTools.cmake), the libraries of the Linux build: libpng, Brotli, GLib,
# ICU). JOBS sets the parallel jobs (default: the number of processors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs=${JOBS:-$(nproc)}
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
# The same folders as the "windows" preset of CMakePresets.json.
deps="$root/build/windows-deps"
prefix="$deps/prefix"

# The source package and version of the Debian package the Linux build uses.
source_of() {
  dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
pcre2_source=$(source_of libpcre2-dev)
brotli_source=$(source_of libbrotli-dev)
gtest_source=$(source_of googletest)
stamp="$prefix/.built-from"
wanted="$pcre2_source $brotli_source $gtest_source+gmock $(x86_64-w64-mingw32-g++-posix -dumpfullversion)"

cross_cmake() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
    >"$deps/build/$name.log" 2>&1 || { tail -n 30 "$deps/build/$name.log" >&2; return 1; }
  cmake --build "$deps/build/$name" -j "$jobs" >>"$deps/build/$name.log" 2>&1 ||
    { tail -n 30 "$deps/build/$name.log" >&2; return 1; }
  cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1
}

if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  echo "== cross-building the libraries: $pcre2_source $brotli_source $gtest_source"
  rm -rf "$deps"
  mkdir -p "$deps/apt/lists/partial" "$deps/apt/archives/partial" "$deps/src" "$deps/build"
  # A private apt setup that knows only Debian's source packages, so that neither the system's
  # apt configuration nor its package lists are touched (and no root is needed).
  cat >"$deps/apt/sources.list" <<'SOURCES'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
SOURCES
  apt_options=(
    -o "Dir::Etc::SourceList=$deps/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
    -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt" -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${apt_options[@]}" -qq update
  for wanted_source in "$pcre2_source" "$brotli_source"; do
    # The exact version first. A security update's sources are not always reachable (the
    # security archive's pool has answered 404 here); the release's own upload of the same
    # upstream version is taken then, and said so.
    if ! (cd "$deps/src" && apt-get "${apt_options[@]}" -qq source --download-only \
          "$wanted_source" >/dev/null 2>&1); then
      upstream=${wanted_source#*=}
      upstream=${upstream%%-*}
      release_version=$(apt-cache "${apt_options[@]}" showsrc "${wanted_source%%=*}" |
                        sed -n "s/^Version: \(${upstream}-[0-9]*\)$/\1/p" | head -n1)
      echo "   ${wanted_source} unavailable; using ${wanted_source%%=*}=${release_version}"
      (cd "$deps/src" && apt-get "${apt_options[@]}" -qq source --download-only \
        "${wanted_source%%=*}=${release_version}" >/dev/null)
    fi
  done
  for dsc in "$deps"/src/*.dsc; do
    (cd "$deps/src" && dpkg-source --no-check -x "$dsc" >/dev/null)
  done
  pcre2_dir=$(find "$deps/src" -maxdepth 1 -type d -name 'pcre2-*' | head -n1)
  brotli_dir=$(find "$deps/src" -maxdepth 1 -type d -name 'brotli-*' | head -n1)

  cross_cmake pcre2 "$pcre2_dir" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
    -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  cross_cmake brotli "$brotli_dir" -DBROTLI_DISABLE_TESTS=ON
  # GoogleMock too: the tests check results with its matchers (tests/support/result_matchers.h).
  cross_cmake googletest /usr/src/googletest -DBUILD_GMOCK=ON
  echo "$wanted" >"$stamp"
fi
# Brotli's build makes DLLs beside its static libraries (it has no static-only option), and its
# pkg-config files name the DLLs' import libraries: the prefix keeps the static libraries under
# the plain names, and the decoder's and encoder's files name the common library they need, so
# that the program links them in and imports no DLL of them.
for brotli_library in brotlicommon brotlidec brotlienc; do
  if [ -f "$prefix/lib/lib$brotli_library-static.a" ]; then
    mv "$prefix/lib/lib$brotli_library-static.a" "$prefix/lib/lib$brotli_library.a"
    rm -f "$prefix/lib/lib$brotli_library.dll.a" "$prefix/bin/lib$brotli_library.dll"
  fi
  sed -i 's/^Requires\.private:/Requires:/' "$prefix/lib/pkgconfig/lib$brotli_library.pc"
done
# nlohmann-json is header-only: Debian's headers and CMake package files are used as they are,
# copied into the prefix, so that the cross build finds them without seeing the build machine's
# /usr/include (whose other headers are not for Windows).
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -rT /usr/include/nlohmann "$prefix/include/nlohmann"
cp -rT /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"

echo "== configuring and building the Windows program"
# The "windows" configure preset (CMakePresets.json) names the toolchain, the libraries' prefix
# above and Wine as the tests' emulator; once the libraries exist, it configures the cross build
# alone too.
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

if [ "${1:-}" = "--test" ]; then
  echo "== Windows tests under Wine"
  ctest --preset windows
fi
