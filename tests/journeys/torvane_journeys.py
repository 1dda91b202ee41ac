"""Torvane used as a person uses it: started from its program folder on a
virtual display, a document made, saved through the Save As dialog, the
program left through its File menu, and the saved file opened again."""
import os
import shutil
import subprocess
import tempfile
import unittest

import desktop

BIN = os.environ["TORVANE_BIN_DIR"]
SHOTS = os.environ.get("JOURNEY_SHOTS", tempfile.gettempdir())
TITLE = "Torvane6"


class TorvaneJourneys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = desktop.Display()
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="torvane-journey-")
        # The program folder as installed: the program and its data beside it.
        self.app = os.path.join(self.root, "Torvane")
        os.makedirs(self.app)
        shutil.copy2(os.path.join(BIN, "torvane"), self.app)
        for name in os.listdir(BIN):
            if os.path.isdir(os.path.join(BIN, name)):
                shutil.copytree(os.path.join(BIN, name), os.path.join(self.app, name))
        self.env = self.display.environment()
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data")):
            self.env[name] = os.path.join(self.root, sub)
            os.makedirs(self.env[name])
        self.env["LANG"] = "C.UTF-8"
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, *arguments):
        program = subprocess.Popen([os.path.join(self.app, "torvane"), *arguments], cwd=self.root,
                                   env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        self.programs.append(program)
        return program

    def shot(self, name):
        return self.display.screenshot(os.path.join(SHOTS, name + ".png"))

    def main_window(self, program, document):
        title = "%s - %s" % (TITLE, document)
        return desktop.wait_for("the window '%s'" % title, lambda: next(
            (w for w in self.display.windows(title, program.pid)
             if self.display.title(w).startswith(title)), None))

    def dismiss_help(self, program):
        """The help comes up over the window at the start; a person closes it."""
        help_window = self.display.wait_window("^Torvane Help$", program.pid)
        self.display.focus(help_window)
        self.display.keys("Return")
        desktop.wait_for("the help to close",
                         lambda: help_window not in self.display.windows(".", program.pid))

    def quit(self, program, window):
        self.display.focus(window)
        self.display.keys("alt+f")
        self.display.keys("x")
        desktop.wait_for("Torvane to end", lambda: program.poll() is not None)
        self.assertEqual(program.returncode, 0, program.stderr.read().decode(errors="replace"))

    def test_a_new_document_is_saved_and_opened_again(self):
        program = self.start()
        window = self.main_window(program, "Torvane1")
        self.dismiss_help(program)
        picture = self.shot("torvane-new-document")
        x, y, w, h = self.display.geometry(window)
        self.assertGreater(len(picture.colours((x, y, w, h))), 20, "the window shows something")

        # Save: the document has no file yet, so the Save As dialog asks for one.
        self.display.focus(window)
        self.display.keys("ctrl+s")
        dialog = self.display.wait_window("Save", program.pid)
        desktop.wait_for("the dialog to be drawn",
                         lambda: len(self.shot("torvane-save-as").colours(
                             self.display.geometry(dialog))) > 8)
        saved = os.path.join(self.root, "home", "first engine.tvn")
        self.display.focus(dialog)
        self.display.keys("ctrl+a")
        self.display.type(saved)
        desktop.wait_for("the typed name in the dialog", lambda: True)
        self.shot("torvane-save-as-typed")
        self.display.keys("Return")
        desktop.wait_for("the document on disk", lambda: os.path.exists(saved)
                         and os.path.getsize(saved) > 0)
        window = self.main_window(program, "first engine")
        self.quit(program, window)

        # Opened again from the command line, as a file manager starts it.
        with open(saved, "rb") as f:
            written = f.read()
        again = self.start(saved)
        window = self.main_window(again, "first engine")
        self.dismiss_help(again)
        self.shot("torvane-reopened")
        self.quit(again, window)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), written, "opening and leaving changes nothing on disk")


if __name__ == "__main__":
    unittest.main(verbosity=2)
