#!/usr/bin/env bash
# Checks the house rules that a compiler does not: the directions of #include
# (scripts/check-includes.py), formatting (clang-format-14 with the project's .clang-format, no
# difference allowed), NOLINT comments that name an enabled check (scripts/check-nolint.py), and
# clang-tidy-19 with warnings as errors over every translation unit of the Linux build and of the
# fuzz targets.
# JOBS (default: the number of processors) sets how many clang-tidy processes run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
status=0
fail() {
  echo "lint: $*" >&2
  status=1
}
stage_start=$SECONDS
stage() {
  echo "== $* ($((SECONDS - stage_start)) s since lint started)"
}

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
  '*.cpp' '*.h' '*.hpp' '*.cc' | while read -r f; do [ -f "$f" ] && echo "$f"; done)

stage "include directions"
python3 scripts/check-includes.py || fail "includes point the wrong way (see above)"

stage "clang-format-14"
if ! clang-format-14 --dry-run --Werror "${sources[@]}"; then
  fail "files are not formatted; run: clang-format-14 -i <file>"
fi

stage "NOLINT comments name enabled checks"
python3 scripts/check-nolint.py "${sources[@]}" || fail "NOLINT comments need an enabled check"

stage "clang-tidy-19"
# clang-tidy reads the compile database of the sanitizer build, which is the clang-19 build
# (scripts/test.sh builds the same tree afterwards, so nothing is configured twice), where the
# compiler and its flags are those clang-tidy understands. The generated sources (every
# "generated" folder of the build tree, its top one included) must exist before clang-tidy can
# read the files that include them. The Windows-only sources (the win32 folders) have no entry in
# a Linux compile database and cannot be parsed without the Windows headers; the MinGW-w64 build
# checks them with the same warnings, and the format and NOLINT checks above cover them.
cmake --preset asan >/dev/null
cmake --preset fuzz >/dev/null
mapfile -t generated < <(ninja -C build/asan -t targets all |
  sed -n -E 's#^(([^/:][^:]*/)?generated/[^:]*): CUSTOM_COMMAND$#\1#p')
if [ "${#generated[@]}" -gt 0 ]; then
  ninja -C build/asan -j "$jobs" "${generated[@]}" >/dev/null
fi
python3 - build/asan build/fuzz build/lint <<'PY'
# Merges the two compile databases: every project translation unit of the sanitizer build, and the
# fuzz targets (built only by the fuzz preset). Generated sources are left out.
import json, os, sys
main, fuzz, out = sys.argv[1:4]
root = os.getcwd()
def entries(build, keep):
    with open(os.path.join(build, "compile_commands.json")) as f:
        return [e for e in json.load(f) if keep(os.path.relpath(e["file"], root))]
merged = entries(main, lambda p: not p.startswith("build/")) + \
         entries(fuzz, lambda p: p.startswith("fuzz/"))
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "compile_commands.json"), "w") as f:
    json.dump(merged, f, indent=1)
print(f"{len(merged)} translation units")
PY
if ! run-clang-tidy-19 -quiet -j "$jobs" -p build/lint > build/lint/clang-tidy.log 2>&1; then
  grep -E -A3 '(error|warning):' build/lint/clang-tidy.log >&2 || cat build/lint/clang-tidy.log >&2
  fail "clang-tidy found problems (full output: build/lint/clang-tidy.log)"
fi

if [ "$status" -ne 0 ]; then
  exit "$status"
fi
stage "lint passed"
