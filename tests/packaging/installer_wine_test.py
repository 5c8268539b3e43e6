"""The Windows installer, tarnwick-desktop-<version>-setup.exe, run under Wine in a Wine prefix of
its own, made fresh for this run: a silent installation and everything it puts in place (read
back with `wine reg query` and from the shortcut file), the installed program started from the
shortcut's target, an installation over an older one, the silent uninstallation, and the
installer's pages walked through on the X display when TARNWICK_INSTALLER_PAGES is set.

Environment: TARNWICK_WINE (scripts/wine.sh), TARNWICK_INSTALLER (the setup program),
TARNWICK_INSTALLER_STAGE (the folder of the files it must install), TARNWICK_ARTIFACTS (where
the screenshots of the pages go). xdotool and ImageMagick's import for the pages.
"""

import collections
import filecmp
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from shell_link import ShellLink

PRODUCT = "Tarnwick"
VERSION = "0.1.2"
IDENTIFIER = "com.tarnwick.tarnwick"
PROGRAM = "tarnwick-desktop.exe"
LOADER = "WebView2Loader.dll"
UNINSTALLER = "uninstall.exe"
UNINSTALL_ROOT = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + "\\" + IDENTIFIER
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MISSING_RUNTIME_MESSAGE = (
    "Failed to setup app: error encountered during setup hook: "
    "could not find the WebView2 Runtime\n"
)

wine_root = None


def setUpModule():
    global wine_root
    wine_root = tempfile.mkdtemp(prefix="tarnwick-installer-wine-")
    # scripts/wine.sh makes the prefix on its first run.
    wine("cmd", "/c", "exit")


def tearDownModule():
    subprocess.run(["wineserver", "-k"], env=wine_env(), check=False)
    shutil.rmtree(wine_root, ignore_errors=True)


def wine_env():
    env = dict(os.environ)
    env["TARNWICK_WINE_ROOT"] = wine_root
    env["WINEPREFIX"] = os.path.join(wine_root, "prefix")
    return env


def wine(*args, check=True, timeout=120):
    result = subprocess.run([os.environ["TARNWICK_WINE"], *args], env=wine_env(),
                            capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} ended with {result.returncode}: {result.stdout}{result.stderr}")
    return result


def wait_for_wine():
    """Returns when every process of the prefix has ended (an uninstaller runs on from a copy of
    itself after the one started has ended)."""
    subprocess.run(["wineserver", "-w"], env=wine_env(), check=True, timeout=120)


def wait_until(predicate, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.2)


def unix_path(windows_path):
    drive, rest = windows_path.split(":", 1)
    assert drive.upper() == "C", windows_path
    return os.path.join(wine_root, "prefix", "drive_c", *rest.strip("\\").split("\\"))


def known_folder(variable):
    return wine("cmd", "/c", "echo", f"%{variable}%").stdout.strip()


def registry_values(key):
    """The values of a key as {name: (type, data)}, or None when the key does not exist."""
    result = wine("reg", "query", key, check=False)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        if line.startswith("    "):
            name, kind, data = (line.strip().split("    ", 2) + [""])[:3]
            values[name] = (kind, data)
    return values


def registry_subkeys(key):
    """The names of a key's subkeys."""
    full = key.replace("HKCU\\", "HKEY_CURRENT_USER\\", 1) + "\\"
    lines = wine("reg", "query", key, check=False).stdout.splitlines()
    return sorted(line.strip()[len(full):] for line in lines
                  if line.strip().upper().startswith(full.upper()))


def find_window(title, timeout=60):
    """The one visible window of that title, once it shows; the test fails after the timeout
    with the windows there are."""
    deadline = time.monotonic() + timeout
    while True:
        search = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                capture_output=True, text=True, timeout=30)
        found = search.stdout.split()
        if len(found) == 1:
            return found[0]
        if time.monotonic() > deadline:
            names = subprocess.run(["sh", "-c", "for w in $(xdotool search --name .); do "
                                    "echo $w $(xdotool getwindowname $w); done"],
                                   capture_output=True, text=True, timeout=30).stdout
            raise AssertionError(f"no window {title!r} (found {found}, {search.stderr}); "
                                 f"windows: {names}")
        time.sleep(0.2)


def window_shot(window, output):
    """A picture of the window cut out of the screen's (the root window's, which is there
    however the window's own drawing goes)."""
    result = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"window {window} cannot be read: {result.stderr}")
    info = result.stdout
    place = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        place[key] = int(info.split(key + ":", 1)[1].split()[0])
    crop = (f"{place['Width']}x{place['Height']}"
            f"+{place['Absolute upper-left X']}+{place['Absolute upper-left Y']}")
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", output],
                   capture_output=True, timeout=60, check=True)


def press_return(window):
    subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=30, check=False)
    # The window may be gone before the key's release reaches it (the last page's button).
    subprocess.run(["xdotool", "key", "--window", window, "Return"], timeout=30, check=False)


def install(*args):
    result = wine(os.environ["TARNWICK_INSTALLER"], "/S", *args, check=False, timeout=180)
    wait_for_wine()
    return result


def installed_folder():
    return os.path.join(unix_path(known_folder("LOCALAPPDATA")), "Programs", PRODUCT)


def shortcut_path():
    return os.path.join(unix_path(known_folder("APPDATA")), "Microsoft", "Windows", "Start Menu",
                        "Programs", PRODUCT + ".lnk")


def folder_kib(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)) / 1024


class SilentInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result = install()
        cls.local = known_folder("LOCALAPPDATA")
        cls.folder_windows = cls.local + "\\Programs\\" + PRODUCT
        cls.folder = unix_path(cls.folder_windows)

    def test_the_program_and_its_loader_are_installed_with_the_uninstaller(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), sorted([PROGRAM, LOADER, UNINSTALLER]))
        stage = os.environ["TARNWICK_INSTALLER_STAGE"]
        for name in (PROGRAM, LOADER):
            with self.subTest(file=name):
                self.assertTrue(filecmp.cmp(os.path.join(stage, name),
                                            os.path.join(self.folder, name), shallow=False))

    def test_the_uninstall_entry_holds_every_value(self):
        values = registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(values, "no uninstall entry")
        uninstaller = f'"{self.folder_windows}\\{UNINSTALLER}"'
        expected = {
            "DisplayName": ("REG_SZ", PRODUCT),
            "DisplayVersion": ("REG_SZ", VERSION),
            "Publisher": ("REG_SZ", "tarnwick"),
            "DisplayIcon": ("REG_SZ", f"{self.folder_windows}\\{PROGRAM},0"),
            "InstallLocation": ("REG_SZ", self.folder_windows),
            "UninstallString": ("REG_SZ", uninstaller),
            "QuietUninstallString": ("REG_SZ", uninstaller + " /S"),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        estimated = values.pop("EstimatedSize", None)
        self.assertEqual(values, expected)
        # In KiB, as "Installed apps" shows it: the installed files, each rounded down.
        self.assertIsNotNone(estimated, "no EstimatedSize")
        self.assertEqual(estimated[0], "REG_DWORD")
        self.assertAlmostEqual(int(estimated[1], 16), folder_kib(self.folder), delta=3)

    def test_the_start_menu_shortcut_starts_the_installed_program(self):
        with open(shortcut_path(), "rb") as file:
            link = ShellLink(file.read())
        program = f"{self.folder_windows}\\{PROGRAM}"
        self.assertEqual(link.local_base_path.lower(), program.lower())
        self.assertEqual(link.strings.get("working_dir", "").lower(), self.folder_windows.lower())
        self.assertEqual(link.strings.get("icon_location", "").lower(), program.lower())
        self.assertEqual(link.icon_index, 0)
        self.assertEqual(link.strings.get("arguments", ""), "")

    def test_the_shortcut_carries_the_programs_app_user_model_id(self):
        with open(shortcut_path(), "rb") as file:
            link = ShellLink(file.read())
        if not link.properties:
            # The installer sets the ID through the shell link's property store, which Wine's
            # shell link accepts and does not write into the file.
            self.skipTest("the shell link of this system writes no property store")
        self.assertEqual(link.app_user_model_id, IDENTIFIER)

    def test_the_installed_program_runs_to_the_missing_runtime_dialog(self):
        with open(shortcut_path(), "rb") as file:
            target = ShellLink(file.read()).local_base_path
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)
            env = wine_env()
            env["TARNWICK_PORT"] = str(listener.getsockname()[1])
            program = subprocess.Popen([os.environ["TARNWICK_WINE"], target], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                listener.settimeout(60)
                connection, _ = listener.accept()  # the server probe
                connection.close()
                if os.environ.get("DISPLAY"):
                    dialog = find_window("Error")
                    time.sleep(1)  # drawn
                    press_return(dialog)
                _, stderr = program.communicate(timeout=60)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()
        self.assertEqual(stderr, MISSING_RUNTIME_MESSAGE)
        self.assertEqual(program.returncode, 101)


class InstallAgainAndUninstall(unittest.TestCase):
    def test_installing_over_an_older_version_replaces_it_and_keeps_one_entry(self):
        self.assertEqual(install().returncode, 0)
        folder = installed_folder()
        # What an older version would have left: another program and version in the entry.
        with open(os.path.join(folder, PROGRAM), "wb") as file:
            file.write(b"MZ an older program")
        wine("reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.1.1", "/f")
        entries_before = registry_subkeys(UNINSTALL_ROOT)

        self.assertEqual(install().returncode, 0)

        self.assertEqual(registry_subkeys(UNINSTALL_ROOT), entries_before)
        self.assertEqual([k for k in entries_before if k.lower() == IDENTIFIER], [IDENTIFIER])
        self.assertEqual(registry_values(UNINSTALL_KEY)["DisplayVersion"], ("REG_SZ", VERSION))
        stage = os.environ["TARNWICK_INSTALLER_STAGE"]
        self.assertTrue(filecmp.cmp(os.path.join(stage, PROGRAM), os.path.join(folder, PROGRAM),
                                    shallow=False))
        self.assertEqual(sorted(os.listdir(folder)), sorted([PROGRAM, LOADER, UNINSTALLER]))

    def test_silent_uninstall_removes_what_was_installed_and_keeps_the_users_data(self):
        self.assertEqual(install().returncode, 0)
        folder = installed_folder()
        # The user's data: the window-state file and the web view's profile.
        state = os.path.join(unix_path(known_folder("APPDATA")), IDENTIFIER, ".window-state.json")
        profile = os.path.join(unix_path(known_folder("LOCALAPPDATA")), IDENTIFIER, "EBWebView",
                               "Local State")
        for path, text in ((state, '{"main":{"width":1200}}'), (profile, "{}")):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
        quiet = registry_values(UNINSTALL_KEY)["QuietUninstallString"][1]
        uninstaller, argument = quiet.rsplit(" ", 1)

        result = wine(uninstaller.strip('"'), argument, check=False)
        # The uninstaller runs on from a copy of itself after the one started has ended.
        wait_until(lambda: not os.path.exists(folder) and registry_values(UNINSTALL_KEY) is None,
                   "the uninstaller to finish")

        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(folder), os.listdir(folder) if os.path.isdir(folder) else "")
        self.assertFalse(os.path.exists(shortcut_path()))
        self.assertIsNone(registry_values(UNINSTALL_KEY))
        with open(state, encoding="utf-8") as file:
            self.assertEqual(file.read(), '{"main":{"width":1200}}')
        self.assertTrue(os.path.isfile(profile))


def link_pixels(picture):
    """How many pixels of a picture of the finish page, right of the page's own picture, have
    the colour of its link (navy, 000080)."""
    shot = subprocess.run(["convert", picture, "-crop", "+200+0", "+repage", "-depth", "8",
                           "ppm:-"], capture_output=True, check=True, timeout=30).stdout
    magic, size, maximum, pixels = shot.split(b"\n", 3)
    width, height = (int(number) for number in size.split())
    if magic != b"P6" or maximum != b"255" or len(pixels) != width * height * 3:
        raise AssertionError("not an 8-bit PPM picture")
    counts = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels), 3))
    return sum(n for (r, g, b), n in counts.items() if r < 40 and g < 40 and 100 < b < 160)


@unittest.skipUnless(os.environ.get("DISPLAY") and os.environ.get("TARNWICK_INSTALLER_PAGES"),
                     "the pages are walked through with TARNWICK_INSTALLER_PAGES=1 on an X display")
class InstallerPages(unittest.TestCase):
    """The installer as a user runs it: welcome, folder, progress and finish pages, each taken as
    a screenshot, walked through with the Return key. Only on request (it is for looking at the
    pages): in the runs on this shared machine its later cases have at times found no window,
    which has not been told apart from another session's X server taking the display number."""

    def walk(self, name):
        installer = subprocess.Popen([os.environ["TARNWICK_WINE"], os.environ["TARNWICK_INSTALLER"]],
                                     env=wine_env(), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.addCleanup(lambda: installer.poll() is None and installer.kill())
        window = find_window(f"{PRODUCT} Setup")
        artifacts = os.environ.get("TARNWICK_ARTIFACTS", tempfile.gettempdir())
        os.makedirs(artifacts, exist_ok=True)
        link = 0
        for page in ("welcome", "folder", "progress", "finish"):
            # The progress page moves on by itself only when asked: Return on each page.
            time.sleep(2)  # drawn
            picture = os.path.join(artifacts, f"installer-{name}-{page}.png")
            window_shot(window, picture)
            if page == "finish":
                link = link_pixels(picture)
            press_return(window)
        installer.communicate(timeout=60)
        wait_for_wine()
        self.assertEqual(installer.returncode, 0)
        self.assertIsNotNone(registry_values(UNINSTALL_KEY))
        return link

    def test_the_finish_page_links_the_runtime_only_when_it_is_missing(self):
        missing = self.walk("without-runtime")
        wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/d", "120.0.2210.91", "/f")
        self.addCleanup(wine, "reg", "delete", RUNTIME_KEY, "/f", check=False)
        present = self.walk("with-runtime")
        self.assertGreater(missing, 100, "no download link on the finish page")
        self.assertEqual(present, 0, "a download link although the runtime is there")


def load_tests(loader, tests, pattern):
    """The silent installation's results first, then installing again and uninstalling, then
    (on request) the pages."""
    del tests, pattern
    return unittest.TestSuite(loader.loadTestsFromTestCase(case)
                              for case in (SilentInstall, InstallAgainAndUninstall, InstallerPages))


if __name__ == "__main__":
    unittest.main()
