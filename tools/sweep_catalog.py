#!/usr/bin/env python3
"""Sweeps the shipped menus and catalogue through the cam search's filters.

For every short block with a family, every application, every weight of the
weight menu, carburettor or EFI, and no power adder, boost, nitrous or both,
and every lifter type that the block's families take, it computes the
search target and counts the Great Fit matches and all candidates. It reads
the written files, not the generator's model.

    tools/sweep_catalog.py [program folder]     (default: data/program)

Exits 1 when a combination has no Great Fit or 500 candidates or more.
"""

import bisect
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from torvane_data.target import GREAT_FIT, fit_score, target_duration  # noqa: E402

LIFTER_CODES = {"Solid-Roller Lifter": 1, "Hydraulic-Roller Lifter": 2, "Solid Lifter": 3,
                "Hydraulic Lifter": 4, "None (Overhead Cam)": 5, "Other Lifter": 6,
                "Not Applicable": 5}
APPLICATION_COLUMNS = [
    "Automotive Application", "Trucks & Off Road Application", "Marine Application",
    "Oval Track Application", "Drag And Serious Street Application",
    "EFI Computer Control Application", "Carbureted Application",
    "Forced Induction Application", "Nitrous Oxide Injection Application",
]
CANDIDATE_LIMIT = 500


def read_sheet(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f]


def lead_number(text):
    """Whole number of the leading digits, 0 when there are none."""
    digits = ""
    for ch in text.strip():
        if not ch.isdigit():
            break
        digits += ch
    return int(digits) if digits else 0


def family_of(part):
    part = part.lstrip(" ")
    prefix = part.split("-", 1)[0] if "-" in part else part[:3]
    if "-" not in part and lead_number(part[:3]) > 199:
        prefix = part[:2]
    if prefix.startswith("0"):
        prefix = prefix[1:]
    return lead_number(prefix)


def menu_items(path):
    rows = read_sheet(path)
    items = []
    for row in rows[2:]:
        if lead_number(row[0]) <= 0 or row[1] in ("popup", "separator"):
            continue
        values = row[3:15] + [""] * (15 - len(row))
        items.append((row[1], row[2], values))
    return items


def real(text):
    try:
        return float(text)
    except ValueError:
        return 0.0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "program")
    folder = os.path.join(program, "Manuals & Videos", "Menus")
    cat = read_sheet(os.path.join(folder, "BrackwellData6.txt"))
    col = {name: i for i, name in enumerate(cat[0])}
    # (family, lifter) -> list of (duration, bits), sorted by duration
    rows = {}
    families_lifters = {}
    for r in cat[4:]:
        if not r[col["Engine Family"]] or r[col["Engine Family"]].startswith("*"):
            continue
        fam = family_of(r[col["Part Number"]])
        bits = sum(1 << k for k, c in enumerate(APPLICATION_COLUMNS) if r[col[c]])
        lifter = LIFTER_CODES[r[col["Lifter Type"]].strip()]
        rows.setdefault((fam, lifter), []).append((float(r[col["Int Dur 050"]]), bits))
        families_lifters.setdefault(fam, set()).add(lifter)
    for v in rows.values():
        v.sort()

    blocks = menu_items(os.path.join(folder, "Parts", "ShortBLock.txt"))
    apps = menu_items(os.path.join(folder, "Parts", "Application.txt"))
    weights = [real(v[0]) for _, _, v in menu_items(os.path.join(folder, "Parts", "Weight.txt"))]

    adders = [(False, False), (True, False), (False, True), (True, True)]
    searches = 0
    min_great = None
    max_candidates = 0
    worst_great = worst_cand = None
    failures = 0
    for key, text, sv in blocks:
        fam_text = sv[1].strip()
        if not fam_text:
            continue
        fams = [family_of(p.strip()) if p.strip() else 0 for p in fam_text.split(",", 1)]
        bore, stroke, cyl = real(sv[5]), real(sv[6]), lead_number(sv[7])
        volume = 3.1415927 * 0.25 * bore * bore * stroke * cyl
        offset = real(sv[11])
        lifters = set()
        for f in fams:
            lifters |= families_lifters.get(f, set())
        for _, app_text, av in apps:
            use, usage = lead_number(av[0]), lead_number(av[1])
            a, b, c = real(av[4]), real(av[5]), real(av[6])
            for w in weights:
                y = target_duration(a, volume, w, offset)
                lo, hi = y + b - 40, y + c + 40
                for efi in (False, True):
                    for fi, n2o in adders:
                        need = (1 << use) | (32 if efi else 64)
                        adder_bits = (128 if fi else 0) | (256 if n2o else 0)
                        for lifter in sorted(lifters):
                            great = cand = 0
                            for f in set(fams):
                                ladder = rows.get((f, lifter), [])
                                durs = [d for d, _ in ladder]
                                i0 = bisect.bisect_left(durs, lo)
                                i1 = bisect.bisect_right(durs, hi)
                                for d, bits in ladder[i0:i1]:
                                    if bits & need != need:
                                        continue
                                    if adder_bits and not bits & adder_bits:
                                        continue
                                    cand += 1
                                    if fit_score(y, d) >= GREAT_FIT:
                                        great += 1
                            searches += 1
                            case = (key, app_text, w, efi, fi, n2o, lifter, round(y, 2))
                            if min_great is None or great < min_great:
                                min_great, worst_great = great, case
                            if cand > max_candidates:
                                max_candidates, worst_cand = cand, case
                            if great == 0 or cand >= CANDIDATE_LIMIT:
                                failures += 1
                                if failures <= 20:
                                    print("FAIL", case, "great", great, "candidates", cand)
    print(f"searches: {searches}")
    print(f"fewest Great Fit matches: {min_great} {worst_great}")
    print(f"most candidates: {max_candidates} {worst_cand}")
    print(f"failures: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
