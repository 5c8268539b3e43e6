#!/usr/bin/env python3
"""Checks that every #include of the tree points in an allowed direction.

Usage: scripts/check-includes.py [top of the tree]

The layers depend downwards only: src -> shell -> lib. The build enforces most of this already
(each target sees only the folders it declares, cmake/IncludeFolders.cmake); this check states the
rules in one place, covers what the build cannot see (a header nobody compiles yet, the backend
folders inside shell/) and names the file and line of every violation.

Rules:
- A project include is spelled from the top of the tree ("lib/url/url.h") and never climbs ("..").
  A quoted name without a folder is a header the build generates beside the including target.
- lib/ includes lib/ only. shell/ includes shell/ and lib/. src/ includes src/, shell/ and lib/.
- The portable shell (shell/core, shell/access) includes no backend (shell/<backend>), a backend
  includes no other backend, and in src/ only the program's main files choose a backend.
- A build-time generator (tools/<name>) includes only tools/: it runs on the build machine and
  links none of the program's libraries.
- Tests and benchmarks include what the code they exercise may include, plus tests/; the
  program's tests (tests/src) also reach the generators of its embedded
  configuration (tools/); fuzz targets reach the parser they fuzz in any layer;
  shared test support (tests/support) and the end-to-end tests include lib/ and tests/ only.
- The windowing system's headers (GTK, GDK, GLib, WebKit, X11; Win32 and WebView2) appear only in
  the backend that uses them (shell/<backend>), in that backend's tests (tests/shell/<backend>), and
  in the bare comparison window of the benchmarks (bench/floor). Win32 headers also appear in the
  Windows platform services (a win32 folder anywhere), and in tests, which drive real windows
  and web views wherever the code they test lives. The generators may use GLib (<glib.h>).
"""

import pathlib
import re
import subprocess
import sys

LAYERS = ("lib", "shell", "src", "tools", "tests")
PORTABLE_SHELL = ("core", "access", "assets")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
CHECKED_FOLDERS = ("lib", "shell", "src", "tools", "tests", "fuzz", "bench")

# The headers of each backend's windowing system, as the first part of the included name.
BACKEND_HEADERS = {
    "gtk": re.compile(r"^(gtk|gdk|gdk-pixbuf|glib|gio|gobject|webkit2|webkit|jsc|X11)(/|\.h$|-object\.h$)"),
    "win32": re.compile(r"^(windows\.h|winuser\.h|shlobj\.h|objbase\.h|wrl/|wil/|WebView2)", re.IGNORECASE),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_layers(path: str) -> tuple[str, ...]:
    """The top folders a file at `path` may include from."""
    parts = path.split("/")
    top = parts[0]
    if top == "lib":
        return ("lib",)
    if top == "shell":
        return ("shell", "lib")
    if top == "src":
        return ("src", "shell", "lib")
    if top == "tools":
        return ("tools",)
    if top == "tests" and len(parts) > 2 and parts[1] == "src":
        # The program's tests also test the generators that derive its embedded configuration.
        return ("src", "shell", "lib", "tools", "tests")
    if top == "tests" and len(parts) > 2 and parts[1] in ("lib", "shell", "tools"):
        return allowed_layers("/".join(parts[1:])) + ("tests",)
    if top == "tests":
        # Shared test support and the end-to-end tests use general facilities, and drive the
        # program and the shell only from outside.
        return ("lib", "tests")
    if top == "fuzz":
        # A parser of outside input has its fuzz target wherever the parser lives.
        return ("lib", "shell", "src", "tests")
    if top == "bench":
        return ("lib", "tests")
    return ()


def backend_of(path: str) -> str | None:
    """The backend whose folder holds `path`, if any."""
    parts = path.split("/")
    if parts[0] == "tests":
        parts = parts[1:]
    if len(parts) > 2 and parts[0] == "shell" and parts[1] not in PORTABLE_SHELL:
        return parts[1]
    return None


# GLib is also a general library: the build-time generators hash with it.
GENERAL_HEADERS = re.compile(r"^(glib\.h$)")


def may_use_windowing_headers(path: str, backend: str, name: str = "") -> bool:
    if path.startswith("bench/floor/") or path.startswith("tests/"):
        # Tests drive real windows and web views (and run scripts in JavaScriptCore) wherever
        # the code they test lives; the comparison window of the benchmarks is a bare one.
        return True
    if path.startswith("tools/") and GENERAL_HEADERS.match(name):
        return True
    if backend == "win32" and "win32" in path.split("/")[:-1]:
        # The Windows platform services (src/platform/win32, lib/<name>/win32) are Win32 code
        # too.
        return True
    return backend_of(path) == backend


def check_include(path: str, kind: str, name: str) -> str | None:
    """The rule that `#include <kind><name>` in the file `path` breaks, or None."""
    if kind == '"':
        if ".." in name.split("/"):
            return f'"{name}" climbs out of its folder; spell it from the top of the tree'
        if "/" not in name:
            return None
        top = name.split("/")[0]
        if top not in LAYERS:
            return f'"{name}" is not spelled from the top of the tree ({", ".join(LAYERS)})'
        allowed = allowed_layers(path)
        if top not in allowed:
            return f'{path.split("/")[0]}/ may not include {top}/ ("{name}")'
        parts = name.split("/")
        if top == "shell" and len(parts) > 2 and parts[1] not in PORTABLE_SHELL:
            own = backend_of(path)
            if path.startswith("shell/") and own is None:
                return f'the portable shell may not include the backend "{name}"'
            if own is not None and own != parts[1]:
                return f'the {own} backend may not include another backend ("{name}")'
            if path.startswith("src/") and not re.match(r"^src/main[^/]*\.cpp$", path):
                return f'only the program\'s main files choose a backend ("{name}")'
        return None
    for backend, pattern in BACKEND_HEADERS.items():
        if pattern.match(name) and not may_use_windowing_headers(path, backend, name):
            return f"<{name}> belongs to the {backend} backend (shell/{backend}) only"
    return None


def check_file(root: pathlib.Path, path: str) -> list[str]:
    problems = []
    text = (root / path).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), start=1):
        match = INCLUDE.match(line)
        if match:
            problem = check_include(path, match.group(1), match.group(2))
            if problem:
                problems.append(f"{path}:{number}: {problem}")
    return problems


def source_files(root: pathlib.Path) -> list[str]:
    listed = subprocess.run(
        ["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard", "--",
         *CHECKED_FOLDERS],
        check=True, capture_output=True, text=True).stdout.splitlines()
    return sorted(p for p in listed if p.endswith(SOURCE_SUFFIXES) and (root / p).is_file())


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = [p for path in source_files(root) for p in check_file(root, path)]
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} include(s) point the wrong way", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
