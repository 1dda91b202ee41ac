"""Torvane on the journeys' display: its program folder installed for a
journey, one run of the program and what a person does with it (start-up,
component menus, file choosers, the cam list, printing), and what the
journeys read back from its documents and reports."""
import os
import shutil
import subprocess
import tempfile
import time
import unicodedata
import unittest

import desktop

BIN = os.environ["TORVANE_BIN_DIR"]
SHOTS = os.environ.get("JOURNEY_SHOTS", tempfile.gettempdir())
TITLE = "Torvane6"
SCREEN = (1280, 1024)
MENUS = os.path.join("Manuals & Videos", "Menus", "Parts")

# Where the input view's fields sit on its page (left, top, width): the form
# gives every control a fixed place in pixels, whatever the fonts; the page's
# place on the screen is found at run time.
FIELDS = {
    "usage": (152, 49, 282),
    "lifter": (152, 64, 282),
    "weight": (152, 79, 84),
    "short block": (152, 163, 282),
    "heads": (152, 289, 282),
    "intake valve": (152, 319, 60),
    "compression ratio": (152, 373, 84),
    "combustion space": (152, 388, 84),
    "manifold": (152, 427, 282),
    "induction airflow": (152, 442, 282),
    "fuel": (152, 571, 282),
    "exhaust": (152, 625, 282),
    "peak power": (152, 664, 84),
}
FIELD_HEIGHT = 14
# The chart's place on the page, and its background (a colour of its own).
CHART = (22, 712, 412, 164)
CHART_BACKGROUND = (118, 157, 234)
RED, GREEN = (255, 0, 0), (0, 255, 0)  # the power and the torque curve

# The output view's list of recommended cams (left, top, width, height on
# the output page, frame included), the height the program gives its header,
# the colour of the frame, the texts' colours and the background of the
# selected row while the list has the focus (without it, the selected row
# has the list's own background). The rows' height follows the list's font:
# it is measured on the screen.
CAM_LIST = (20, 102, 760, 150)
CAM_HEADER = 16
LIST_FRAME = (184, 184, 184)
SELECTED_TEXT, ROW_TEXT = (229, 229, 100), (0, 206, 206)
SELECTED_BACK = (15, 12, 16)
# The "View All Cams" button below the list, on the output page.
VIEW_ALL_CAMS = (20, 258, 120, 26)
# The window a search shows its progress in, and the overview of all cams.
SEARCH_PROGRESS = "Calculating Best-Fit Simulation"
OVERVIEW = "Overview Of All Matching Cams"



def near(colour, wanted, tolerance=24):
    """Whether a pixel has the colour, give or take a little (text is drawn
    smoothed: only its full pixels have the colour itself)."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))

def menu_path(menu_file, key):
    """The places of the item with this key in the component menu: its index
    among the choosable entries of each sub-menu on the way (separators and the
    menu's heading are passed over by the keyboard)."""
    with open(menu_file, encoding="utf-8", errors="replace") as f:
        rows = [line.rstrip("\r\n").split("\t") for line in f][2:]
    counts = []  # entries seen so far in each open menu, outermost first
    path_so_far = []
    for row in rows:
        if len(row) < 2 or not row[0].strip().isdigit() or int(row[0]) < 1:
            continue
        level = int(row[0])
        del counts[level:]
        del path_so_far[level - 1:]
        while len(counts) < level:
            counts.append(0)
        if row[1] == "separator":
            continue
        index = counts[level - 1]
        counts[level - 1] += 1
        if row[1] == "popup":
            path_so_far.append(index)
            counts.append(0)
        elif row[1] == key:
            return path_so_far[:level - 1] + [index]
    raise desktop.JourneyError("no item %s in %s" % (key, menu_file))


class Torvane:
    """One run of the program on the display, and what a person does with it."""

    def __init__(self, journey, *arguments):
        self.journey, self.display = journey, journey.display
        # What the server shows and takes down from the start on.
        self.watch = self.display.watch()
        journey.addCleanup(self.watch.close)
        self.program = subprocess.Popen(
            [os.path.join(journey.app, "torvane"), *arguments], cwd=journey.root,
            env=journey.env, stdout=subprocess.DEVNULL, stderr=journey.log)
        journey.programs.append(self.program)
        self.window = None
        self.origin = None  # the input page's place in the window
        self.page = None  # and on the screen
        self.cam_box, self.cam_pitch = None, None

    # Windows.
    def shown(self):
        return self.display.windows(".", self.program.pid)

    def others(self):
        """The program's windows other than the main window (dialogs, menus)."""
        found = self.display.xdotool("search", "--all", "--onlyvisible", "--pid",
                                     str(self.program.pid), "--name", "", check=False).split()
        return [w for w in found if w != self.window and self.size(w) not in (None, SCREEN)]

    def size(self, window):
        """The window's size, or None once it has gone."""
        out = self.display.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return (int(values["WIDTH"]), int(values["HEIGHT"])) if "WIDTH" in values else None

    def main_window(self, document):
        title = "%s - %s" % (TITLE, document)
        self.window = desktop.wait_for("the window '%s'" % title, lambda: next(
            (w for w in self.display.windows(title, self.program.pid)
             if self.display.title(w).startswith(title)), None))
        return self.window

    def wait_alone(self, what):
        """Waits until no dialog or menu of the program is left open."""
        desktop.wait_for(what, lambda: not self.others())

    def new_window(self, before, what, limit=desktop.WAIT_LIMIT, expected=False):
        return desktop.wait_for(what, lambda: next(
            (w for w in self.others() if w not in before), None), limit, expected=expected)

    def start_up(self, document):
        """The help comes up over the window at the start; a person closes it
        and gives the window the whole screen."""
        self.main_window(document)
        help_window = self.display.wait_window("^Torvane Help$", self.program.pid)
        self.display.focus(help_window)
        self.display.keys("Return")
        desktop.wait_for("the help to close",
                         lambda: help_window not in self.display.windows(".", self.program.pid))
        self.maximise()
        self.find_page()

    def maximise(self):
        # No window manager runs: the window is given the screen directly.
        self.display.place(self.window, 0, 0, *SCREEN)
        self.display.focus(self.window)

    def quit(self):
        self.display.focus(self.window)
        self.display.keys("alt+f")
        self.display.keys("x")

    def ended(self):
        desktop.wait_for("Torvane to end", lambda: self.program.poll() is not None)
        return self.program.returncode

    # The input view's page and the output view's cam list, found on the screen.
    def find_page(self):
        """The screen position of the input view's page, from where its chart is
        drawn (the chart's background inside an equal border); kept for the
        clicks on the page."""

        def found():
            picture = self.shot("torvane-page")
            x0, y0, w, h = self.display.geometry(self.window)
            xs, ys = [], []
            for y in range(y0, y0 + h):
                row = picture.rows[y]
                for x in range(x0, min(x0 + w, x0 + 640)):
                    if (row[3 * x], row[3 * x + 1], row[3 * x + 2]) == CHART_BACKGROUND:
                        xs.append(x)
                        ys.append(y)
            if not xs:
                return None
            border_x = (CHART[2] - (max(xs) - min(xs) + 1)) // 2
            border_y = (CHART[3] - (max(ys) - min(ys) + 1)) // 2
            if border_x != border_y or border_x > 4:
                return None  # not drawn whole yet
            return min(xs) - border_x - CHART[0], min(ys) - border_y - CHART[1]

        self.page = desktop.wait_for("the input view with its chart", found)
        wx, wy = self.display.geometry(self.window)[:2]
        self.origin = (self.page[0] - wx, self.page[1] - wy)
        return self.page

    def cam_list(self, picture):
        """The cam list's box on the screen, found by its frame to the right of
        the input page: its left line across the list's middle, then its top
        line."""
        page = self.page
        middle = page[1] + CAM_LIST[1] + CAM_LIST[3] // 2
        left = next((x for x in range(page[0] + 447, SCREEN[0])
                     if picture.pixel(x, middle) == LIST_FRAME), None)
        if left is None:
            return None
        top = next((y for y in range(max(0, middle - CAM_LIST[3]), middle) if all(
            picture.pixel(x, y) == LIST_FRAME for x in range(left, left + 40))), None)
        return None if top is None else (left, top, CAM_LIST[2], CAM_LIST[3])

    def rows_top(self):
        """The top of the cam list's first row: below its frame line and header."""
        return self.cam_box[1] + 1 + CAM_HEADER

    def measure_cam_rows(self):
        """Gives the cam list the focus with a click into its first row, and
        measures the rows' height on the band the selected row then gets.
        The first row is the selected one here (the click changes nothing)."""
        if self.cam_pitch:
            return
        self.cam_box = desktop.wait_for("the cam list", lambda: self.cam_list(
            self.shot("torvane-cam-list")))
        left, top, width, height = self.cam_box
        self.display.focus(self.window)
        self.display.click(left + width // 2, self.rows_top() + 1)

        def band():
            picture = self.shot("torvane-cam-list-focused")
            ys = [y for y in range(self.rows_top(), top + height - 1)
                  if picture.pixel(left + 2, y) == SELECTED_BACK]
            return (ys[0], ys[-1] + 1) if ys and ys[-1] - ys[0] + 1 == len(ys) else None

        first, end = desktop.wait_for("the band of the selected cam", band)
        if first != self.rows_top():
            raise desktop.JourneyError("the click into the first row of the cam list selected "
                                       "the row at %d, not the first one at %d" %
                                       (first, self.rows_top()))
        self.cam_pitch = end - first

    def cam_rows(self, picture):
        """Row by row down the cam list, the rows that hold a cam: whether each
        is the selected one. Told by the colours of the texts inside each row."""
        left, top, width, height = self.cam_box
        rows = []
        for y in range(self.rows_top(), top + height - self.cam_pitch, self.cam_pitch):
            colours = picture.colours((left + 1, y, width - 2, self.cam_pitch))
            selected = sum(n for c, n in colours.items() if near(c, SELECTED_TEXT))
            other = sum(n for c, n in colours.items() if near(c, ROW_TEXT))
            if selected + other > 20:
                rows.append(selected > 20)
        return rows

    def choose_cam(self, index):
        """Clicks the cam in this row of the list (0 is the first)."""
        self.measure_cam_rows()
        left, _, width, _ = self.cam_box
        self.display.focus(self.window)
        self.display.click(left + width // 2,
                           self.rows_top() + index * self.cam_pitch + self.cam_pitch // 2)

    def view_all_cams(self):
        """Clicks the output view's "View All Cams" button, below the list."""
        self.measure_cam_rows()
        x, y, w, h = VIEW_ALL_CAMS
        self.display.focus(self.window)
        self.display.click(self.cam_box[0] - CAM_LIST[0] + x + w // 2,
                           self.cam_box[1] - CAM_LIST[1] + y + h // 2)

    def page_point(self, x, y):
        ox, oy = self.origin
        wx, wy = self.display.geometry(self.window)[:2]
        return wx + ox + x, wy + oy + y

    def open_field(self, name):
        """Opens the field's edit window with a click, as a person does; gives
        that window.

        Every click opens the field, whether it has the focus or not (the form
        moves the focus on by itself after an edit). The pointer comes onto the
        field from beside it, so that the field also takes the focus as the
        pointer enters it."""
        x, y, w = FIELDS[name]
        before = self.others()
        px, py = self.page_point(x + w // 2, y + FIELD_HEIGHT // 2)
        self.display.move(*self.page_point(x - 6, y + FIELD_HEIGHT // 2))
        self.display.click(px, py)
        edit = self.new_window(before, "the edit window of " + name)
        ex, ey, ew, eh = self.display.geometry(edit)
        # The edit window stands 8 pixels left of the field, centred on it.
        self.origin = (ex + 8 - x - self.display.geometry(self.window)[0],
                       ey + (eh - FIELD_HEIGHT) // 2 - y - self.display.geometry(self.window)[1])
        return edit

    def choose(self, name, menu_file, key, search=False):
        """Picks an item from the field's component menu, as a person does:
        the drop-down button at the edit window's right, then the keyboard.
        With search, the choice starts the search for the cams, and the step
        ends once the search has shown its progress and closed it."""
        path = menu_path(os.path.join(self.journey.app, MENUS, menu_file), key)
        edit = self.open_field(name)
        ex, ey, ew, eh = self.display.geometry(edit)
        before = self.others()
        self.display.click(ex + ew - 3 - 8, ey + 4 + 10)
        self.new_window(before, "the menu of " + name)
        self.display.keys(*["Down"] * (path[0] + 1))
        for index in path[1:]:
            self.display.keys("Right", *["Down"] * index)
        mark = self.watch.mark()
        self.display.keys("Return")
        if search:
            self.searched(mark, "the search after the choice for " + name)
        self.wait_alone("the menu choice for %s to be taken" % name)

    def type_into(self, name, text):
        edit = self.open_field(name)
        self.display.focus(edit)
        self.display.keys("ctrl+a")
        self.display.type(text)
        self.display.keys("Return")
        self.wait_alone("the value of %s to be taken" % name)

    def click_page(self, box):
        x, y, w, h = box
        self.display.click(*self.page_point(x + w // 2, y + h // 2))

    def field_box(self, name):
        x, y, w = FIELDS[name]
        px, py = self.page_point(x, y)
        return px, py, w, FIELD_HEIGHT

    def shot(self, name):
        return self.journey.shot(name)


    # Dialogs.
    def dialog(self, title, before=()):
        window = desktop.wait_for("the window '%s'" % title, lambda: next(
            (w for w in self.others() if w not in before and self.display.title(w) == title),
            None))
        self.display.focus(window)
        return window

    def gone(self, window, what):
        desktop.wait_for(what, lambda: window not in self.others())

    def closed(self, title, mark, what):
        """Waits until a window of this title, shown since mark, has been
        destroyed: the code that showed it has gone on past it (a dialog's
        window lives as long as the dialog that runs it)."""
        def done():
            shown = self.watch.shown(title, self.program.pid, mark)
            return shown and all(self.watch.taken_down(w, mark, destroyed=True) for w in shown)
        try:
            desktop.wait_for("%s (the window '%s' shown and closed)" % (what, title), done)
        except desktop.JourneyError as error:
            # A window is named when the server reports it shown; one that has
            # gone by the time the report is read has no name to go by.
            unnamed = len(self.watch.shown(None, None, mark)) - len(
                [w for w in self.watch.shown(None, None, mark) if self.watch.named(w)])
            if unnamed:
                raise desktop.JourneyError("%s\n(%d window(s) came and went before their "
                                           "titles could be read)" % (error, unnamed)) from None
            raise

    def destroyed(self, window, mark, what):
        """Waits until the window (a dialog's, shown since mark) is destroyed:
        the code that ran the dialog has gone on past it."""
        desktop.wait_for(what, lambda: self.watch.taken_down(window, mark, destroyed=True))

    def searched(self, mark, what):
        """Waits for the search a step starts: its progress window shown and
        closed again, by which the results are in the views."""
        self.closed(SEARCH_PROGRESS, mark, what)

    def drawn(self, window):
        """The window's pixels, row by row, once it is painted (the bare
        screen is black); None before."""
        x, y, w, h = self.display.geometry(window)
        picture = self.shot("drawn")
        if picture.colours((x, y, w, h)).get((0, 0, 0), 0) >= w * h // 2:
            return None
        return [bytes(picture.rows[r][3 * x:3 * (x + w)]) for r in range(y, y + h)]

    def give_file_name(self, title, path, before=()):
        """Types a path into the file chooser that has just come up, and takes it."""
        chooser = self.dialog(title, before)
        desktop.wait_for("the file chooser '%s' drawn" % title, lambda: self.drawn(chooser))
        self.display.focus(chooser)
        self.display.keys("ctrl+a")
        self.display.type(path)
        self.display.keys("Return")
        self.gone(chooser, "the file chooser '%s' to take %s" % (title, path))

    def save_as(self, path):
        self.display.focus(self.window)
        self.display.keys("ctrl+s")
        self.give_file_name("Save As", path)
        desktop.wait_for("the document on disk", lambda: os.path.exists(path))
        self.main_window(os.path.basename(path))

    def set_units(self, metric):
        self.display.focus(self.window)
        self.display.keys("alt+u")
        self.display.keys("f" if metric else "d")
        self.wait_alone("the units menu to close")

    def file_menu(self, item):
        """Opens an item of the File menu with the keyboard."""
        items = ["New", "Open...", "Close", "Save", "Save As...", "Folioset...",
                 "Folioset Preview...", "Folioset Setup..."]
        self.display.focus(self.window)
        self.display.keys("alt+f")
        self.display.keys(*["Down"] * items.index(item))
        self.display.keys("Return")

    def print_report(self, pdf):
        """File, Folioset...: the report goes to a PDF file through the print dialog."""
        self.file_menu("Folioset...")
        return self.print_to(pdf)

    def set_up_report(self, title, company):
        """File, Folioset Setup...: the report's title and the company typed in, OK."""
        self.file_menu("Folioset Setup...")
        setup = self.dialog("Folioset\u2122 Setup")
        self.display.keys("ctrl+a")
        self.display.type(title)
        self.display.keys("Tab", "ctrl+a")
        self.display.type(company)
        self.display.keys("Return")
        self.gone(setup, "the report setup to close with OK")

    def print_to(self, pdf):
        """Prints to a PDF file through the print dialog that has come up."""
        dialog = self.dialog("Print Report")
        # The dialog's "Output file:" field, reached by its key.
        self.display.keys("alt+f", "ctrl+a")
        mark = self.watch.mark()
        self.display.type(pdf)
        # The file-name field completes as it is typed, in a list of names
        # that takes a Return while it is up. After the last letter the list
        # is up only when the name is the start of one in its folder, which a
        # new file's is not; and the dialog takes the Return after every
        # letter typed before it, so one Return prints. The wait for the
        # lists shown to go stops at a name the completer still offers.
        desktop.wait_for("the name completer's list of %s to go" % pdf, lambda: not any(
            self.watch.up(w) for w in self.watch.popups(self.program.pid, mark)))
        self.display.keys("Return")
        self.gone(dialog, "the print dialog to take " + pdf)
        desktop.wait_for("the printed report " + pdf, lambda: pdf_text(pdf))
        return pdf_text(pdf)


def pdf_text(path):
    """The text of a complete PDF file, or None while it is being written."""
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    result = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True)
    # The printed fonts join letters such as "fi" into one sign; split them.
    return unicodedata.normalize("NFKC", result.stdout) if result.returncode == 0 else None


def saved_curve(path):
    """The simulated power and torque an engine document keeps: its block of
    one line per engine speed (rpm, hp, lb-ft) after the count of lines."""
    with open(path, encoding="latin-1") as f:
        lines = [line.strip() for line in f]
    for i, line in enumerate(lines):
        if line.isdigit() and lines[i + 1:i + 2] and lines[i + 1].startswith("1000 "):
            points = [tuple(float(v) for v in row.split()) for row in lines[i + 1:i + 1 +
                                                                           int(line)]]
            if all(len(p) == 3 for p in points):
                return points
    raise desktop.JourneyError(path + " holds no simulated curve")


class InstalledTorvane(unittest.TestCase):
    """A journey's Torvane: its program folder copied as installed, its own
    home and XDG folders, on the display that the journeys of a file share."""
    PREFIX = "torvane-journey-"

    @classmethod
    def setUpClass(cls):
        cls.display = desktop.Display()
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.started = time.monotonic()
        self.root = tempfile.mkdtemp(prefix=self.PREFIX)
        # The program folder as installed: the program and its data beside it.
        self.app = os.path.join(self.root, "Torvane")
        os.makedirs(self.app)
        shutil.copy2(os.path.join(BIN, "torvane"), self.app)
        for name in os.listdir(BIN):
            if os.path.isdir(os.path.join(BIN, name)):
                shutil.copytree(os.path.join(BIN, name), os.path.join(self.app, name))
        self.env = self.display.environment()
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
            self.env[name] = os.path.join(self.root, sub)
            os.makedirs(self.env[name], mode=0o700)
        self.env["LANG"] = "C.UTF-8"
        self.home = self.env["HOME"]
        self.log = open(os.path.join(self.root, "torvane.log"), "wb")
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.log.close()
        print("\n%s: %.1f s" % (self.id().rsplit(".", 1)[-1], time.monotonic() - self.started))
        shutil.rmtree(self.root, ignore_errors=True)
