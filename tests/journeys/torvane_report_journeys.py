"""Torvane's report used as a person uses it: an engine put together in the
input view from the component menus, the compression-ratio calculator and
the airflow editor used on it, the report printed to a PDF file through the
print dialog, the chart picture the report carries read back, and the same
engine in metric units.

Every step goes through the keyboard and the mouse on the virtual display;
what the steps did is checked on what a person gets to see: the screen, the
printed report, the saved document and the files the program writes."""
import os
import re
import struct
import unittest

import desktop
from torvane_program import CHART, GREEN, RED, SHOTS, InstalledTorvane, Torvane, saved_curve

# The buttons of the input view (left, top, width, height on the page).
CALCULATOR_BUTTON = (254, 373, 180, 15)
PORT_FLOW_BUTTON = (354, 304, 80, 15)

# The street 350 of the journeys, menu by menu.
ENGINE = [
    ("usage", "Application.txt", "PN_APP_AUTO_03"),
    ("lifter", "LifterType.txt", "PN_LIFTER_HYDRAULIC"),
    ("weight", "Weight.txt", "PN_WEIGHT_3000"),
    ("short block", "ShortBLock.txt", "PN_SHORTBLOCK_CHEV_350"),
    ("heads", "CylinderHeads.txt", "PN_CYLHD_WEDGE_STOCK_PORT_VAL"),
    ("intake valve", "IntakeValveDiam.txt", "PN_INT_VALVE_AUTO"),
    ("compression ratio", "CompRatio.txt", "PN_CR_9_5"),
    ("manifold", "IntakeManifold.txt", "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW"),
    ("induction airflow", "InductAirflow.txt", "PN_INDUCT_4BBL_750"),
    ("exhaust", "ExhaustType.txt", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT"),
    ("fuel", "FuelType.txt", "PN_FUEL_GASOLINE"),
]


# The choice after which the search runs and shows its progress: the short
# block, once the usage group is complete.
SEARCHED_AFTER = "short block"


def build_engine(torvane):
    for name, menu_file, key in ENGINE:
        torvane.choose(name, menu_file, key, search=name == SEARCHED_AFTER)


def read_bmp(path):
    """A Windows bitmap read back: its size and its rows of (r, g, b) bytes, top
    row first. Only what a chart export writes is taken: uncompressed 24 or 32
    bits a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM" or len(data) < 54:
        raise desktop.JourneyError(path + " is not a bitmap file")
    file_size, _, _, offset = struct.unpack("<IHHI", data[2:14])
    header, width, height, planes, bits, compression, image_size = struct.unpack(
        "<IiiHHII", data[14:38])
    if file_size != len(data) or header < 40 or planes != 1 or bits not in (24, 32) \
            or compression != 0 or width <= 0 or height == 0:
        raise desktop.JourneyError("%s: unexpected bitmap header %r" % (
            path, (file_size, len(data), header, planes, bits, compression)))
    size = bits // 8
    stride = (width * size + 3) // 4 * 4
    if offset + stride * abs(height) > len(data):
        raise desktop.JourneyError(path + ": the pixel rows run past the end of the file")
    rows = []
    for y in range(abs(height)):
        line = data[offset + y * stride:offset + y * stride + width * size]
        row = bytearray(3 * width)
        row[0::3], row[1::3], row[2::3] = line[2::size], line[1::size], line[0::size]
        rows.append(row)
    if height > 0:  # bottom-up, as bitmaps mostly are
        rows.reverse()
    return desktop.Picture(width, abs(height), rows)


def peaks(points):
    power = max(points, key=lambda p: p[1])
    torque = max(points, key=lambda p: p[2])
    return ("%.1f hp at %d rpm" % (power[1], power[0]),
            "%.1f lb-ft at %d rpm" % (torque[2], torque[0]))


def report_value(text, label):
    """The value the printed report gives beside a label (a table row)."""
    match = re.search(r"^\s*" + re.escape(label) + r"\s{2,}(\S.*?)\s*$", text, re.M)
    if not match:
        raise desktop.JourneyError("the report has no row '%s'" % label)
    return match.group(1)


def number(text):
    return float(re.match(r"-?\d+(\.\d+)?", text).group(0))


YELLOW = (255, 255, 0)


def ink_in_yellow_box(picture, box):
    """The pixels of text inside the yellow box within box (x, y, width, height):
    those that are not yellow inside the yellow pixels' bounds."""
    x0, y0, w, h = box
    spots = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
             if picture.pixel(x, y) == YELLOW]
    if len(spots) < 500:
        raise desktop.JourneyError("no yellow box in the window at %r" % (box,))
    left, right = min(x for x, _ in spots) + 2, max(x for x, _ in spots) - 2
    top, bottom = min(y for _, y in spots) + 2, max(y for _, y in spots) - 2
    return sum(picture.pixel(x, y) != YELLOW for y in range(top, bottom + 1)
               for x in range(left, right + 1))


class TorvaneReportJourneys(InstalledTorvane):
    PREFIX = "torvane-report-journey-"

    def shot(self, name):
        return self.display.screenshot(os.path.join(SHOTS, "report-" + name + ".png"))

    def chart_box(self, torvane):
        x, y, w, h = CHART
        return torvane.page_point(x, y) + (w, h)

    def wait_for_curves(self, torvane, name):
        """The chart shows both curves once the engine has been simulated."""
        def drawn():
            picture = self.shot(name)
            colours = picture.colours(self.chart_box(torvane))
            return picture if colours.get(RED, 0) > 50 and colours.get(GREEN, 0) > 50 else None
        return desktop.wait_for("both curves in the chart (" + name + ")", drawn)

    def field(self, picture, torvane, name):
        x, y, w, h = torvane.field_box(name)
        return [bytes(picture.rows[r][3 * x:3 * (x + w)]) for r in range(y, y + h)]

    def new_engine(self):
        torvane = Torvane(self)
        torvane.start_up("Torvane1")
        build_engine(torvane)
        return torvane

    def test_calculator_and_airflow_change_the_engine_and_the_report_prints_it(self):
        torvane = self.new_engine()
        before = self.wait_for_curves(torvane, "street-350")

        # The calculator, from its button: the known volumes of this engine
        # typed in (chamber, dome, reliefs, deck clearance, gasket bore and
        # thickness) and applied. It opens in its first field, its text
        # selected, so the first number is typed at once.
        torvane.click_page(CALCULATOR_BUTTON)
        calculator = torvane.dialog("Compression Ratio Calculator")
        for n, value in enumerate(("64", "5", "4", "0.025", "4.1", "0.04")):
            if n:
                self.display.keys("Tab", "ctrl+a")
            self.display.type(value)
        # Tab takes the last value (the focus goes to Apply) and the new ratio
        # appears in the calculator's yellow box, beside its caption.
        box = self.display.geometry(calculator)
        ink_before = ink_in_yellow_box(self.shot("calculator-typed"), box)
        self.display.keys("Tab")
        desktop.wait_for("the new ratio in the calculator's yellow box", lambda: ink_in_yellow_box(
            self.shot("calculator"), box) > ink_before + 20)
        self.display.keys("Return")
        torvane.gone(calculator, "the calculator to apply the ratio")

        # The airflow editor, from its button: a shipped flow file opened, OK.
        torvane.click_page(PORT_FLOW_BUTTON)
        editor = torvane.dialog("Cylinder Head Port Flow Data")
        box = self.display.geometry(editor)
        shown = desktop.wait_for("the airflow editor drawn", lambda: torvane.drawn(editor))
        self.display.focus(editor)
        self.display.keys("alt+o")
        flow_file = os.path.join(self.app, "FlowFiles (.PFW)",
                                 "2-Valve, Wedge, HP_Fully Ported, Large Valves.pfw")
        torvane.give_file_name("Open", flow_file, before=[editor])
        # OK is pressed once the editor is the one dialog left and shows the
        # opened file's figures, with the input focus.
        desktop.wait_for("the airflow editor alone, showing the opened file", lambda: (
            torvane.others() == [editor] and torvane.drawn(editor) not in (None, shown)))
        self.assertGreater(len(self.shot("airflow-editor").colours(box)), 8,
                           "the airflow editor is drawn")
        self.display.focus(editor)
        self.display.keys("Return")
        torvane.gone(editor, "the airflow editor to close with OK")

        def changed():
            picture = self.shot("street-350-calculated")
            return picture if all(
                self.field(picture, torvane, name) != self.field(before, torvane, name)
                for name in ("compression ratio", "combustion space", "heads",
                             "peak power")) else None
        after = desktop.wait_for("the new ratio, head and power in the input view", changed)
        colours = after.colours(self.chart_box(torvane))
        self.assertGreater(colours.get(RED, 0), 50, "the power curve is drawn")
        self.assertGreater(colours.get(GREEN, 0), 50, "the torque curve is drawn")

        # The report follows the cam chosen in the output view's list: printed
        # with the first result, then again with the second one.
        # The report's own title and the company, from its setup dialog.
        title, company = "Dyno 350", "Acme & Sons <Racing>"
        torvane.set_up_report(title, company)
        first = torvane.print_report(os.path.join(self.home, "first cam.pdf"))
        head = first[:first.index("Contents")]
        self.assertIn(title, head)
        self.assertIn(company, head)
        torvane.choose_cam(1)
        desktop.wait_for("the second cam's power in the input view", lambda: self.field(
            self.shot("street-350-second-cam"), torvane, "peak power") != self.field(
                after, torvane, "peak power"))
        document = os.path.join(self.home, "street 350.tvn")
        torvane.save_as(document)
        report = torvane.print_report(os.path.join(self.home, "street 350.pdf"))
        on_screen = self.shot("street-350-printed")
        self.assertNotEqual(report_value(report, "Part number"),
                            report_value(first, "Part number"))

        # The report names the engine, the cam and the document's own figures.
        self.assertEqual(report_value(report, "Short block"), "Chevrolet 350 V8 (5.7L)")
        with open(document, encoding="latin-1") as f:
            saved = f.read().splitlines()
        cam = report_value(report, "Part number")
        self.assertIn("PN_" + cam, saved, "the report names the document's cam")
        self.assertRegex(cam, r"^\d\d-\d{4}$")
        self.assertIn(report_value(report, "Fit"), ("Great Fit", "Good Fit", "Acceptable"))
        power, torque = peaks(saved_curve(document))
        self.assertEqual(report_value(report, "Peak horsepower"), power)
        self.assertEqual(report_value(report, "Peak torque"), torque)

        # The dynamometer table: a row for every simulated speed, the document's
        # power and torque rounded to whole numbers.
        table = report[report.index("Dynamometer Results"):report.index("Pressures and")]
        rows = [tuple(int(v) for v in m.groups()) for m in
                re.finditer(r"^\s*(\d{4,5})\s+(\d+)\s+(\d+)\s", table, re.M)]
        curve = saved_curve(document)
        self.assertEqual([r[0] for r in rows], [int(p[0]) for p in curve])
        for (rpm, hp, lbft), point in zip(rows, curve):
            with self.subTest(rpm=rpm):
                self.assertLessEqual(abs(hp - point[1]), 0.5 + 1e-6)
                self.assertLessEqual(abs(lbft - point[2]), 0.5 + 1e-6)

        # The calculator's figures, worked out from what was typed in.
        def cc(bore, height):
            return round(3.141592653589793 / 4 * bore * bore * height * 16.387064, 2)
        gasket, deck = cc(4.1, 0.04), round(4 + cc(4.0, 0.025) - 5, 2)
        total = round(64 + gasket + deck, 2)
        cylinder = number(report_value(report, "Cylinder volume"))
        self.assertEqual(report_value(report, "Head gasket volume"), "%.2f cc" % gasket)
        self.assertEqual(report_value(report, "Deck volume"), "%.2f cc" % deck)
        self.assertAlmostEqual(number(report_value(report, "Compression ratio")),
                               (cylinder + total) / total, delta=0.006)
        # The airflow file's head and its own name.
        self.assertEqual(report_value(report, "Airflow file"), os.path.basename(flow_file))
        self.assertEqual(report_value(report, "Cylinder head"),
                         "2-Valve, Wedge, HP/Fully Ported, Large Valves")

        # The chart the report carries is the chart on the screen.
        folder = os.path.join(self.app, "Manuals & Videos", "Folioset")
        chart = read_bmp(os.path.join(folder, "DefaultLeftChart.bmp"))
        x, y, w, h = self.chart_box(torvane)
        self.assertEqual((chart.width, chart.height), (w, h))
        colours = chart.colours()
        self.assertGreater(colours.get(RED, 0), 50, "the power curve is in the picture")
        self.assertGreater(colours.get(GREEN, 0), 50, "the torque curve is in the picture")
        differing = sum(chart.pixel(i, j) != on_screen.pixel(x + i, y + j)
                        for j in range(h) for i in range(w))
        self.assertEqual(differing, 0, "pixels that differ from the chart on the screen")

        torvane.quit()
        self.assertEqual(torvane.ended(), 0)

        # The document's print command, as a file manager gives it: "-p FILE"
        # prints through the same dialog, with nothing else on the screen, and ends.
        printing = Torvane(self, "-p", document)
        dialog = printing.dialog("Print Report")
        self.shot("print-command")
        self.assertEqual(printing.others(), [dialog], "only the print dialog is shown")
        again = printing.print_to(os.path.join(self.home, "printed again.pdf"))
        self.assertEqual(printing.ended(), 0)
        for label in ("Short block", "Part number", "Peak horsepower", "Peak torque",
                      "Compression ratio", "Airflow file"):
            with self.subTest(label):
                self.assertEqual(report_value(again, label), report_value(report, label))

    def test_a_metric_report_gives_the_same_engine_in_metric_figures(self):
        torvane = self.new_engine()
        english = self.wait_for_curves(torvane, "street-350-english")
        imperial = torvane.print_report(os.path.join(self.home, "english.pdf"))

        torvane.set_units(metric=True)
        def switched():
            picture = self.shot("street-350-metric")
            return picture if all(
                self.field(picture, torvane, name) != self.field(english, torvane, name)
                for name in ("weight", "intake valve")) else None
        metric_screen = desktop.wait_for("the input view in metric units", switched)
        self.assertEqual(self.field(metric_screen, torvane, "peak power"),
                         self.field(english, torvane, "peak power"),
                         "the power is shown in hp in both unit systems")
        metric = torvane.print_report(os.path.join(self.home, "metric.pdf"))

        def figure(text, label, unit):
            value = report_value(text, label)
            self.assertTrue(value.endswith(" " + unit), "%s: %s in %s" % (label, value, unit))
            return number(value)
        conversions = [  # label, English unit, metric unit, metric per English
            ("Bore", "in", "mm", 25.4),
            ("Stroke", "in", "mm", 25.4),
            ("Rod length", "in", "mm", 25.4),
            ("Intake valve diameter", "in", "mm", 25.4),
            ("Exhaust valve diameter", "in", "mm", 25.4),
            ("Total displacement", "ci", "cc", 16.387064),
            ("Cylinder volume", "cc", "cc", 1.0),
        ]
        for label, english_unit, metric_unit, factor in conversions:
            with self.subTest(label):
                inches = figure(imperial, label, english_unit)
                self.assertAlmostEqual(figure(metric, label, metric_unit), inches * factor,
                                       delta=0.011 + abs(inches * factor) * 0.0005)
        # The weight's label names the unit of its figure in either system.
        label = re.search(r"^\s*(Vehicle weight.*?)\s{2,}", metric, re.M).group(1)
        self.assertAlmostEqual(number(report_value(metric, label)), 3000 * 0.45359237,
                               delta=0.01)
        self.assertRegex(label, r"\bkg\b", "a weight in kg under a label in pounds only")
        for label in ("Peak horsepower", "Peak torque", "Compression ratio", "Part number",
                      "Short block", "Cylinder head"):
            with self.subTest(label):
                self.assertEqual(report_value(metric, label), report_value(imperial, label))

        # The preview shows the report's pages; Escape closes it.
        torvane.file_menu("Folioset Preview...")
        preview = torvane.dialog("Report Preview")
        box = self.display.geometry(preview)
        def page_shown():
            colours = self.shot("metric-preview").colours(box)
            return colours.get((255, 255, 255), 0) > box[2] * box[3] // 10
        desktop.wait_for("a white report page in the preview", page_shown)
        self.display.keys("Escape")
        torvane.gone(preview, "the preview to close")

        torvane.save_as(os.path.join(self.home, "metric 350.tvn"))
        torvane.quit()
        self.assertEqual(torvane.ended(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
