"""The Debian package, tarnwick-desktop_<version>-<revision>_<architecture>.deb, as apt and Debian's
tools see it: its control fields, dependencies that are exactly the packages of the libraries the
program links, the files of the install rules and Debian's own, lintian; then installed into
this system with apt, the installed program run on the X display against a loopback page
server, and removed again, leaving no file of it behind.

Installing needs root (or sudo without a password). Environment: TARNWICK_DEB (the package),
BUILD_DIR (the build it was made from), CMAKE, TARNWICK_PROGRAM=/usr/bin/tarnwick-desktop and
the end-to-end tests' folder on PYTHONPATH (their harness drives the installed program).
"""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import PageServer, Program, main_window, x

PACKAGE = "tarnwick-desktop"
IDENTIFIER = "com.tarnwick.tarnwick"
VERSION = "0.1.2-1"
INSTALLED_PROGRAM = "/usr/bin/tarnwick-desktop"
ICON_CACHE = "/usr/share/icons/hicolor/icon-theme.cache"
# lintian's warnings that stay, each for its reason (the README's install section says them).
ACCEPTED_WARNINGS = {
    # The package is not uploaded to Debian, so there is no bug asking for it to close.
    "initial-upload-closes-no-bugs",
}
PAGE = """<!doctype html><html><head><title>Server page</title></head><body>
<script>
addEventListener('load', () => fetch('/report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded', href: location.href})}));
</script></body></html>"""


def run(*args, check=True, env=None):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=600, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} ended with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def as_root(*args, check=True):
    prefix = [] if os.geteuid() == 0 else ["sudo", "-n"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(*prefix, *args, check=check, env=env)


def package_status():
    result = run("dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE, check=False)
    return result.stdout if result.returncode == 0 else "not-installed"


def depends(field):
    """The package names of a Depends field, without versions or alternatives."""
    return {re.match(r"[a-z0-9][a-z0-9+.-]*", item.strip()).group(0)
            for item in field.split(",")}


class PackageContents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.environ["TARNWICK_DEB"]
        cls.tree = tempfile.mkdtemp(prefix="tarnwick-deb-")
        run("dpkg-deb", "-x", cls.deb, cls.tree)
        cls.fields = {}
        for name in ("Package", "Version", "Architecture", "Section", "Priority", "Maintainer",
                     "Description", "Depends"):
            cls.fields[name] = run("dpkg-deb", "-f", cls.deb, name).stdout.rstrip("\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def files(self, root):
        return sorted("/" + os.path.relpath(os.path.join(folder, name), root)
                      for folder, _, names in os.walk(root) for name in names)

    def test_the_name_is_debians_for_the_package_version_and_architecture(self):
        architecture = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"{PACKAGE}_{VERSION}_{architecture}.deb")
        self.assertEqual(self.fields["Package"], PACKAGE)
        self.assertEqual(self.fields["Version"], VERSION)
        self.assertEqual(self.fields["Architecture"], architecture)

    def test_the_control_fields_describe_the_package(self):
        self.assertEqual(self.fields["Section"], "web")
        self.assertEqual(self.fields["Priority"], "optional")
        self.assertRegex(self.fields["Maintainer"], r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        summary, _, description = self.fields["Description"].partition("\n")
        self.assertTrue(summary and len(summary) <= 80, summary)
        self.assertGreater(len(description.split()), 10, "no long description")

    def test_the_dependencies_are_the_packages_of_the_libraries_the_program_links(self):
        program = os.path.join(self.tree, INSTALLED_PROGRAM.lstrip("/"))
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                            run("readelf", "-d", program).stdout)
        self.assertIn("libwebkit2gtk-4.1.so.0", needed)
        # The libraries of this architecture (the 32-bit ones have the same names).
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").stdout.strip()
        owners = set()
        for library in needed:
            found = run("dpkg-query", "-S", f"*/{multiarch}/{library}").stdout
            owners |= {line.split(":")[0] for line in found.splitlines()
                       if not line.startswith("diversion")}
        dependencies = depends(self.fields["Depends"])
        self.assertEqual(dependencies, owners)
        self.assertTrue({"libwebkit2gtk-4.1-0", "libgtk-3-0"} <= dependencies, dependencies)
        self.assertEqual({name for name in dependencies if name.endswith("-dev")}, set())

    def test_the_files_are_those_of_the_install_rules_and_debians(self):
        prefix = tempfile.mkdtemp(prefix="tarnwick-deb-install-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        for component in ([], ["--component", "debian"]):
            run(os.environ["CMAKE"], "--install", os.environ["BUILD_DIR"], "--prefix",
                os.path.join(prefix, "usr"), *component)
        self.assertEqual(self.files(self.tree), self.files(prefix))
        self.assertIn(f"/usr/share/doc/{PACKAGE}/copyright", self.files(self.tree))
        self.assertIn(f"/usr/share/applications/{IDENTIFIER}.desktop", self.files(self.tree))
        with open(os.path.join(self.tree, f"usr/share/applications/{IDENTIFIER}.desktop"),
                  encoding="utf-8") as entry:
            self.assertIn(f'\nExec="{INSTALLED_PROGRAM}"\n', entry.read())

    def test_the_changelog_is_of_this_version_and_maintainer(self):
        with gzip.open(os.path.join(self.tree, f"usr/share/doc/{PACKAGE}/changelog.Debian.gz"),
                       "rb") as changelog:
            text = changelog.read()
        plain = os.path.join(tempfile.mkdtemp(prefix="tarnwick-changelog-"), "changelog")
        self.addCleanup(shutil.rmtree, os.path.dirname(plain), ignore_errors=True)
        with open(plain, "wb") as file:
            file.write(text)
        for field in ("Version", "Maintainer"):
            with self.subTest(field=field):
                parsed = run("dpkg-parsechangelog", "-l", plain, f"-S{field}").stdout.strip()
                self.assertEqual(parsed, self.fields[field])

    def test_lintian_finds_no_error_and_only_the_accepted_warnings(self):
        result = run("lintian", "--no-tag-display-limit", self.deb, check=False)
        tags = re.findall(r"^([EW]): \S+: (\S+)", result.stdout, re.MULTILINE)
        self.assertEqual([tag for kind, tag in tags if kind == "E"], [], result.stdout)
        self.assertLessEqual({tag for kind, tag in tags if kind == "W"}, ACCEPTED_WARNINGS,
                             result.stdout)


class InstalledWithApt(unittest.TestCase):
    def setUp(self):
        self.assertEqual(package_status(), "not-installed",
                         f"{PACKAGE} is installed already: remove it before this test")
        self.addCleanup(lambda: package_status() != "not-installed" and
                        as_root("dpkg", "--purge", PACKAGE, check=False))

    def test_apt_installs_it_the_installed_program_runs_and_removal_leaves_nothing(self):
        deb = os.path.abspath(os.environ["TARNWICK_DEB"])
        as_root("apt-get", "install", "-y", "--no-install-recommends",
                "-o", "DPkg::Lock::Timeout=300", deb)
        self.assertEqual(package_status(), "installed")
        listed = run("dpkg-query", "-L", PACKAGE).stdout.splitlines()
        files = [path for path in listed if path and not os.path.isdir(path)]
        self.assertIn(INSTALLED_PROGRAM, files)
        for path in files:
            self.assertTrue(os.path.exists(path), path)
        # The icon theme's trigger has rebuilt its cache, which now names the icon.
        if os.path.exists(ICON_CACHE):
            with open(ICON_CACHE, "rb") as cache:
                self.assertIn(IDENTIFIER.encode(), cache.read())

        server = PageServer({"/": PAGE})
        self.addCleanup(server.stop)
        program = Program(server.port)
        self.addCleanup(program.stop)
        window = main_window(program)
        server.report("loaded")
        self.assertEqual(x("xdotool", "getwindowname", str(window)).strip(), "Tarnwick")
        x("xdotool", "windowactivate", "--sync", str(window))
        x("xdotool", "key", "alt+F4")
        status, _, err = program.wait()
        self.assertEqual(status, 0, err)

        as_root("apt-get", "remove", "-y", "-o", "DPkg::Lock::Timeout=300", PACKAGE)
        self.assertEqual(package_status(), "not-installed")
        for path in files:
            self.assertFalse(os.path.lexists(path), f"{path} is still there")
        # A folder that is still there belongs to another package too.
        for folder in (path for path in listed if path and os.path.isdir(path)):
            owners = run("dpkg-query", "-S", folder, check=False)
            self.assertEqual(owners.returncode, 0, f"{folder} is left and belongs to nothing")
        if os.path.exists(ICON_CACHE):
            with open(ICON_CACHE, "rb") as cache:
                self.assertNotIn(IDENTIFIER.encode(), cache.read())


if __name__ == "__main__":
    unittest.main()
