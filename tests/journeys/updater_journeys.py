"""Updater bringing an installed Torvane up to a new version published on a
loopback web server, as a user's machine runs it: the built program started in
its own folder with its settings file, under a virtual display."""
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import desktop

BIN = os.environ["TORVANE_BIN_DIR"]
TOOLS = os.environ["TORVANE_TOOLS_DIR"]
SHOTS = os.environ.get("JOURNEY_SHOTS", tempfile.gettempdir())


class Publisher:
    """A web server on loopback serving one folder, and the publisher's key."""

    def __init__(self, root):
        self.root = os.path.join(root, "site")
        os.makedirs(self.root)
        folder = self.root

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=folder, **k)

            def log_message(self, *a):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, address):
                # A client that hangs up early (a probe, a stopped transfer) is no fault.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, address)

        self.server = Server(("127.0.0.1", 0), Quiet)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.key = os.path.join(root, "publisher.key")
        self.public_key = self.tool("keygen", self.key).strip()

    def tool(self, *arguments):
        result = subprocess.run([os.path.join(TOOLS, "update_sign"), *arguments],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("update_sign %s: %s" % (" ".join(arguments), result.stderr))
        return result.stdout

    def publish(self, version, payloads):
        """Publishes version with payloads {file name: bytes}, each replacing
        the installed file of that name: hashed, then signed."""
        files = ""
        for name, data in payloads.items():
            with open(os.path.join(self.root, name), "wb") as out:
                out.write(data)
            files += ('<FILE name="%s" location="%%app%%%s"><ACTION type="download"><LOCATION>'
                      '%s%s</LOCATION></ACTION><ACTION type="copy"><OLDLOCATION>%%updatertemp%%%s'
                      '</OLDLOCATION><NEWLOCATION>%%app%%%s</NEWLOCATION><OVERWRITE>true'
                      '</OVERWRITE></ACTION></FILE>' % (name, name, self.url, name, name, name))
        description = os.path.join(self.root, "update.xml")
        with open(description, "w") as out:
            out.write("<UPDATEINFO><GENERAL><VERSION>%s</VERSION><SELFUPDATE>false</SELFUPDATE>"
                      "</GENERAL><FILES>%s</FILES></UPDATEINFO>" % (version, files))
        self.tool("hash", description, self.root)
        self.tool("sign", self.key, description)
        return self.url + "update.xml"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def program_of_version(source, version, target):
    """Writes target: the program source as its release `version` is built, the
    version block that the build embedded there with the file and product
    version set to version (the block keeps its size, the rest its bytes)."""
    with tempfile.TemporaryDirectory() as work:
        block = os.path.join(work, "block")
        objcopy("--dump-section", VERSION_SECTION + "=" + block, source, os.path.join(work, "out"))
        with open(block, "rb") as f:
            old = f.read()
        lines = old.rstrip(b"\0").split(b"\n")
        for i, line in enumerate(lines):
            key, tab, _ = line.partition(b"\t")
            if tab and key.lower().endswith((b"\\fileversion", b"\\productversion")):
                lines[i] = key + tab + version.encode()
        new = b"\n".join(lines)
        if len(new) >= len(old):
            raise AssertionError("version %s does not fit the program's version block" % version)
        with open(block, "wb") as out:
            out.write(new.ljust(len(old), b"\0"))
        objcopy("--update-section", VERSION_SECTION + "=" + block, source, target)
    os.chmod(target, 0o755)


VERSION_SECTION = ".torvane_version"


def objcopy(*arguments):
    result = subprocess.run(["objcopy", *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("objcopy %s: %s" % (" ".join(arguments), result.stderr))


def logged_version(log):
    """The installed program's version as the updater's log reports it, read
    from the program's own version block at the start of a run."""
    for line in log.splitlines():
        if "Application data - current version:" in line:
            return line.split(":", 1)[1].strip()
    return None


def tree(folder):
    """Every file of the application with the SHA-256 of its bytes (the
    updater's own folder, where it keeps its log and downloads, left out)."""
    found = {}
    for base, folders, names in os.walk(folder):
        if "Updater" in folders:
            folders.remove("Updater")
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class UpdaterJourneys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = desktop.Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="updater-journey-")
        self.publisher = Publisher(self.root)
        # Torvane 1.0 as installed: the built program, its data, and the
        # updater beside it with its settings.
        self.app = os.path.join(self.root, "Torvane")
        os.makedirs(self.app)
        program_of_version(os.path.join(BIN, "torvane"), "1.0.0.0",
                           os.path.join(self.app, "torvane"))
        with open(os.path.join(self.app, "readme.txt"), "w") as out:
            out.write("Torvane 1.0\n")
        self.updater = os.path.join(self.app, "Updater")
        os.makedirs(self.updater)
        shutil.copy2(os.path.join(BIN, "updater"), os.path.join(self.updater, "updater"))
        self.env = self.display.environment()
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data")):
            self.env[name] = os.path.join(self.root, sub)
            os.makedirs(self.env[name])
        self.env["LANG"] = "C"
        self.env.pop("LC_ALL", None)
        self.env.pop("LC_MESSAGES", None)

    def tearDown(self):
        self.publisher.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def settings(self, url, mode):
        path = os.path.join(self.updater, "updatersettings.ini")
        with open(path, "w", newline="") as out:
            out.write("[APPLICATION]\r\nNAME=Torvane\r\nVERSION=1.0\r\nLOCATION=%s\r\n"
                      "[UPDATER]\r\nRUNMODE=%s\r\n[UPDATEINFO]\r\nURL=%s\r\nPUBLICKEY=%s\r\n" %
                      (os.path.join(self.app, "torvane"), mode, url, self.publisher.public_key))
        return path

    def run_updater(self, *arguments):
        return subprocess.run([os.path.join(self.updater, "updater"), *arguments],
                              cwd=self.updater, env=self.env, capture_output=True, text=True,
                              timeout=300)

    def log(self):
        path = os.path.join(self.updater, "Updater log for Torvane.txt")
        return text(path) if os.path.exists(path) else ""

    def read(self, *parts):
        with open(os.path.join(*parts), "rb") as f:
            return f.read()

    def new_release(self):
        """Release 2.0: the program built as version 2.0.0.0, and a new readme."""
        program = os.path.join(self.root, "torvane-2.0")
        program_of_version(os.path.join(BIN, "torvane"), "2.0.0.0", program)
        new_program = self.read(program)
        return new_program, {"torvane": new_program, "readme.txt": b"Torvane 2.0\n"}

    def test_a_check_then_a_hidden_run_bring_the_installed_copy_to_the_new_version(self):
        new_program, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        settings = self.settings(url, "hidden")

        # Asked first only whether there is something new: it answers yes and changes nothing.
        before = tree(self.app)
        check = self.run_updater("-checkforupdates")
        self.assertEqual(check.returncode, 1, check.stderr)
        self.assertEqual(tree(self.app), before)

        run = self.run_updater()
        log = self.log()
        self.assertEqual(run.returncode, 0, run.stderr + log)
        self.assertEqual(logged_version(log), "1.0.0.0", "the installed version as it started")
        self.assertEqual(self.read(self.app, "torvane"), new_program, log)
        self.assertEqual(self.read(self.app, "readme.txt"), b"Torvane 2.0\n")
        self.assertIn("VERSION=2.0", text(settings))
        self.assertTrue(os.access(os.path.join(self.app, "torvane"), os.X_OK),
                        "the new program can still be started")

        # Now up to date: the check says there is nothing new, and the next
        # run reads the new version from the installed program.
        again = self.run_updater("-checkforupdates")
        self.assertEqual(again.returncode, 2, again.stderr)
        after = tree(self.app)
        self.assertEqual(self.run_updater().returncode, 0)
        self.assertEqual(logged_version(self.log()), "2.0.0.0", self.log())
        self.assertEqual(tree(self.app), after, "a run with nothing new changes nothing")

    def test_a_tampered_payload_is_refused_and_nothing_changes(self):
        _, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        with open(os.path.join(self.publisher.root, "readme.txt"), "wb") as out:
            out.write(b"Torvane 2.0 with something added\n")
        settings = self.settings(url, "hidden")
        written = text(settings)
        before = tree(self.app)

        run = self.run_updater()
        self.assertEqual(run.returncode, 0, run.stderr)
        log = self.log()
        self.assertIn("Download refused (its SHA-256 is not the one the update description gives)",
                      log)
        self.assertEqual(tree(self.app), before, log)
        self.assertEqual(text(settings), written, "no new version is recorded")


if __name__ == "__main__":
    unittest.main(verbosity=2)
