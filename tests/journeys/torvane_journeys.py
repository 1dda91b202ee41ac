"""Torvane used as a person uses it: started from its program folder on a
virtual display, an engine described through the component menus of the input
view, the recommended cam applied and another one chosen in the output view,
the document saved through the Save As dialog, closed and opened again."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import desktop

BIN = os.environ["TORVANE_BIN_DIR"]
SHOTS = os.environ.get("JOURNEY_SHOTS", tempfile.gettempdir())
TITLE = "Torvane6"
MENUS = os.path.join("Manuals & Videos", "Menus", "Parts")

# The input view's page (in its own pixels): where the value fields sit and
# where the chart is.
FIELD_X = 152
FIELD_ROW = {  # the menu file each field offers, and the field's top
    "usage": ("Application.txt", 49),
    "lifter": ("LifterType.txt", 64),
    "weight": ("Weight.txt", 79),
    "short block": ("ShortBLock.txt", 163),
    "head": ("CylinderHeads.txt", 289),
    "intake valve": ("IntakeValveDiam.txt", 319),
    "exhaust valve": ("ExhaustValveDiam.txt", 334),
    "compression": ("CompRatio.txt", 373),
    "manifold": ("IntakeManifold.txt", 427),
    "airflow": ("InductAirflow.txt", 442),
    "fuel": ("FuelType.txt", 571),
    "exhaust": ("ExhaustType.txt", 625),
}
CHART = (22, 712, 412, 164)  # x, y, width, height
# Each group's status light runs down the group's left edge: red while the
# group lacks a value, green once it is complete.
GROUP_TOPS = (28, 142, 268, 352, 406, 550, 604, 643)
LIGHT_X = 13
INCOMPLETE, COMPLETE = (255, 0, 0), (0, 255, 0)
CHART_BACKGROUND = (118, 157, 234)
POWER, TORQUE = (255, 0, 0), (0, 255, 0)
# The output view's list of recommended cams: its rows (in the input page's
# rows, since both views start at the top of the window), where it lies across
# the screen, the selected row's text colour and the others'.
CAM_LIST_ROWS = (102 + 18, 102 + 150)
CAM_LIST_X = (470, 1260)
SELECTED_TEXT, ROW_TEXT = (229, 229, 100), (0, 206, 206)

# The engine: a street small-block, as a person would describe it: the menu
# item chosen for each field, and the line the document file holds for it
# (typed values keep their number, not the item).
ENGINE = [
    ("short block", "PN_SHORTBLOCK_CHEV_350", "PN_SHORTBLOCK_CHEV_350"),
    ("head", "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL"),
    ("intake valve", "PN_INT_VALVE_AUTO", None),
    ("exhaust valve", "PN_EXH_VALVE_AUTO", None),
    ("compression", "PN_CR_9_5", "1 9.500000"),
    ("manifold", "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW", "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW"),
    ("airflow", "PN_INDUCT_4BBL_650", "1 650.000000"),
    ("exhaust", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT"),
    ("fuel", "PN_FUEL_GASOLINE", "PN_FUEL_GASOLINE"),
    ("lifter", "PN_LIFTER_HYDRAULIC", "PN_LIFTER_HYDRAULIC"),
    ("usage", "PN_APP_AUTO_04", "PN_APP_AUTO_04"),
    ("weight", "PN_WEIGHT_3500", "1 3500.000000"),
]


def menu_keys(path, key):
    """The keys that reach the item `key` in a component menu file, as a
    person walks the popup menu with the arrow keys."""
    with open(path, encoding="latin-1") as f:
        rows = [line.rstrip("\r\n").split("\t") for line in f][2:]
    # Entries per menu as (kind, key); a sub-menu is a list of its own.
    top = []
    stack = [(1, top)]
    for row in rows:
        if len(row) < 2 or not row[0].strip().isdigit() or int(row[0]) < 1:
            continue
        level, kind = int(row[0]), row[1]
        while len(stack) > 1 and level < stack[-1][0]:
            stack.pop()
        entries = stack[-1][1]
        if kind == "popup":
            sub = []
            entries.append(("popup", sub))
            stack.append((level + 1, sub))
        elif kind != "separator":
            entries.append(("item", kind))

    def find(entries):
        for n, (kind, value) in enumerate(entries):
            if kind == "item" and value == key:
                return [n]
            if kind == "popup":
                inner = find(value)
                if inner is not None:
                    return [n] + inner
        return None

    steps = find(top)
    if steps is None:
        raise desktop.JourneyError("no item %s in %s" % (key, path))
    # Nothing is active when the menu opens: the first Down reaches the first
    # entry. A sub-menu opens with Right and its first entry active.
    keys = ["Down"] * (steps[0] + 1)
    for n in steps[1:]:
        keys += ["Right"] + ["Down"] * n
    return keys + ["Return"]


def document_lines(path):
    with open(path, encoding="latin-1") as f:
        return [line.rstrip("\r\n") for line in f]


def cam_part(lines):
    """The part number of the document's cam (its key is the number behind PN_)."""
    parts = {line[3:] for line in lines if line.startswith("PN_") and line[3:4].isdigit()}
    return parts.pop() if len(parts) == 1 else None


def curve_points(lines):
    """The (rpm, horsepower, torque) points at the end of a document file."""
    points = []
    for line in reversed(lines):
        parts = line.split()
        if len(parts) != 3:
            break
        points.append(tuple(float(p) for p in parts))
    return list(reversed(points))


class TorvaneJourneys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = desktop.Display()
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.started = time.monotonic()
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
                          ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "run")):
            self.env[name] = os.path.join(self.root, sub)
            os.makedirs(self.env[name], mode=0o700)
        self.env["LANG"] = "C.UTF-8"
        self.programs = []
        self.log = open(os.path.join(self.root, "torvane.log"), "w+")

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)
        print("%s: %.1f s" % (self.id(), time.monotonic() - self.started), file=sys.stderr)

    # What a person does and sees.

    def start(self, *arguments):
        program = subprocess.Popen([os.path.join(self.app, "torvane"), *arguments], cwd=self.root,
                                   env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=self.log)
        self.programs.append(program)
        return program

    def shot(self, name):
        return self.display.screenshot(os.path.join(SHOTS, name + ".png"))

    def main_window(self, program, document):
        title = "%s - %s" % (TITLE, document)
        return desktop.wait_for("the window '%s'" % title, lambda: next(
            (w for w in self.display.windows("^" + title, program.pid)), None))

    def others(self, program, window):
        """The windows of the program shown besides its main window."""
        return [w for w in self.display.windows(".*", program.pid) if w != window]

    def new_window(self, program, window, what):
        return desktop.wait_for(what, lambda: (self.others(program, window) or [None])[-1])

    def settled(self, program, window, what):
        """Waits until nothing but the main window has been shown for a while:
        a choice closes its menu and edit window at once, and the search it
        starts opens its progress window a moment later."""
        quiet_since = [None]

        def quiet():
            if self.others(program, window):
                quiet_since[0] = None
            elif quiet_since[0] is None:
                quiet_since[0] = time.monotonic()
            return quiet_since[0] is not None and time.monotonic() - quiet_since[0] > 0.75

        desktop.wait_for(what, quiet)

    def dismiss_help(self, program):
        """The help comes up over the window at the start; a person closes it."""
        help_window = self.display.wait_window("^Torvane Help$", program.pid)
        self.display.focus(help_window)
        self.display.keys("Return")
        desktop.wait_for("the help to close",
                         lambda: help_window not in self.display.windows(".", program.pid))

    def fill_screen(self, window):
        # No window manager maximises it: the person drags it to the screen's size.
        self.display.place(window, 0, 0, 1280, 1024)

    def input_page(self, window):
        """The screen position of the input view's page, from where its chart is
        drawn (the chart's background is a colour of its own, inside an equal
        border)."""

        def found():
            picture = self.shot("torvane-new-document")
            x0, y0, w, h = self.display.geometry(window)
            xs, ys = [], []
            for y in range(y0, y0 + h):
                row = picture.rows[y]
                for x in range(x0, min(x0 + w, 640)):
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

        return desktop.wait_for("the input view with its chart", found)

    def choose(self, program, window, page, field, key):
        """Chooses a component the way a person does: the field is clicked, its
        edit window opens with the drop button, and the menu is walked with the
        arrow keys."""
        menu_file, top = FIELD_ROW[field]
        keys = menu_keys(os.path.join(self.app, MENUS, menu_file), key)
        x, y = page[0] + FIELD_X + 30, page[1] + top + 7
        # A click activates the window under a window manager; here the journey
        # gives it the focus. The field takes the focus under the mouse; a
        # click then edits it.
        self.display.focus(window)
        self.display.click(x, y)
        edit = self.new_window(program, window, "the edit window of the %s" % field)
        ex, ey, ew, eh = self.display.geometry(edit)
        self.display.click(ex + ew - 10, ey + eh // 2)
        desktop.wait_for("the %s menu" % field,
                         lambda: len(self.others(program, window)) >= 2)
        self.display.keys(*keys)
        self.settled(program, window, "the %s chosen and the views updated" % field)


    def lights(self, picture, page):
        return [picture.pixel(page[0] + LIGHT_X, page[1] + top + 10) for top in GROUP_TOPS]

    def plot(self, picture, page):
        """The pixels of the chart's plot area."""
        x, y, w, h = CHART
        return picture, (page[0] + x + 2, page[1] + y + 2, w - 4, h - 4)

    def curve(self, picture, box, colour):
        """The top row of the colour in each column of the box that has it."""
        x0, y0, w, h = box
        tops = {}
        for y in range(y0 + h - 1, y0 - 1, -1):
            row = picture.rows[y]
            for x in range(x0, x0 + w):
                if (row[3 * x], row[3 * x + 1], row[3 * x + 2]) == colour:
                    tops[x] = y
        return tops

    def assert_chart_shows(self, picture, page, points):
        """The power and torque curves are drawn, and drawn from these points:
        each curve spans the plotted speeds, and its peak lies where the points
        put it along that span."""
        points = [p for p in points if p[0] <= 8500]
        self.assertGreater(len(points), 5, "the document holds a simulated curve")
        first, last = points[0][0], points[-1][0]
        step = (last - first) / (len(points) - 1)
        box = self.plot(picture, page)[1]
        for name, colour, column in (("power", POWER, 1), ("torque", TORQUE, 2)):
            tops = self.curve(picture, box, colour)
            self.assertGreater(len(tops), box[2] // 2, "the %s curve is drawn" % name)
            left, right = min(tops), max(tops)
            highest = min(tops.values())
            peak_columns = [x for x, y in tops.items() if y == highest]
            measured = (sum(peak_columns) / len(peak_columns) - left) / (right - left)
            peak = max(points, key=lambda p: p[column])
            expected = (peak[0] - first) / (last - first)
            # Within a sample either side (a flat top spans neighbours) and 3 pixels.
            tolerance = step / (last - first) + 3.0 / (right - left)
            self.assertAlmostEqual(measured, expected, delta=tolerance,
                                   msg="the %s peak of the chart lies at %.0f rpm as saved" %
                                   (name, peak[0]))

    def cam_rows(self, picture, page):
        """The text rows of the cam list (top, bottom, selected), top to bottom."""
        rows, current = [], None
        for y in range(page[1] + CAM_LIST_ROWS[0], page[1] + CAM_LIST_ROWS[1]):
            line = picture.rows[y]
            kinds = set()
            for x in range(*CAM_LIST_X):
                c = (line[3 * x], line[3 * x + 1], line[3 * x + 2])
                if c == SELECTED_TEXT:
                    kinds.add("selected")
                elif c == ROW_TEXT:
                    kinds.add("row")
            if kinds and current is None:
                current = [y, y, set()]
            if kinds:
                current[1] = y
                current[2] |= kinds
            elif current is not None:
                rows.append((current[0], current[1], "selected" in current[2]))
                current = None
        return rows

    def save_as(self, program, window, path):
        dialog = self.new_window(program, window, "the Save As dialog")
        self.assertIn("Save", self.display.title(dialog))
        self.shot("torvane-save-as")
        self.display.focus(dialog)
        self.display.keys("ctrl+a")
        self.display.type(path)
        self.display.keys("Return")
        desktop.wait_for("the Save As dialog to close",
                         lambda: dialog not in self.display.windows(".", program.pid))
        desktop.wait_for("the document on disk", lambda: os.path.exists(path))

    def test_an_engine_is_described_its_cam_found_saved_and_opened_again(self):
        program = self.start()
        window = self.main_window(program, "Torvane1")
        self.dismiss_help(program)
        self.fill_screen(window)
        page = self.input_page(window)
        fresh = self.shot("torvane-new-document")
        # Only the fuel (gasoline) has its value in a new document.
        self.assertEqual(self.lights(fresh, page), [INCOMPLETE] * 5 + [COMPLETE] + [INCOMPLETE] * 2)
        self.assertFalse(self.curve(fresh, self.plot(fresh, page)[1], POWER), "nothing to chart")
        for field, key, _ in ENGINE:
            self.choose(program, window, page, field, key)
        engine = self.shot("torvane-engine")
        self.assertEqual(self.lights(engine, page), [COMPLETE] * 8, "the engine is complete")

        # The search ranked the catalogue's cams and the first one is applied.
        rows = self.cam_rows(engine, page)
        self.assertGreater(len(rows), 3, "cams are recommended")
        self.assertEqual([r[2] for r in rows[:2]], [True, False], "the first cam is chosen")

        # Saved: the document has no file yet, so the Save As dialog asks for one.
        saved = os.path.join(self.root, "home", "street 350.tvn")
        self.display.focus(window)
        self.display.keys("ctrl+s")
        self.save_as(program, window, saved)
        window = self.main_window(program, "street 350")
        first = document_lines(saved)
        for field, _, line in ENGINE:
            if line:
                self.assertIn(line, first, "the %s is saved" % field)
        cam = cam_part(first)
        self.assert_chart_shows(engine, page, curve_points(first))

        # Another cam from the list: the curves change.
        top, bottom, _ = rows[1]
        self.display.focus(window)
        self.display.click((CAM_LIST_X[0] + CAM_LIST_X[1]) // 2, (top + bottom) // 2)
        desktop.wait_for("the second cam chosen", lambda: [
            r[2] for r in self.cam_rows(self.shot("torvane-other-cam"), page)[:2]] == [False, True])
        self.settled(program, window, "the second cam applied")
        other = self.shot("torvane-other-cam")
        box = self.plot(other, page)[1]
        self.assertNotEqual(self.curve(other, box, POWER), self.curve(engine, box, POWER),
                            "the power curve changed with the cam")
        self.display.focus(window)
        self.display.keys("ctrl+s")
        desktop.wait_for("the document saved again", lambda: document_lines(saved) != first)
        second = document_lines(saved)
        self.assertIsNotNone(cam, "the first cam is saved")
        self.assertNotIn(cam_part(second), (None, cam), "the other cam is saved")
        self.assert_chart_shows(other, page, curve_points(second))

        # Closed, and opened again through the Open dialog.
        self.display.focus(window)
        self.display.keys("alt+f")
        self.display.keys("c")
        desktop.wait_for("the document closed",
                         lambda: not self.display.windows("^%s - " % TITLE, program.pid))
        window = desktop.wait_for("the window without a document", lambda: (
            self.display.windows("^%s$" % TITLE, program.pid) or [None])[-1])
        self.shot("torvane-no-document")
        self.display.focus(window)
        self.display.keys("ctrl+o")
        dialog = self.new_window(program, window, "the Open dialog")
        self.display.focus(dialog)
        self.display.type(saved)
        self.display.keys("Return")
        desktop.wait_for("the Open dialog to close",
                         lambda: dialog not in self.display.windows(".", program.pid))
        window = self.main_window(program, "street 350")
        self.settled(program, window, "the document opened")
        reopened = self.shot("torvane-reopened")
        self.assertEqual(self.curve(reopened, box, POWER), self.curve(other, box, POWER),
                         "the reopened document shows the saved curve")
        self.assertEqual(self.curve(reopened, box, TORQUE), self.curve(other, box, TORQUE))
        self.assertEqual([r[2] for r in self.cam_rows(reopened, page)[:2]], [False, True],
                         "the saved cam is the chosen one")
        # Saved under a new name, it holds what was saved before.
        again = os.path.join(self.root, "home", "street 350 again.tvn")
        self.display.focus(window)
        self.display.keys("alt+f")
        self.display.keys("a")
        self.save_as(program, window, again)
        self.assertEqual(document_lines(again), second, "the same values and the same cam")

        # Left through the File menu.
        window = self.main_window(program, "street 350 again")
        self.display.focus(window)
        self.display.keys("alt+f")
        self.display.keys("x")
        desktop.wait_for("Torvane to end", lambda: program.poll() is not None)
        self.assertEqual(program.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
