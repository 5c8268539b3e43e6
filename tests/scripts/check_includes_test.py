"""Tests of scripts/check-includes.py on small trees of its own."""

import importlib.util
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"
_spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check_includes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_includes)


class CheckIncludesTest(unittest.TestCase):
    def run_on(self, files: dict[str, str]) -> subprocess.CompletedProcess:
        with tempfile.TemporaryDirectory() as top:
            root = pathlib.Path(top)
            subprocess.run(["git", "init", "-q", str(root)], check=True)
            for path, text in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            return subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True,
                                  text=True)

    def test_each_wrong_direction_is_named(self):
        cases = [
            ("lib/url/url.cpp", '#include "shell/core/app.h"',
             'lib/url/url.cpp:2: lib/ may not include shell/ ("shell/core/app.h")'),
            ("lib/url/url.cpp", '#include "src/entry.h"',
             'lib/url/url.cpp:2: lib/ may not include src/ ("src/entry.h")'),
            ("shell/core/app.cpp", '#include "src/entry.h"',
             'shell/core/app.cpp:2: shell/ may not include src/ ("src/entry.h")'),
            ("shell/core/app.cpp", '#include "shell/gtk/gtk_backend.h"',
             'shell/core/app.cpp:2: the portable shell may not include the backend '
             '"shell/gtk/gtk_backend.h"'),
            ("shell/headless/backend.cpp", '#include "shell/gtk/handle.h"',
             'shell/headless/backend.cpp:2: the headless backend may not include another backend '
             '("shell/gtk/handle.h")'),
            ("src/entry.cpp", '#include "shell/gtk/gtk_backend.h"',
             'src/entry.cpp:2: only the program\'s main files choose a backend '
             '("shell/gtk/gtk_backend.h")'),
            ("src/entry.cpp", "#include <gtk/gtk.h>",
             "src/entry.cpp:2: <gtk/gtk.h> belongs to the gtk backend (shell/gtk) only"),
            ("shell/core/app.cpp", "#include <glib-object.h>",
             "shell/core/app.cpp:2: <glib-object.h> belongs to the gtk backend (shell/gtk) only"),
            ("fuzz/url/fuzz_url.cpp", "#  include <webkit2/webkit2.h>",
             "fuzz/url/fuzz_url.cpp:2: <webkit2/webkit2.h> belongs to the gtk backend "
             "(shell/gtk) only"),
            ("shell/gtk/window.cpp", "#include <windows.h>",
             "shell/gtk/window.cpp:2: <windows.h> belongs to the win32 backend (shell/win32) only"),
            ("tools/embed/embed.cpp", '#include "lib/url/url.h"',
             'tools/embed/embed.cpp:2: tools/ may not include lib/ ("lib/url/url.h")'),
            ("tests/lib/url/url_test.cpp", '#include "shell/core/app.h"',
             'tests/lib/url/url_test.cpp:2: tests/ may not include shell/ ("shell/core/app.h")'),
            ("tests/support/result_matchers.h", '#include "shell/gtk/handle.h"',
             'tests/support/result_matchers.h:2: tests/ may not include shell/ '
             '("shell/gtk/handle.h")'),
            ("bench/url_parse.cpp", '#include "src/entry.h"',
             'bench/url_parse.cpp:2: bench/ may not include src/ ("src/entry.h")'),
            ("src/platform/posix/net.cpp", "#include <windows.h>",
             "src/platform/posix/net.cpp:2: <windows.h> belongs to the win32 backend (shell/win32) "
             "only"),
            ("src/entry.cpp", '#include "../lib/url/url.h"',
             'src/entry.cpp:2: "../lib/url/url.h" climbs out of its folder; spell it from the top '
             "of the tree"),
            ("src/entry.cpp", '#include "url/url.h"',
             'src/entry.cpp:2: "url/url.h" is not spelled from the top of the tree '
             "(lib, shell, src, tools, tests)"),
        ]
        with tempfile.TemporaryDirectory() as top:
            root = pathlib.Path(top)
            for path, line, expected in cases:
                with self.subTest(path=path, line=line):
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(f"#pragma once\n{line}\n")
                    self.assertEqual(check_includes.check_file(root, path), [expected])

    def test_the_script_lists_every_violation_and_fails(self):
        result = self.run_on({
            "lib/glob/glob.cpp": '#include "lib/glob/glob.h"\n\n#include "shell/core/app.h"\n',
            "shell/core/app.h": "#pragma once\n#include <gtk/gtk.h>\n",
        })
        self.assertEqual(result.stdout,
                         'lib/glob/glob.cpp:3: lib/ may not include shell/ ("shell/core/app.h")\n'
                         "shell/core/app.h:2: <gtk/gtk.h> belongs to the gtk backend (shell/gtk) "
                         "only\n")
        self.assertEqual(result.stderr, "check-includes: 2 include(s) point the wrong way\n")
        self.assertEqual(result.returncode, 1)

    def test_allowed_directions_pass(self):
        result = self.run_on({
            "lib/url_pattern/url_pattern.h": '#include "lib/url/url.h"\n#include <string>\n',
            "shell/access/table.h": '#include "lib/glob/glob.h"\n',
            "shell/gtk/window.cpp": '#include "shell/core/app.h"\n#include <gtk/gtk.h>\n',
            "src/main.cpp": '#include "shell/gtk/gtk_backend.h"\n#include "src/entry.h"\n',
            "src/assets.cpp": '#include "window_icon_rgba.h"\n',
            "tests/shell/gtk/window_test.cpp": '#include "tests/support/http_server.h"\n'
                                               "#include <X11/Xlib.h>\n",
            "tests/src/generator_test.cpp": '#include "tools/gen/derive.h"\n',
            "bench/floor/main.cpp": "#include <webkit2/webkit2.h>\n",
            "src/platform/win32/net.cpp": "#include <windows.h>\n",
            "tests/src/platform/win32/platform_test.cpp": '#include "src/platform/win32/text.h"\n'
                                               "#include <windows.h>\n",
            "fuzz/window_state/fuzz.cpp": '#include "src/window_state/state_file.h"\n',
            "tools/gen/main.cpp": '#include "tools/gen/derive.h"\n'
                                  'const char* text = "#include \\"src/x.h\\"";\n',
        })
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
