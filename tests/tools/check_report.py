"""Checks a generated report: balanced elements, pictures that exist, the
curve table, the fixture's texts in their cells, no macro left, and the
user's markup shown as text.

Usage: check_report.py FOLDER (holding DefaultFileOutput.html and macro-names.txt)
"""
import html.parser
import os
import re
import sys

VOID = {"br", "img", "hr", "meta", "link", "input"}


class Report(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.images = []
        self.rows = []  # [(section heading, [cell texts])]
        self.heading = ""
        self.paragraphs = []
        self._row = None
        self._cell = None
        self._text = None
        self._para = None

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.images.append(dict(attrs).get("src"))
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag == "tr":
            self._row = []
        elif tag in ("td", "th"):
            self._cell = ""
        elif tag in ("h2", "h3"):
            self._text = ""
        elif tag == "p":
            self._para = ""

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes <%s> at line %d" % (
                tag, self.stack[-1] if self.stack else "nothing", self.getpos()[0]))
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()
        if tag in ("td", "th") and self._row is not None:
            self._row.append(self._cell.strip())
            self._cell = None
        elif tag == "tr":
            self.rows.append((self.heading, self._row))
            self._row = None
        elif tag in ("h2", "h3"):
            self.heading = self._text.strip()
            self._text = None
        elif tag == "p":
            self.paragraphs.append(self._para.strip())
            self._para = None

    def handle_data(self, data):
        for name in ("_cell", "_text", "_para"):
            if getattr(self, name) is not None:
                setattr(self, name, getattr(self, name) + data)


def main(folder):
    raw = open(os.path.join(folder, "DefaultFileOutput.html"), encoding="utf-8").read()
    names = set(open(os.path.join(folder, "macro-names.txt")).read().split())
    report = Report()
    report.feed(raw)
    report.close()
    problems = list(report.errors)
    if report.stack:
        problems.append("left open: %s" % report.stack)
    if 'charset="utf-8"' not in raw:
        problems.append("the report does not declare UTF-8")

    for src in report.images:
        if not src or os.path.isabs(src) or not os.path.isfile(os.path.join(folder, src)):
            problems.append("picture not in the report folder: %r" % src)

    curves = [cells for heading, cells in report.rows
              if heading == "Dynamometer Results" and cells and cells[0].isdigit()]
    rpms = [int(cells[0]) for cells in curves]
    if rpms != list(range(1000, 14501, 500)):
        problems.append("curve rows: %s" % rpms)

    def cell(label):
        for _, cells in report.rows:
            if len(cells) >= 2 and cells[0] == label:
                return cells[1]
        problems.append("no row %r" % label)
        return None

    expected = {
        "Part number": "12-345-6 [3]",
        "Description": "Street & strip <torque>",
        "Fit": "Great Fit",
        "Nitrous oxide": "Yes",
        "Vehicle type": "Marine",
        "Complete K-Kit": "K12-345 [3, 12]",
        "Timing Set": "3022 [12]",
    }
    for label, text in expected.items():
        got = cell(label)
        if got is not None and got != text:
            problems.append("%s: %r, not %r" % (label, got, text))
    text = " ".join(report.paragraphs)
    for wanted in ("Acme & Sons <Racing>", "User <b>bold</b> _RPM1", "Last note of the sheet",
                   "Tuesday, December 15, 2026"):
        if wanted not in text:
            problems.append("missing text %r" % wanted)
    # The pictures the program never draws are not named to the customer.
    if "DefaultRightTopChart.bmp" in raw or "later version" in text:
        problems.append("the report speaks of chart pictures it does not have")
    if "<b>bold" in raw:
        problems.append("the user's markup went into the report as markup")

    for token in re.findall(r"_[_0-9A-Z]*", raw):
        if token in names:
            problems.append("macro left in the report: %s" % token)

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
