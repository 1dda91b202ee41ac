#!/usr/bin/env python3
"""Writes the compressor maps that the forced-induction menu names.

    tools/gen_maps.py [--check] [program folder]     (default: data/program)

With --check nothing is written: the run fails when a map differs from what
the generator makes, or when the Maps folder holds any other file.

One map per name of COMPRESSOR_MAPS (tools/torvane_data/menus.py), shaped
to the menu item that names it, under "Manuals & Videos/Menus/Maps":

    a first line of at most four characters (not read by the program);
    100 rows of 200 whole numbers, the efficiency in per cent: row r is the
    pressure ratio 1 + r / 26.315788, column c the flow c / 2 lb/min;
    20 speed lines, each its speed (rpm) followed by 20 points of pressure
    ratio and flow, from the surge end to the choke end; lines not in use
    have the speed -1.0 and still carry 40 numbers.

Shape: centrifugal compressor lines, the pressure rise growing with the
square of the speed, each line falling from its surge point toward choke;
an efficiency island peaking at the item's best efficiency. A turbo's lines
lie around the reference speed 80000 + 13333.333 x (d - 1) of its turbine
diameter d; a centrifugal's cover the impeller speeds its belt and internal
ratios give from 1000 to 6500 engine rpm. The top line starts well above
the item's boost limit, so the limit, not the map, caps the boost.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_data  # noqa: E402
from torvane_data import menus  # noqa: E402

ROWS = 100
COLUMNS = 200
LINES = 20
POINTS = 20
ROW_STEP = 26.315788       # rows per unit of pressure ratio
COLUMN_STEP = 2.0          # columns per lb/min
AMBIENT = 14.7

# Choke flow of the top line (lb/min) by map: the size of the compressor.
TOP_FLOW = {
    "TRB40.MAP": 38.0, "TRB50.MAP": 50.0, "TRB60.MAP": 62.0, "TRB70.MAP": 76.0,
    "TRB80.MAP": 92.0, "CSC1.MAP": 52.0, "CSC2.MAP": 66.0, "CSC3.MAP": 84.0,
}
LINES_IN_USE = {"TURBO": 14, "CF_SC": 12}


def blower_items():
    """Menu items by map name: (kind, turbine diameter, best speed, best
    efficiency, internal ratio, belt ratio, boost limit)."""
    items = {}
    for _group, rows in menus.BLOWERS:
        for key, _text, kind, _cfr, name, tdia, spd, eff, inr, belt, boost, _ar in rows:
            if name in menus.COMPRESSOR_MAPS:
                items[name] = (key, kind, tdia, spd, eff, inr, belt, boost)
    missing = [n for n in menus.COMPRESSOR_MAPS if n not in items]
    if missing:
        raise ValueError(f"no menu item names the maps {missing}")
    return items


def line_speeds(kind, tdia, inr, belt, count):
    if kind == "TURBO":
        reference = 80000.0 + 13333.333 * (tdia - 1.0)
        low, high = 0.35 * reference, 1.45 * reference
    elif kind == "CF_SC":
        per_rpm = belt * inr * 0.998
        low, high = 0.9 * 1000.0 * per_rpm, 1.08 * 6500.0 * per_rpm
    else:
        raise ValueError(f"no map for blower kind {kind}")
    return [round(low + (high - low) * k / (count - 1), 1) for k in range(count)]


def speed_line(speed, top_speed, top_ratio, top_flow):
    """The 20 (pressure ratio, flow) points of the line at speed."""
    u = speed / top_speed
    surge_flow = top_flow * (0.10 + 0.30 * u ** 1.5)
    choke_flow = top_flow * (0.35 + 0.65 * u)
    surge_ratio = 1.0 + (top_ratio - 1.0) * u * u
    points = []
    for i in range(POINTS):
        t = i / (POINTS - 1)
        flow = surge_flow + (choke_flow - surge_flow) * t
        ratio = 1.0 + (surge_ratio - 1.0) * (1.0 - 0.12 * t - 0.28 * t * t - 0.15 * t ** 4)
        # As the file holds them, so the checks see what the program reads.
        points.append((round(ratio, 5), round(flow, 3)))
    return points


def build_map(name, item):
    key, kind, tdia, best_speed, best_eff, inr, belt, boost = item
    count = LINES_IN_USE[kind]
    speeds = line_speeds(kind, tdia, inr, belt, count)
    top_ratio = 1.0 + boost / AMBIENT * 1.4 + 0.2
    top_flow = TOP_FLOW[name]
    lines = [(s, speed_line(s, speeds[-1], top_ratio, top_flow)) for s in speeds]

    # The island's centre: 40 % of the way along the line of the best speed
    # (a turbo's reference speed).
    if kind == "TURBO":
        centre_speed = 80000.0 + 13333.333 * (tdia - 1.0)
    else:
        centre_speed = float(best_speed)
    centre_line = speed_line(centre_speed, speeds[-1], top_ratio, top_flow)
    centre_ratio, centre_flow = (centre_line[7][0] + centre_line[8][0]) / 2, \
                                (centre_line[7][1] + centre_line[8][1]) / 2
    # Long along the spine of the map (up and to the right), narrow across.
    spine = math.pi / 4
    flow_span, ratio_span = top_flow, top_ratio - 1.0
    grid = []
    for r in range(ROWS):
        ratio = 1.0 + r / ROW_STEP
        row = []
        for c in range(COLUMNS):
            flow = c / COLUMN_STEP
            dq = (flow - centre_flow) / flow_span
            dp = (ratio - centre_ratio) / ratio_span
            along = dq * math.cos(spine) + dp * math.sin(spine)
            across = -dq * math.sin(spine) + dp * math.cos(spine)
            eff = best_eff - 45.0 * along * along - 160.0 * across * across
            row.append(max(0, min(best_eff, int(math.floor(eff + 0.5)))))
        grid.append(row)
    return lines, grid


def check_map(name, item, lines, grid):
    """What the program relies on; raises when a map would not hold it."""
    _key, _kind, _tdia, _spd, best_eff, _inr, _belt, boost = item
    previous = 0.0
    for speed, points in lines:
        if not speed > previous:
            raise ValueError(f"{name}: line speeds do not rise")
        previous = speed
        for i, (ratio, flow) in enumerate(points):
            if i and not (flow > points[i - 1][1] and ratio < points[i - 1][0]):
                raise ValueError(f"{name}: a line does not run from surge to choke")
            if not (0 <= int(flow * COLUMN_STEP) < COLUMNS and 0 <= int((ratio - 1.0) * ROW_STEP) < ROWS):
                raise ValueError(f"{name}: a point lies outside the grid")
    if not lines[-1][1][0][0] > 1.0 + boost / AMBIENT:
        raise ValueError(f"{name}: the top line does not reach the boost limit")
    if max(max(row) for row in grid) != best_eff:
        raise ValueError(f"{name}: the island does not peak at {best_eff} %")


def map_text(lines, grid):
    out = ["MAP\n"]
    for row in grid:
        out.append(" ".join(str(v) for v in row) + "\n")
    for k in range(LINES):
        if k < len(lines):
            speed, points = lines[k]
            cells = [f"{speed:.1f}"] + [f"{ratio:.5f} {flow:.3f}" for ratio, flow in points]
        else:
            cells = ["-1.0"] + ["0.00000 0.000"] * POINTS
        out.append(" ".join(cells) + "\n")
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    program = args[0] if args else os.path.join(root, "data", "program")
    folder = os.path.join(program, "Manuals & Videos", "Menus", "Maps")
    items = blower_items()
    ok = True
    for name in menus.COMPRESSOR_MAPS:
        lines, grid = build_map(name, items[name])
        check_map(name, items[name], lines, grid)
        text = map_text(lines, grid)
        ok &= gen_data.write_text(os.path.join(folder, name), text, check)
    extra = sorted(set(os.listdir(folder)) - set(menus.COMPRESSOR_MAPS)) if os.path.isdir(folder) else []
    if extra:
        print(f"not a map of the menu: {extra}")
        ok = False
    print(f"{len(menus.COMPRESSOR_MAPS)} compressor maps")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
