#!/usr/bin/env python3
"""Writes Torvane's component menus, cam catalogue and notes.

    tools/gen_data.py [program folder]     (default: data/program)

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


def write_sheet(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        for row in rows:
            f.write("\t".join(check_cell(str(c)) for c in row) + "\n")
    os.replace(tmp, path)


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
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "program")
    folder = os.path.join(program, "Manuals & Videos", "Menus")
    for name, menu in menus.all_menus().items():
        write_sheet(os.path.join(folder, "Parts", name), menu_rows(menu))
    cams = catalog.build_catalog()
    write_sheet(os.path.join(folder, "BrackwellData6.txt"), catalog.catalog_rows(cams))
    write_sheet(os.path.join(folder, "Notes.txt"), catalog.notes_rows())
    print(f"{len(menus.all_menus())} menus, {len(cams)} cams, {len(catalog.NOTES)} notes")


if __name__ == "__main__":
    main()
