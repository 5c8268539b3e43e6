"""Downloads in the real program: a file the server sends as an attachment, or a PDF, is saved in
the user's download folder under a name no file there has, never over a file of the user's and
never outside the folder, and a download that breaks off leaves nothing behind. The window stays
on its page with a working title bar throughout."""

import os
import shutil
import tempfile
import unittest

from harness import PageServer, Program, Response, main_window, stays, wait_until

# The server's page: it reports that it has loaded, then goes to TARGET, and says where it is
# three seconds later.
PAGE = """<!doctype html><html><head><title>app</title>
<style>body{margin:0} .app{height:100vh;background:#345}</style></head>
<body><div class="app">app</div><script>
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
addEventListener('load', () => {
  report({kind: 'loaded', href: location.href});
  setTimeout(() => { location.href = 'TARGET'; }, 200);
  setTimeout(() => report({kind: 'still-here', href: location.href,
                           bridge: typeof window.__TARNWICK__}), 3000);
});
</script></body></html>"""

REPORT = b"day,figure\nmonday,12\n"
PDF = b"%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"


def attachment(name, body=REPORT, cut=None):
    return Response(body, "text/csv", {"Content-Disposition": f'attachment; filename="{name}"'},
                    cut=cut)


class Downloads(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnwick-e2e-home-")
        self.downloads = os.path.join(self.home, "Downloads")
        os.makedirs(self.downloads)
        self.server = PageServer({
            "/report.csv": attachment("report.csv"),
            "/dotfile": attachment("../../.bashrc"),
            "/broken": attachment("broken.csv", body=b"x" * 1_000_000, cut=1000),
            "/doc.pdf": Response(PDF, "application/pdf"),
        })
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.server.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def files(self):
        return sorted(os.listdir(self.downloads))

    def read(self, name):
        with open(os.path.join(self.downloads, name), "rb") as file:
            return file.read()

    def go(self, target):
        """Starts the program on a page that goes to the target once it has loaded, and checks
        that the window is still on that page, with its bridge, after the download."""
        self.server.pages["/"] = PAGE.replace("TARGET", target)
        self.program = Program(self.server.port, {"HOME": self.home})
        main_window(self.program)
        still = self.server.report("still-here")
        self.assertEqual(still["href"], f"http://127.0.0.1:{self.server.port}/")
        self.assertEqual(still["bridge"], "object")

    def test_a_download_over_a_file_of_the_same_name_keeps_the_file_and_saves_a_numbered_copy(self):
        with open(os.path.join(self.downloads, "report.csv"), "wb") as file:
            file.write(b"the user's own figures")
        self.go("/report.csv")
        wait_until(lambda: "report (1).csv" in self.files(), what="the numbered download")
        self.assertEqual(self.read("report.csv"), b"the user's own figures")
        wait_until(lambda: self.read("report (1).csv") == REPORT, what="the whole download")
        stays(lambda: self.files() == ["report (1).csv", "report.csv"], seconds=1,
              what="only the two files")

    def test_a_name_that_leaves_the_folder_is_saved_inside_it(self):
        self.go("/dotfile")
        # WebKit gives the name the extension of the answer's type.
        wait_until(lambda: self.files() == ["bashrc.csv"], what="the download inside the folder")
        wait_until(lambda: self.read("bashrc.csv") == REPORT, what="the whole download")
        self.assertFalse(os.path.exists(os.path.join(self.home, ".bashrc")))

    def test_a_download_that_breaks_off_leaves_nothing(self):
        self.go("/broken")
        wait_until(lambda: any(path == "/broken" for path, _ in self.server.requests),
                   what="the download asked for")
        stays(lambda: not any(not name.endswith(".part") for name in self.files()), seconds=3,
              what="no finished file")
        wait_until(lambda: self.files() == [], what="the partial file removed")

    def test_a_pdf_is_saved_and_the_window_stays_on_its_page(self):
        self.go("/doc.pdf")
        wait_until(lambda: self.files() == ["doc.pdf"], what="the PDF saved")
        wait_until(lambda: self.read("doc.pdf") == PDF, what="the whole PDF")


if __name__ == "__main__":
    unittest.main()
