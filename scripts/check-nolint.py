#!/usr/bin/env python3
"""Checks that every NOLINT comment names the checks it silences, and that each is enabled.

Usage: scripts/check-nolint.py <file>...

A bare NOLINT silences every check on its line, including ones added later; a NOLINT naming a
check that .clang-tidy does not enable silences nothing and only misleads the reader. Both are
refused. The enabled checks of a file are those clang-tidy-19 lists for it, so a folder's own
.clang-tidy (tests/ leaves some checks out) counts.
"""

import os
import re
import subprocess
import sys

NOLINT = re.compile(r"NOLINT(NEXTLINE|BEGIN|END)?(\(([^)]*)\))?")


def nearest_config(path: str) -> str:
    folder = os.path.dirname(os.path.abspath(path))
    while not os.path.exists(os.path.join(folder, ".clang-tidy")):
        parent = os.path.dirname(folder)
        if parent == folder:
            return ""
        folder = parent
    return os.path.join(folder, ".clang-tidy")


def enabled_checks(path: str) -> set[str]:
    # clang-tidy reads the configuration that applies to the file named; it needs no compile
    # command to list the checks.
    listing = subprocess.run(["clang-tidy-19", "--list-checks", path], check=True,
                             capture_output=True, text=True).stdout
    return {line.strip() for line in listing.splitlines()[1:] if line.strip()}


def check_text(path: str, text: str, enabled: set[str]) -> list[str]:
    problems = []
    for number, line in enumerate(text.splitlines(), start=1):
        for match in NOLINT.finditer(line):
            kind = "NOLINT" + (match.group(1) or "")
            if match.group(2) is None:
                problems.append(f"{path}:{number}: {kind} names no check")
                continue
            for name in (n.strip() for n in match.group(3).split(",")):
                if name not in enabled:
                    problems.append(f"{path}:{number}: {kind} names {name or '(nothing)'}, "
                                    "which .clang-tidy does not enable")
    return problems


def main() -> int:
    enabled_by_config: dict[str, set[str]] = {}
    problems = []
    for path in sys.argv[1:]:
        config = nearest_config(path)
        if config not in enabled_by_config:
            enabled_by_config[config] = enabled_checks(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            problems += check_text(path, f.read(), enabled_by_config[config])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
