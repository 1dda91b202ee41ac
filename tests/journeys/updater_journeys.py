"""Updater bringing an installed Torvane up to a new version published on a
loopback web server, as a user's machine runs it: the built program started in
its own folder with its settings file, under a virtual display."""
import hashlib
import http.server
import os
import shutil
import signal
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

    def publish(self, version, payloads, rollback=False, files_after="", events="",
                scramble_key=None):
        """Publishes version with payloads {file name: bytes}, each replacing
        the installed file of that name: hashed, then signed. With rollback
        the install keeps what it replaces, for a restore. files_after: FILE
        records after the payloads'; events: the children of EVENTS. With
        scramble_key the hashed description is scrambled with it, and the
        scrambled file ("update.enc.xml") is signed and served."""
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
                      "<ENABLEROLLBACK>%s</ENABLEROLLBACK></GENERAL><FILES>%s%s</FILES>"
                      "<EVENTS>%s</EVENTS></UPDATEINFO>" %
                      (version, "true" if rollback else "false", files, files_after, events))
        self.tool("hash", description, self.root)
        if scramble_key is not None:
            served = os.path.join(self.root, "update.enc.xml")
            result = subprocess.run([os.path.join(TOOLS, "scramble"), scramble_key, description,
                                     served], capture_output=True, text=True)
            if result.returncode != 0:
                raise AssertionError("scramble: %s" % result.stderr)
            self.tool("sign", self.key, served)
            return self.url + "update.enc.xml"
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


# What a person sees of a window, told from its pixels.
def dark(picture, box):
    """The pixels of dark text (or lines) inside box."""
    return sum(n for (r, g, b), n in picture.colours(box).items() if max(r, g, b) < 100)


def drawn(picture, box):
    """Whether a window is painted over box: the bare screen is black, which
    would count as dark text."""
    return sum(n for (r, g, b), n in picture.colours(box).items()
               if max(r, g, b) >= 160) > box[2] * box[3] // 2


def filled(picture, box):
    """The longest row of a progress bar's fill (the highlight blue) inside box."""
    x0, y0, w, h = box
    longest = 0
    for y in range(y0, y0 + h):
        run = 0
        for x in range(x0, x0 + w):
            r, g, b = picture.pixel(x, y)
            run = run + 1 if b >= 140 and b - r >= 80 else 0
            longest = max(longest, run)
    return longest


def inside(window_box, x, y, w, h):
    """A box given from the window's top left corner (no window manager draws a frame)."""
    return window_box[0] + x, window_box[1] + y, w, h


def centre(box):
    return box[0] + box[2] // 2, box[1] + box[3] // 2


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
    """Torvane 1.0 installed with its updater, a publisher and the display:
    what every updater journey starts from (the journeys themselves are in
    subclasses, so that other journey files can start from here too)."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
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
        self.program = "torvane"
        program_of_version(os.path.join(BIN, "torvane"), "1.0.0.0",
                           os.path.join(self.app, self.program))
        for name in os.listdir(BIN):  # the data folders the program reads at start-up
            if os.path.isdir(os.path.join(BIN, name)):
                shutil.copytree(os.path.join(BIN, name), os.path.join(self.app, name))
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

    def settings(self, url, mode, updater=(), more=""):
        """The updater's settings file; updater: more lines of its UPDATER
        section, more: further sections."""
        path = os.path.join(self.updater, "updatersettings.ini")
        with open(path, "w", newline="") as out:
            out.write("[APPLICATION]\r\nNAME=Torvane\r\nVERSION=1.0\r\nLOCATION=%s\r\n"
                      "[UPDATER]\r\nRUNMODE=%s\r\n%s[UPDATEINFO]\r\nURL=%s\r\nPUBLICKEY=%s\r\n%s" %
                      (os.path.join(self.app, self.program), mode,
                       "".join(line + "\r\n" for line in updater), url,
                       self.publisher.public_key, more))
        return path

    def start_updater(self, *arguments):
        """The updater started as from its icon or a command line, left running."""
        output = open(os.path.join(self.root, "updater-output.txt"), "ab")
        process = subprocess.Popen([os.path.join(self.updater, "updater"), *arguments],
                                   cwd=self.updater, env=self.env, stdout=output,
                                   stderr=subprocess.STDOUT)
        output.close()

        def stop():
            if process.poll() is None:
                process.kill()
            process.wait()
        self.addCleanup(stop)
        return process

    def ended(self, process, what):
        """The exit code of a started updater once it has ended by itself."""
        desktop.wait_for(what, lambda: process.poll() is not None)
        return process.returncode

    def press(self, box):
        """A click in the middle of box. Not through Display.click: its synced
        move waits out xdotool's limit (about 15 s) when the pointer already
        rests there, as it does on a button pressed twice."""
        x, y = centre(box)
        self.display.xdotool("mousemove", str(x), str(y), "click", "1")

    def shot_when(self, name, what, condition):
        """Screenshots until condition(picture) holds; the last one is kept as name."""
        path = os.path.join(SHOTS, "updater-" + name + ".png")
        return desktop.wait_for(what, lambda: (lambda p: condition(p) and p)(
            self.display.screenshot(path)))

    def run_updater(self, *arguments):
        return subprocess.run([os.path.join(self.updater, "updater"), *arguments],
                              cwd=self.updater, env=self.env, capture_output=True, text=True,
                              timeout=desktop.scaled(300))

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
        return new_program, {self.program: new_program, "readme.txt": b"Torvane 2.0\n"}


class UpdaterRunJourneys(UpdaterJourneys):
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
        signed = payloads["readme.txt"]
        # Changed bytes of the signed size fail the SHA-256; more bytes are
        # cut at the size the description gives.
        for tampered, reason in (
                (signed.swapcase(),
                 "Download refused (its SHA-256 is not the one the update description gives)"),
                (signed + b"with something added\n",
                 "Download refused (it is larger than the %d bytes the update description "
                 "gives for it)" % len(signed))):
            with open(os.path.join(self.publisher.root, "readme.txt"), "wb") as out:
                out.write(tampered)
            settings = self.settings(url, "hidden")
            written = text(settings)
            before = tree(self.app)

            run = self.run_updater()
            self.assertEqual(run.returncode, 3, run.stderr)  # failed, nothing installed
            log = self.log()
            self.assertIn(reason, log)
            self.assertEqual(tree(self.app), before, log)
            self.assertEqual(text(settings), written, "no new version is recorded")

    def test_the_restore_puts_the_previous_version_back(self):
        # The restore first closes every running program of the application's
        # name; copies of Torvane may run beside the journeys, so this one
        # has a name of its own.
        self.program = "torvane-journey-%d" % os.getpid()
        os.rename(os.path.join(self.app, "torvane"), os.path.join(self.app, self.program))
        new_program, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads, rollback=True)
        settings = self.settings(url, "hidden")
        written = text(settings)
        before = tree(self.app)
        run = self.run_updater()
        self.assertEqual(run.returncode, 0, run.stderr + self.log())
        self.assertEqual(self.read(self.app, self.program), new_program, self.log())

        # Torvane 2.0 is in use while the person asks for the restore and
        # presses Restore; asked to close it, Yes (Return); then Close.
        program = subprocess.Popen([os.path.join(self.app, self.program)], cwd=self.app,
                                   env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and program.kill() or program.wait())
        # Up with its first document: its data read, no message of its own to come.
        self.display.wait_window("^Torvane6 - ", program.pid)
        restore = self.start_updater("-restore")
        window = self.display.wait_window("Updater - Restore", restore.pid)
        box = self.display.geometry(window)
        explanation = inside(box, 10, 11, 340, 98)
        bar = inside(box, 10, 146, 340, 23)
        restore_button = inside(box, 186, 179, 75, 23)
        close_button = inside(box, 273, 179, 75, 23)
        # Torvane's own windows (its splash, its messages) may come up over the
        # restore window at any time, and no window manager keeps the window in
        # use on top: it is raised before each look and each click.
        def on_top():
            self.display.xdotool("windowraise", window, check=False)
            return self.display.screenshot(os.path.join(SHOTS, "updater-restore.png"))
        shown = desktop.wait_for("the restore window drawn", lambda: (
            lambda p: drawn(p, explanation) and dark(p, explanation) > 300 and p)(on_top()))
        self.assertEqual(filled(shown, bar), 0, "nothing restored yet")
        self.display.xdotool("windowraise", window, check=False)
        self.press(restore_button)
        question = self.display.wait_window("^Close application$", restore.pid)
        title = inside(self.display.geometry(question), 12, 0, 226, 58)
        self.shot_when("restore-close-question", "the question drawn",
                       lambda p: dark(p, title) > 200)
        self.display.focus(question)
        self.display.keys("Return")
        self.assertIsNotNone(self.ended(program, "Torvane closed for the restore"))
        # The bar fills before the restore's report comes; then Close can be pressed.
        done = self.shot_when("restore-done", "the restore's bar filled and Close usable",
                              lambda p: filled(p, bar) >= 320 and dark(p, close_button) > 0)
        self.assertEqual(dark(done, restore_button), 0, "Restore is done with")
        self.press(close_button)
        self.assertEqual(self.ended(restore, "the restore window closed"), 0)

        self.assertEqual(tree(self.app), before, "every file is as it was")
        self.assertEqual(text(settings), written, "the settings name the previous version")

    def test_the_wizard_is_led_through_its_pages_to_the_new_version(self):
        new_program, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        settings = self.settings(url, "full")
        wizard = self.start_updater()
        window = self.display.wait_window("Update Torvane", wizard.pid)
        box = self.display.geometry(window)
        w, h = box[2], box[3]
        next_button = inside(box, w - 177, h - 33, 80, 23)  # Finish takes its place at the end
        watermark = inside(box, 0, 0, 164, 314)
        page_text = inside(box, 170, 10, w - 180, 280)
        body_text = inside(box, 10, 70, w - 20, 230)

        heading = inside(box, 0, 0, w, 58)
        seen = []

        def page(name, what, condition):
            # A page is left with Next once Next can be pressed; the next one
            # is told by its heading, which differs from the page before.
            def ready(p):
                top = bytes(b for y in range(heading[1], heading[1] + heading[3])
                            for b in p.rows[y][3 * heading[0]:3 * (heading[0] + heading[2])])
                if seen and top == seen[-1]:
                    return False
                if drawn(p, next_button) and dark(p, next_button) > 0 and condition(p):
                    seen.append(top)
                    return True
                return False
            return self.shot_when("wizard-" + name, what, ready)

        welcome = page("welcome", "the welcome page", lambda p: dark(p, page_text) > 500)
        self.assertGreater(len(welcome.colours(watermark)), 50, "the picture beside the welcome")
        # Return goes on, as Next is the default button (the other pages are clicked).
        self.display.focus(window)
        self.display.keys("Return")
        page("check", "the check's answer", lambda p: dark(p, body_text) > 800)
        self.assertEqual(self.read(self.app, "readme.txt"), b"Torvane 1.0\n",
                         "nothing changes before the person goes on")
        self.press(next_button)
        download = page("download", "the download's bars filled",
                        lambda p: filled(p, body_text) >= 300)
        self.assertGreater(dark(download, body_text), 500, "the download page explains itself")
        self.press(next_button)
        page("install", "the install's bars filled", lambda p: filled(p, body_text) >= 300)
        self.press(next_button)
        page("finish", "the finish page", lambda p: filled(p, page_text) == 0 and
                 len(p.colours(watermark)) > 50 and dark(p, page_text) > 300)
        self.press(next_button)
        self.assertEqual(self.ended(wizard, "the wizard closed"), 0, self.log())

        self.assertEqual(self.read(self.app, "torvane"), new_program, self.log())
        self.assertEqual(self.read(self.app, "readme.txt"), b"Torvane 2.0\n")
        self.assertIn("VERSION=2.0", text(settings))

    def test_the_silent_run_shows_its_tray_icon_and_notices_and_installs(self):
        new_program, payloads = self.new_release()
        url = self.publisher.publish("2.0", payloads)
        # The notices in a window of their own, on a skin of one colour.
        skin_colour = (40, 110, 60)
        skin = os.path.join(self.updater, "notifier.png")
        desktop.Picture(200, 80, [bytearray(skin_colour * 200) for _ in range(80)]).save_png(skin)
        settings = self.settings(url, "silent", updater=["CUSTOMNOTIFY=true"],
                                 more="[NOTIFY]\r\nSKIN=%s\r\nTITLERECT=10,10,190,30\r\n"
                                      "DESCRIPTIONRECT=10,35,190,70\r\nSHOWTIME=20\r\n" % skin)
        tray = self.notification_area()
        empty = self.display.screenshot(os.path.join(self.root, "empty-tray.png")).colours(tray)

        silent = self.start_updater()
        self.shot_when("silent-tray", "the updater's icon in the notification area",
                       lambda p: len(p.colours(tray)) > len(empty) + 10)
        x, y = 1280 - 200 - 10, 1024 - 80 - 10  # the lower right of the screen
        notifier = self.shot_when(
            "silent-notifier", "a notice at the lower right",
            lambda p: p.colours((x, y, 200, 80)).get(skin_colour, 0) > 200 * 80 // 2)
        self.assertGreater(len(notifier.colours((x + 10, y + 10, 180, 20))), 1,
                           "the notice has its title")
        self.assertEqual(self.ended(silent, "the silent run's end"), 0, self.log())

        self.assertEqual(self.read(self.app, "torvane"), new_program, self.log())
        self.assertEqual(self.read(self.app, "readme.txt"), b"Torvane 2.0\n")
        self.assertIn("VERSION=2.0", text(settings))

    def test_a_signal_ends_the_run_whatever_box_shows(self):
        """SIGTERM, SIGINT and SIGHUP end a run behind the box it shows, with
        the README's code for a signal before the install was done (5)."""
        _, payloads = self.new_release()

        def mode_then_on(mode):
            # After the check the run turns to the mode and goes on by itself,
            # in the wizard too.
            return ('<ONNEWVERSION><ACTION type="setmode"><MODE>%s</MODE></ACTION>'
                    '<ACTION type="startnexttask"/></ONNEWVERSION>'
                    '<AFTERDOWNLOAD><ACTION type="startnexttask"/></AFTERDOWNLOAD>' % mode)
        # A question after the payloads have been copied in: a change to undo.
        ask = ('<FILE name="Old readme"><ACTION type="delete"><LOCATION>%app%readme.txt'
               '</LOCATION><ASKUSER>true</ASKUSER></ACTION></FILE>')
        rows = (
            # what, the mode it starts in, events, FILE records after the
            # payloads, a tampered payload, the box's title, what is done
            # with the box ("ask": Escape opens it, "about": the link at the
            # wizard's lower left, "close": Return closes it and the signal
            # comes on the page after), the signal
            ("the wizard's refusal of a payload", "hidden", mode_then_on("full"), "", True,
             "Update refused", "", signal.SIGTERM),
            ("the wizard's page after the refusal", "hidden", mode_then_on("full"), "", True,
             "Update refused", "close", signal.SIGHUP),
            ("the wizard's question whether to stop", "full", "", "", False, "Stop updating",
             "ask", signal.SIGINT),
            ("the about box the wizard's link asks for", "full", "", "", False, "About Updater",
             "about", signal.SIGTERM),
            ("the wizard's question before a delete", "hidden", mode_then_on("full"), ask, False,
             "Delete file", "", signal.SIGHUP),
            ("the silent run's question before a delete", "hidden", mode_then_on("silent"), ask,
             False, "Delete file", "", signal.SIGTERM),
        )
        for what, mode, events, files_after, tampered, title, act, number in rows:
            with self.subTest(what):
                url = self.publisher.publish("2.0", payloads, rollback=True,
                                             files_after=files_after, events=events)
                if tampered:
                    with open(os.path.join(self.publisher.root, "readme.txt"), "wb") as out:
                        out.write(payloads["readme.txt"].swapcase())
                settings = self.settings(url, mode)
                written = text(settings)
                before = tree(self.app)
                run = self.start_updater()
                try:
                    if act in ("ask", "about"):
                        # Escape on the welcome page asks whether to stop, a
                        # click on the link opens the about box: once, when
                        # the welcome page is drawn with its link (the
                        # wizard lays out its page and link before it shows
                        # them, so a key or click that reaches it then is
                        # taken).
                        window = self.display.wait_window("Update Torvane", run.pid)
                        desktop.wait_for("the wizard's welcome page",
                                         lambda: "END CHANGING USER INTERFACE" in self.log())
                        frame = self.display.geometry(window)
                        page_text = inside(frame, 170, 10, frame[2] - 180, 280)
                        link = inside(frame, 10, frame[3] - 30, 40, 15)
                        self.shot_when("signal-welcome", "the welcome page drawn with its link",
                                       lambda p: drawn(p, page_text) and
                                       dark(p, page_text) > 500 and len(p.colours(link)) > 1)
                        if act == "ask":
                            self.display.focus(window)
                            self.display.keys("Escape")
                        else:
                            self.press(link)
                        self.display.wait_window(title, run.pid)
                    else:
                        box = self.display.wait_window(title, run.pid)
                    if act == "close":
                        self.display.focus(box)
                        self.display.keys("Return")
                        desktop.wait_for("the page that ends the failed run",
                                         lambda: "nothing to roll back" in self.log() and
                                         not self.display.windows(title, run.pid))
                    run.send_signal(number)
                    self.assertEqual(self.ended(run, "the run's end behind its box"), 5, self.log())
                    log = self.log()
                    self.assertIn("signal %d: the run ends" % number, log)
                    self.assertEqual(tree(self.app), before, log)
                    self.assertEqual(text(settings), written, "no new version is recorded")
                finally:
                    # A row that fails leaves no run behind to hold the lock.
                    if run.poll() is None:
                        run.kill()
                        run.wait()

    def test_a_signal_during_the_start_up_closes_its_box(self):
        """A signal while the start-up asks for the language or shows a
        parameter error closes the box; the run ends as the README says for
        a signal in the start-up (5) or for a parameter error (3)."""
        url = self.publisher.publish("2.0", self.new_release()[1])
        for what, updater, arguments, title, number, code in (
                ("the language dialog", ("LANGUAGE=user",), (), "Updater - Select language",
                 signal.SIGTERM, 5),
                ("a parameter error", (), ("-nosuchoption",), "Parameter parsing error",
                 signal.SIGINT, 3)):
            with self.subTest(what):
                self.settings(url, "full", updater=updater)
                before = tree(self.app)
                run = self.start_updater(*arguments)
                try:
                    self.display.wait_window(title, run.pid)
                    run.send_signal(number)
                    self.assertEqual(self.ended(run, "the run's end behind its box"), code,
                                     self.log())
                    if code == 5:
                        self.assertIn("signal %d during the start-up" % number, self.log())
                    self.assertEqual(tree(self.app), before)
                finally:
                    if run.poll() is None:
                        run.kill()
                        run.wait()

    def test_a_tray_run_without_a_notification_area_says_its_error_on_stderr(self):
        """With no notification area (none runs on this display) a refused
        update of the tray modes still says its error on stderr, as every run
        that fails does: one line with the reason and that nothing was
        changed, also when the notifier window shows it. A description
        scrambled with another key phrase than the settings give is named
        so, not as a corrupt file."""
        _, payloads = self.new_release()
        for mode, updater, named, scrambled in (
                ("silent", (), "readme.txt", False),
                ("verysilent", (), "readme.txt", False),
                ("silent", ("CUSTOMNOTIFY=true",), "readme.txt", False),
                ("silent", (), "key phrase", True),
                ("verysilent", (), "key phrase", True)):
            with self.subTest(mode=mode, updater=updater, scrambled=scrambled):
                if scrambled:
                    url = self.publisher.publish("2.0", payloads, scramble_key="the publisher's")
                    self.settings(url, mode, updater=updater, more="SCRAMBLEKEY=another\r\n")
                else:
                    url = self.publisher.publish("2.0", payloads)
                    with open(os.path.join(self.publisher.root, "readme.txt"), "wb") as out:
                        out.write(payloads["readme.txt"].swapcase())
                    self.settings(url, mode, updater=updater)
                before = tree(self.app)
                run = self.run_updater()
                self.assertEqual(run.returncode, 3, run.stderr)
                log = self.log()
                self.assertIn("SILENT: no notification area is available", log)
                said = [l for l in run.stderr.splitlines() if l.startswith("Updater: ")]
                self.assertEqual(len(said), 1, run.stderr)
                self.assertTrue(said[0].startswith("Updater: the run ended with exit code 3: "),
                                run.stderr)
                self.assertTrue(said[0].endswith("; nothing was changed"), run.stderr)
                self.assertIn(named, said[0])
                self.assertEqual(tree(self.app), before, log)

    def notification_area(self):
        """A notification area (a tray host) at the top right of the screen,
        started for this journey; gives its box."""
        if shutil.which("trayer") is None:
            raise desktop.JourneyError("the silent run's journey needs a notification area, and "
                                       "trayer is not installed (run scripts/install-deps.sh)")
        host = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "pixel", "--width", "96", "--height", "32", "--transparent",
                                 "false", "--SetDockType", "false", "--SetPartialStrut", "false"],
                                env=self.display.environment(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

        def stop():
            host.terminate()
            host.wait()
        self.addCleanup(stop)
        window = self.display.wait_window(".*", host.pid)
        return self.display.geometry(window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
