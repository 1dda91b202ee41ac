#!/usr/bin/env python3
"""Writes Torvane's component menus, cam catalogue and notes.

    tools/gen_data.py [--check] [program folder]     (default: data/program)

With --check nothing is written: the run fails when a file differs from
what the generator makes, so the committed data cannot drift from it.

The files are tab-separated UTF-8 text under "Manuals & Videos/Menus".
Run tools/sweep_catalog.py afterwards to check the catalogue's coverage.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from torvane_data import catalog, menus  # noqa: E402


def check_cell(text):
    if "\t" in text or "\n" in text or "\r" in text or '"' in text:
        raise ValueError(f"cell not writable as it stands: {text!r}")
    return text


def sheet_text(rows):
    return "".join("\t".join(check_cell(str(c)) for c in row) + "\n" for row in rows)


def write_text(path, text, check):
    """Writes the text, or with check tells whether the file holds it."""
    if check:
        try:
            with open(path, encoding="utf-8", newline="") as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            print(f"differs from the generator: {path}")
        return same
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def write_sheet(path, rows, check):
    return write_text(path, sheet_text(rows), check)


def menu_rows(menu):
    width = len(menu["headings"])
    rows = [[menu["title"]], menu["headings"]]
    for row in menu["rows"]:
        cells = [str(c) for c in row]
        if len(cells) > width:
            raise ValueError(f"{menu['title']}: row wider than its headings: {cells}")
        rows.append(cells + [""] * (width - len(cells)))
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    program = args[0] if args else os.path.join(root, "data", "program")
    folder = os.path.join(program, "Manuals & Videos", "Menus")
    ok = True
    for name, menu in menus.all_menus().items():
        ok &= write_sheet(os.path.join(folder, "Parts", name), menu_rows(menu), check)
    cams = catalog.build_catalog()
    ok &= write_sheet(os.path.join(folder, "BrackwellData6.txt"), catalog.catalog_rows(cams), check)
    ok &= write_sheet(os.path.join(folder, "Notes.txt"), catalog.notes_rows(), check)
    print(f"{len(menus.all_menus())} menus, {len(cams)} cams, {len(catalog.NOTES)} notes")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
