"""Torvane used as a person uses it: started from its program folder on a
virtual display, an engine described through the component menus of the input
view, the recommended cam applied and another one chosen in the output view,
the document saved through the Save As dialog, closed and opened again; and an
engine that is not described far enough refused at its save."""
import os
import unittest

import desktop
from torvane_program import (CHART, GREEN as TORQUE, OVERVIEW, RED as POWER, SHOTS, TITLE,
                             InstalledTorvane, Torvane, saved_curve)

# The input view's page (in its own pixels): each group's status light runs
# down the group's left edge, red while the group lacks a value, green once it
# is complete.
GROUP_TOPS = (28, 142, 268, 352, 406, 550, 604, 643)
LIGHT_X = 13
INCOMPLETE, COMPLETE = (255, 0, 0), (0, 255, 0)

# The engine: a street small-block, as a person would describe it: the field,
# its menu file, the item chosen, and the line the document file holds for it
# (typed values keep their number, not the item).
ENGINE = [
    ("short block", "ShortBLock.txt", "PN_SHORTBLOCK_CHEV_350", "PN_SHORTBLOCK_CHEV_350"),
    ("heads", "CylinderHeads.txt", "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL",
     "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL"),
    ("intake valve", "IntakeValveDiam.txt", "PN_INT_VALVE_AUTO", None),
    ("compression ratio", "CompRatio.txt", "PN_CR_9_5", "1 9.500000"),
    ("manifold", "IntakeManifold.txt", "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW",
     "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW"),
    ("induction airflow", "InductAirflow.txt", "PN_INDUCT_4BBL_650", "1 650.000000"),
    ("exhaust", "ExhaustType.txt", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT",
     "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT"),
    ("fuel", "FuelType.txt", "PN_FUEL_GASOLINE", "PN_FUEL_GASOLINE"),
    ("lifter", "LifterType.txt", "PN_LIFTER_HYDRAULIC", "PN_LIFTER_HYDRAULIC"),
    ("usage", "Application.txt", "PN_APP_AUTO_04", "PN_APP_AUTO_04"),
    ("weight", "Weight.txt", "PN_WEIGHT_3500", "1 3500.000000"),
]
# The choice after which the search runs and shows its progress: the weight
# completes the usage group, the last of what the search needs.
SEARCHED_AFTER = "weight"


def document_lines(path):
    with open(path, encoding="latin-1") as f:
        return [line.rstrip("\r\n") for line in f]


def cam_part(lines):
    """The part number of the document's cam (its key is the number behind PN_)."""
    parts = {line[3:] for line in lines if line.startswith("PN_") and line[3:4].isdigit()}
    return parts.pop() if len(parts) == 1 else None


class TorvaneJourneys(InstalledTorvane):
    def shot(self, name):
        return self.display.screenshot(os.path.join(SHOTS, name + ".png"))

    def shot_when(self, name, what, condition):
        """A screenshot once it shows what condition(picture) looks for."""
        return desktop.wait_for(what, lambda: (
            lambda picture: picture if condition(picture) else None)(self.shot(name)))

    def lights(self, picture, page):
        return [picture.pixel(page[0] + LIGHT_X, page[1] + top + 10) for top in GROUP_TOPS]

    def plot(self, page):
        """The chart's plot area on the screen (inside the chart's border)."""
        x, y, w, h = CHART
        return page[0] + x + 2, page[1] + y + 2, w - 4, h - 4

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
        box = self.plot(page)
        for name, colour, column in (("power", POWER, 1), ("torque", TORQUE, 2)):
            tops = self.curve(picture, box, colour)
            self.assertGreater(len(tops), box[2] // 2, "the %s curve is drawn" % name)
            left, right = min(tops), max(tops)
            highest = min(tops.values())
            peak_columns = [x for x, y in tops.items() if y == highest]
            measured = (sum(peak_columns) / len(peak_columns) - left) / (right - left)
            peak = max(points, key=lambda p: p[column])
            # A flat top: the speeds within 1 % of the peak, any of which
            # the chart's highest row may show.
            top = [p[0] for p in points if p[column] >= 0.99 * peak[column]]
            lowest = (min(top) - first) / (last - first)
            highest_speed = (max(top) - first) / (last - first)
            # Within a sample either side (a flat top spans neighbours) and 3 pixels.
            tolerance = step / (last - first) + 3.0 / (right - left)
            self.assertTrue(lowest - tolerance <= measured <= highest_speed + tolerance,
                            "the %s peak of the chart lies at %.0f rpm as saved (%.0f to %.0f "
                            "within 1 %%; measured at %.2f of the span)" %
                            (name, peak[0], min(top), max(top), measured))

    def test_an_engine_is_described_its_cam_found_saved_and_opened_again(self):
        torvane = Torvane(self)
        torvane.start_up("Torvane1")
        page = torvane.page
        fresh = self.shot("torvane-new-document")
        # Only the fuel (gasoline) has its value in a new document.
        self.assertEqual(self.lights(fresh, page), [INCOMPLETE] * 5 + [COMPLETE] + [INCOMPLETE] * 2)
        self.assertFalse(self.curve(fresh, self.plot(page), POWER), "nothing to chart")
        for field, menu_file, key, _ in ENGINE:
            torvane.choose(field, menu_file, key, search=field == SEARCHED_AFTER)
        engine = self.shot_when("torvane-engine", "the engine complete and charted", lambda p: (
            self.lights(p, page) == [COMPLETE] * 8 and self.curve(p, self.plot(page), TORQUE)))

        # The search ranked the catalogue's cams and the first one is applied
        # (the list's rows are measured after this screenshot).
        torvane.measure_cam_rows()
        rows = torvane.cam_rows(engine)
        self.assertGreater(len(rows), 3, "cams are recommended")
        self.assertEqual(rows[:2], [True, False], "the first cam is chosen")

        # Saved: the document has no file yet, so the Save As dialog asks for one.
        saved = os.path.join(self.root, "home", "street 350.tvn")
        torvane.save_as(saved)
        self.shot("torvane-saved")
        first = document_lines(saved)
        for field, _, _, line in ENGINE:
            if line:
                self.assertIn(line, first, "the %s is saved" % field)
        cam = cam_part(first)
        self.assertIsNotNone(cam, "the first cam is saved")
        self.assert_chart_shows(engine, page, saved_curve(saved))

        # Another cam from the list: the curves change.
        torvane.choose_cam(1)
        desktop.wait_for("the second cam chosen", lambda: torvane.cam_rows(
            self.shot("torvane-other-cam"))[:2] == [False, True])
        # The cam is applied and the engine simulated with it as the row is
        # chosen (a cam of a weak fit would first ask, in a window of its own).
        other = self.shot_when("torvane-other-cam", "the power curve to change with the cam",
                               lambda p: not torvane.others() and self.curve(
                                   p, self.plot(page), POWER) not in (
                                       {}, self.curve(engine, self.plot(page), POWER)))
        # The overview of all matching cams, looked at and left with Escape,
        # keeps the chosen cam.
        mark = torvane.watch.mark()
        torvane.view_all_cams()
        overview = torvane.dialog(OVERVIEW)
        self.shot("torvane-all-cams")
        self.display.keys("Escape")
        # Once the overview's window is destroyed, its button has gone on
        # past it: the views are searched and refreshed in the same call.
        torvane.destroyed(overview, mark, "the overview to close")
        kept = self.shot("torvane-other-cam-kept")
        self.assertEqual(torvane.cam_rows(kept)[:2], [False, True],
                         "the chosen cam stays chosen")
        self.assertEqual(self.curve(kept, self.plot(page), POWER),
                         self.curve(other, self.plot(page), POWER))
        self.display.focus(torvane.window)
        self.display.keys("ctrl+s")
        desktop.wait_for("the document saved again", lambda: document_lines(saved) != first)
        second = document_lines(saved)
        self.assertNotIn(cam_part(second), (None, cam), "the other cam is saved")
        self.assert_chart_shows(other, page, saved_curve(saved))

        # Closed (File, Close), and opened again through the Open dialog.
        torvane.file_menu("Close")
        desktop.wait_for("the document closed", lambda: self.display.title(torvane.window) == TITLE)
        self.shot("torvane-no-document")
        self.display.focus(torvane.window)
        self.display.keys("ctrl+o")
        torvane.give_file_name("Open", saved)
        # Opened, the document is searched and simulated before its window
        # shows it (no progress is shown for it); the window is whole once
        # both its views are drawn.
        torvane.main_window("street 350")
        reopened = self.shot_when("torvane-reopened", "the reopened document charted",
                                  lambda p: not torvane.others() and self.curve(
                                      p, self.plot(page), TORQUE) and torvane.cam_rows(p))
        for colour in (POWER, TORQUE):
            self.assertEqual(self.curve(reopened, self.plot(page), colour),
                             self.curve(other, self.plot(page), colour),
                             "the reopened document shows the saved curves")
        self.assertEqual(torvane.cam_rows(reopened)[:2], [False, True],
                         "the saved cam is the chosen one")
        # Saved under a new name, it holds what was saved before.
        again = os.path.join(self.root, "home", "street 350 again.tvn")
        torvane.file_menu("Save As...")
        torvane.give_file_name("Save As", again)
        desktop.wait_for("the document on disk", lambda: os.path.exists(again))
        self.assertEqual(document_lines(again), second, "the same values and the same cam")

        torvane.quit()
        self.assertEqual(torvane.ended(), 0)

    def test_an_engine_without_its_usage_is_not_saved(self):
        torvane = Torvane(self)
        torvane.start_up("Torvane1")
        path = os.path.join(self.root, "home", "unfinished.tvn")
        self.display.focus(torvane.window)
        self.display.keys("ctrl+s")
        torvane.give_file_name("Save As", path)
        # The save is refused with the reason, and nothing is written.
        box = torvane.dialog("Incomplete Engine")
        self.shot("torvane-incomplete-engine")
        self.display.keys("Return")
        torvane.gone(box, "the message to close")
        self.assertFalse(os.path.exists(path), "an incomplete engine leaves no file")
        self.assertEqual(self.display.title(torvane.window), "%s - Torvane1" % TITLE)
        torvane.quit()
        self.assertEqual(torvane.ended(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
