"""The component menus that ship with Torvane.

Each menu is a title, a heading row and a list of rows. A row is
(level, key, text, values...) where key may be "popup" or "separator".
Values are written as text exactly as given here (English units).
"""

# Value columns as the menu file heads them; unused columns stay unnamed.
VALUE_HEADINGS = [f"Value {k}" for k in range(12)]


def fmt(v, decimals):
    return f"{v:.{decimals}f}"


def value_menu(title, heading, key_prefix, values, decimals, label, popups=None):
    """A menu of plain values: string 0 holds the value.

    label(v) gives the shown text; popups, when given, is a list of
    (popup text, predicate) that groups the values into sub-menus.
    """
    rows = []
    if popups:
        for ptext, pred in popups:
            members = [v for v in values if pred(v)]
            if not members:
                continue
            rows.append((1, "popup", ptext))
            for v in members:
                rows.append((2, key_prefix + key_part(fmt(v, decimals)), label(v), fmt(v, decimals)))
    else:
        for v in values:
            rows.append((1, key_prefix + key_part(fmt(v, decimals)), label(v), fmt(v, decimals)))
    return {"title": title, "headings": ["Level", "Key", "Text", heading], "rows": rows}


def key_part(text):
    return text.replace("-", "M").replace(".", "_")


def inches(v):
    """At least three decimals, four when the size needs them (4.3125)."""
    text = f"{v:.4f}"
    return text[:-1] if text.endswith("0") else text


def frange(start, stop, step):
    out = []
    n = 0
    while True:
        v = round(start + n * step, 6)
        if v > stop + 1e-9:
            return out
        out.append(v)
        n += 1


# ---------------------------------------------------------------------------
# Short blocks. Bore and stroke in inches, rod length in inches (the menu
# carries the rod ratio), families as the catalogue numbers them, and the
# duration offset in degrees at 0.050 in.

SHORT_BLOCK_GROUPS = [
    ("Chevrolet Small Block V8", [
        ("CHEV_262", "Chevrolet 262 V8 (4.3L)", 3.671, 3.10, 8, 5.700, "12", 0),
        ("CHEV_283", "Chevrolet 283 V8 (4.6L)", 3.875, 3.00, 8, 5.700, "12", 0),
        ("CHEV_302", "Chevrolet 302 V8 (4.9L)", 4.000, 3.00, 8, 5.700, "12", 2),
        ("CHEV_305", "Chevrolet 305 V8 (5.0L)", 3.736, 3.48, 8, 5.700, "12,13", 0),
        ("CHEV_327", "Chevrolet 327 V8 (5.4L)", 4.000, 3.25, 8, 5.700, "12", 0),
        ("CHEV_350", "Chevrolet 350 V8 (5.7L)", 4.000, 3.48, 8, 5.700, "12,13", 0),
        ("CHEV_350_LT1", "Chevrolet 350 LT1 V8, 1992-1997 (5.7L)", 4.000, 3.48, 8, 5.700, "13", 2),
        ("CHEV_383", "Chevrolet 383 Stroker V8 (6.3L)", 4.030, 3.75, 8, 5.700, "12", 0),
        ("CHEV_400", "Chevrolet 400 Small Block V8 (6.6L)", 4.125, 3.75, 8, 5.565, "12", 0),
    ]),
    ("GM LS Series V8", [
        ("GM_LS_48", "GM 4.8L LS V8", 3.780, 3.268, 8, 6.275, "14", 2),
        ("GM_LS_53", "GM 5.3L LS V8", 3.780, 3.622, 8, 6.098, "14", 2),
        ("GM_LS1", "GM LS1 5.7L V8", 3.898, 3.622, 8, 6.098, "14", 2),
        ("GM_LS_60", "GM 6.0L LS V8", 4.000, 3.622, 8, 6.098, "14", 2),
        ("GM_LS3", "GM LS3 6.2L V8", 4.065, 3.622, 8, 6.098, "14", 2),
        ("GM_LS7", "GM LS7 7.0L V8", 4.125, 4.000, 8, 6.067, "14", 2),
    ]),
    ("Chevrolet Big Block V8", [
        ("CHEV_396", "Chevrolet 396 Big Block V8 (6.5L)", 4.094, 3.76, 8, 6.135, "16", 0),
        ("CHEV_427", "Chevrolet 427 Big Block V8 (7.0L)", 4.251, 3.76, 8, 6.135, "16", 0),
        ("CHEV_454", "Chevrolet 454 Big Block V8 (7.4L)", 4.251, 4.00, 8, 6.135, "16", 0),
        ("CHEV_502", "Chevrolet 502 Big Block V8 (8.2L)", 4.470, 4.00, 8, 6.135, "16", 0),
        ("CHEV_540", "Chevrolet 540 Stroker Big Block V8 (8.8L)", 4.500, 4.25, 8, 6.535, "16", 0),
        ("CHEV_572", "Chevrolet 572 Big Block V8 (9.4L)", 4.560, 4.375, 8, 6.535, "16", 0),
    ]),
    ("Chevrolet And GM V6, Six And Four", [
        ("CHEV_V6_229", "Chevrolet 229 V6 (3.8L)", 3.736, 3.48, 6, 5.700, "17", -2),
        ("CHEV_V6_262", "Chevrolet 4.3L V6 (262)", 4.000, 3.48, 6, 5.700, "17", -2),
        ("CHEV_I6_250", "Chevrolet 250 Inline Six (4.1L)", 3.875, 3.53, 6, 5.700, "47", -4),
        ("CHEV_I6_292", "Chevrolet 292 Inline Six (4.8L)", 3.875, 4.12, 6, 6.000, "47", -4),
        ("GM_I4_151", "GM 2.5L Four, Iron Duke (151)", 4.000, 3.00, 4, 6.000, "09", -4),
    ]),
    ("Ford Small Block V8", [
        ("FORD_260", "Ford 260 V8 (4.3L)", 3.800, 2.87, 8, 5.155, "21", 0),
        ("FORD_289", "Ford 289 V8 (4.7L)", 4.000, 2.87, 8, 5.155, "21", 0),
        ("FORD_302", "Ford 302 V8 (5.0L)", 4.000, 3.00, 8, 5.090, "21,22", 0),
        ("FORD_347", "Ford 347 Stroker V8 (5.7L)", 4.030, 3.40, 8, 5.400, "21,22", 0),
        ("FORD_351W", "Ford 351 Windsor V8 (5.8L)", 4.000, 3.50, 8, 5.956, "21", 0),
        ("FORD_408W", "Ford 408 Windsor Stroker V8 (6.7L)", 4.030, 4.00, 8, 6.200, "21", 0),
        ("FORD_351C", "Ford 351 Cleveland V8 (5.8L)", 4.000, 3.50, 8, 5.778, "23", 0),
        ("FORD_351M", "Ford 351M V8 (5.8L)", 4.000, 3.50, 8, 6.580, "23", -2),
        ("FORD_400", "Ford 400 V8 (6.6L)", 4.000, 4.00, 8, 6.580, "23", -2),
    ]),
    ("Ford Big Block V8", [
        ("FORD_FE_352", "Ford FE 352 V8 (5.8L)", 4.000, 3.50, 8, 6.540, "24", 0),
        ("FORD_FE_390", "Ford FE 390 V8 (6.4L)", 4.050, 3.784, 8, 6.488, "24", 0),
        ("FORD_FE_427", "Ford FE 427 V8 (7.0L)", 4.233, 3.784, 8, 6.490, "24", 2),
        ("FORD_FE_428", "Ford FE 428 V8 (7.0L)", 4.130, 3.984, 8, 6.488, "24", 0),
        ("FORD_429", "Ford 429 V8 (7.0L)", 4.360, 3.59, 8, 6.605, "25", 0),
        ("FORD_460", "Ford 460 V8 (7.5L)", 4.360, 3.85, 8, 6.605, "25", 0),
    ]),
    ("Ford Overhead Cam V8", [
        ("FORD_MOD_46_2V", "Ford 4.6L SOHC 2-Valve V8", 3.552, 3.543, 8, 5.933, "26", 0),
        ("FORD_MOD_46_4V", "Ford 4.6L DOHC 4-Valve V8", 3.552, 3.543, 8, 5.933, "26", 4),
        ("FORD_MOD_54_3V", "Ford 5.4L SOHC 3-Valve V8", 3.552, 4.165, 8, 6.657, "26", 0),
        ("FORD_MOD_50_4V", "Ford 5.0L DOHC 4-Valve V8, Coyote", 3.629, 3.649, 8, 5.933, "26", 4),
    ]),
    ("Ford Six, V6 And Four", [
        ("FORD_I6_240", "Ford 240 Inline Six (3.9L)", 4.000, 3.18, 6, 6.210, "27", -4),
        ("FORD_I6_300", "Ford 300 Inline Six (4.9L)", 4.000, 3.98, 6, 6.210, "27", -4),
        ("FORD_V6_28", "Ford 2.8L OHV V6, Cologne", 3.660, 2.70, 6, 5.140, "61", -2),
        ("FORD_V6_40", "Ford 4.0L OHV V6, Cologne", 3.950, 3.32, 6, 5.390, "61", -4),
        ("FORD_I4_23", "Ford 2.3L SOHC Four, Lima", 3.781, 3.126, 4, 5.200, "28", 2),
    ]),
    ("Chrysler V8", [
        ("MOPAR_273", "Chrysler 273 V8 (4.5L)", 3.630, 3.31, 8, 6.123, "31", 0),
        ("MOPAR_318", "Chrysler 318 V8 (5.2L)", 3.910, 3.31, 8, 6.123, "31", 0),
        ("MOPAR_340", "Chrysler 340 V8 (5.6L)", 4.040, 3.31, 8, 6.123, "31", 2),
        ("MOPAR_360", "Chrysler 360 V8 (5.9L)", 4.000, 3.58, 8, 6.123, "31", 0),
        ("MOPAR_383", "Chrysler 383 B V8 (6.3L)", 4.250, 3.375, 8, 6.358, "32", 0),
        ("MOPAR_400", "Chrysler 400 B V8 (6.6L)", 4.342, 3.375, 8, 6.358, "32", 0),
        ("MOPAR_440", "Chrysler 440 RB V8 (7.2L)", 4.320, 3.75, 8, 6.768, "32", 0),
        ("MOPAR_426_HEMI", "Chrysler 426 Hemi V8 (7.0L)", 4.250, 3.75, 8, 6.860, "33", 4),
        ("MOPAR_HEMI_57", "Chrysler 5.7L Hemi V8", 3.917, 3.578, 8, 6.240, "34", 0),
        ("MOPAR_HEMI_61", "Chrysler 6.1L Hemi V8", 4.055, 3.578, 8, 6.240, "34", 2),
        ("MOPAR_HEMI_64", "Chrysler 6.4L Hemi V8 (392)", 4.090, 3.72, 8, 6.123, "34", 2),
        ("MOPAR_I6_225", "Chrysler 225 Slant Six (3.7L)", 3.400, 4.125, 6, 6.690, "35", -6),
    ]),
    ("Pontiac, Oldsmobile And Buick", [
        ("PONT_350", "Pontiac 350 V8 (5.7L)", 3.880, 3.75, 8, 6.625, "41", -2),
        ("PONT_400", "Pontiac 400 V8 (6.6L)", 4.120, 3.75, 8, 6.625, "41", -2),
        ("PONT_455", "Pontiac 455 V8 (7.5L)", 4.150, 4.21, 8, 6.625, "41", -2),
        ("OLDS_350", "Oldsmobile 350 V8 (5.7L)", 4.057, 3.385, 8, 6.000, "42", 0),
        ("OLDS_403", "Oldsmobile 403 V8 (6.6L)", 4.351, 3.385, 8, 6.000, "42", -2),
        ("OLDS_455", "Oldsmobile 455 V8 (7.5L)", 4.125, 4.25, 8, 6.735, "42", -2),
        ("BUICK_350", "Buick 350 V8 (5.7L)", 3.800, 3.85, 8, 5.660, "43", -2),
        ("BUICK_455", "Buick 455 V8 (7.5L)", 4.3125, 3.90, 8, 6.600, "43", -2),
        ("BUICK_V6_38", "Buick 3.8L V6 (231)", 3.800, 3.40, 6, 5.940, "44", -2),
        ("BUICK_V6_38T", "Buick 3.8L Turbo V6, 1984-1987", 3.800, 3.40, 6, 5.940, "44", 0),
    ]),
    ("AMC And Jeep", [
        ("AMC_304", "AMC 304 V8 (5.0L)", 3.750, 3.44, 8, 5.875, "45", 0),
        ("AMC_360", "AMC 360 V8 (5.9L)", 4.080, 3.44, 8, 5.875, "45", 0),
        ("AMC_401", "AMC 401 V8 (6.6L)", 4.165, 3.68, 8, 5.875, "45", 0),
        ("JEEP_I6_258", "AMC/Jeep 258 Inline Six (4.2L)", 3.750, 3.895, 6, 6.125, "46", -4),
        ("JEEP_I6_40", "Jeep 4.0L Inline Six", 3.875, 3.414, 6, 6.125, "46", -4),
    ]),
    ("Import And Sport Compact", [
        ("HONDA_B16A", "Honda B16A DOHC VTEC Four (1.6L)", 3.189, 3.047, 4, 5.394, "51", 4),
        ("HONDA_B18C", "Honda B18C DOHC VTEC Four (1.8L)", 3.189, 3.433, 4, 5.433, "51", 4),
        ("HONDA_K20", "Honda K20 DOHC i-VTEC Four (2.0L)", 3.386, 3.386, 4, 5.472, "52", 4),
        ("HONDA_K24", "Honda K24 DOHC i-VTEC Four (2.4L)", 3.425, 3.898, 4, 5.984, "52", 2),
        ("TOYOTA_22R", "Toyota 22R SOHC Four (2.4L)", 3.622, 3.504, 4, 5.984, "07", -2),
        ("TOYOTA_2JZ", "Toyota 2JZ DOHC Inline Six (3.0L)", 3.386, 3.386, 6, 5.591, "53", 4),
        ("NISSAN_RB26", "Nissan RB26 DOHC Inline Six (2.6L)", 3.386, 2.902, 6, 4.783, "54", 4),
        ("NISSAN_SR20", "Nissan SR20 DOHC Four (2.0L)", 3.386, 3.386, 4, 5.366, "56", 4),
        ("MITSU_4G63", "Mitsubishi 4G63 DOHC Four (2.0L)", 3.346, 3.465, 4, 5.906, "55", 4),
        ("SUBARU_EJ25", "Subaru EJ25 DOHC Flat Four (2.5L)", 3.917, 3.110, 4, 5.138, "57", 2),
        ("GM_ECOTEC_20", "GM Ecotec 2.0L DOHC Four", 3.386, 3.386, 4, 5.728, "59", 4),
        ("GM_ECOTEC_24", "GM Ecotec 2.4L DOHC Four", 3.465, 3.858, 4, 6.000, "59", 2),
        ("VW_AC_1600", "Volkswagen 1600 Air-Cooled Flat Four", 3.366, 2.717, 4, 5.394, "58", 2),
        ("VW_AC_2110", "Volkswagen 2110 Stroker Flat Four", 3.563, 3.228, 4, 5.394, "58", 2),
    ]),
]

CUSTOM_SHORT_BLOCK = ("PN_SHORTBLOCK_CUSTOM", "Custom Short Block (Enter Bore, Stroke And Cylinders)")


def short_blocks():
    """Every short block with a family: dicts with the menu values."""
    out = []
    for _, items in SHORT_BLOCK_GROUPS:
        for key, text, bore, stroke, cyl, rod, fams, offset in items:
            out.append({
                "key": "PN_SHORTBLOCK_" + key, "text": text, "bore": bore, "stroke": stroke,
                "cylinders": cyl, "rod": rod, "rod_ratio": round(rod / stroke, 3),
                "families": fams, "offset": offset,
                "volume": 3.14159265 / 4 * bore * bore * stroke * cyl,
            })
    return out


def family_numbers(text):
    """The family numbers a short block's string 1 names (leading 0 dropped)."""
    return [int(p.strip()) for p in text.split(",") if p.strip()]


def short_block_menu():
    rows = []
    for group, items in SHORT_BLOCK_GROUPS:
        rows.append((1, "popup", group))
        for key, text, bore, stroke, cyl, rod, fams, offset in items:
            volume = 3.14159265 / 4 * bore * bore * stroke * cyl
            values = ["", fams, f"{volume:.0f}", "", f"{rod:.3f}",
                      inches(bore),
                      f"{stroke:.3f}", str(cyl), f"{rod / stroke:.3f}", "", "", f"{offset:.1f}"]
            rows.append((2, "PN_SHORTBLOCK_" + key, text, *values))
    rows.append((1, "separator", ""))
    rows.append((1, CUSTOM_SHORT_BLOCK[0], CUSTOM_SHORT_BLOCK[1]))
    headings = ["Level", "Key", "Text", "Code", "Families", "Displacement (ci)", "",
                "Rod Length (in)", "Bore (in)", "Stroke (in)", "Cylinders", "Rod Ratio",
                "", "", "Duration Offset (deg)"]
    return {"title": "Short Block", "headings": headings, "rows": rows}


# ---------------------------------------------------------------------------
# Applications: use type 0-4, usage 1-10, base duration A and window
# offsets b, c at 0.050 in. The window offsets rise with the usage: mild
# street engines accept milder cams, race engines bigger ones.

USE_TYPES = [
    (0, "Automotive", "AUTO", [
        (198, "Stock Replacement, Best Economy"),
        (202, "Daily Driver, Smooth Idle"),
        (206, "Mild Street, Stock Converter"),
        (211, "Street Performance, Strong Mid-Range"),
        (216, "Hot Street, Noticeable Idle"),
        (222, "Street/Strip, Performance Converter"),
        (228, "Street Machine, Aggressive Idle"),
        (235, "Pro Street, Gears And Converter Required"),
        (242, "Weekend Strip, Street Legal"),
        (250, "Race Only, Full-Bodied Car"),
    ]),
    (1, "Trucks & Off Road", "TRUCK", [
        (196, "Heavy Towing / Motorhome"),
        (199, "Towing, Stock Replacement"),
        (202, "Rock Crawling, Idle Torque"),
        (205, "Daily Work Truck"),
        (209, "Trail And Off-Road 4x4"),
        (214, "Street Truck / Sport Utility"),
        (220, "Mud Bog And Sand Drags"),
        (226, "Desert Prerunner"),
        (233, "Short-Course Off-Road Racing"),
        (241, "Truck Pulling / Unlimited Off-Road"),
    ]),
    (2, "Marine", "MARINE", [
        (198, "Cruiser, Displacement Hull"),
        (201, "Cruiser, Planing Hull"),
        (204, "Ski Boat, Inboard"),
        (208, "Runabout, Sterndrive"),
        (213, "Performance Sterndrive"),
        (218, "Jet Boat, Recreational"),
        (224, "High-Performance Jet Boat"),
        (230, "Offshore Performance"),
        (237, "Drag Boat, Pleasure Use"),
        (245, "Marine Racing"),
    ]),
    (3, "Oval Track", "OVAL", [
        (214, "Entry Level / Street Stock"),
        (219, "Hobby Stock, Restricted Induction"),
        (224, "Dirt Track, Stock Class"),
        (229, "Limited Late Model"),
        (234, "Asphalt Modified, Crate-Class Engine"),
        (239, "Dirt Modified"),
        (245, "Super Late Model"),
        (251, "Sprint Car, Short Track"),
        (257, "Sprint Car, Big Track"),
        (263, "Unlimited Oval Track"),
    ]),
    (4, "Drag & Serious Street", "DRAG", [
        (222, "Street/Strip, Bracket Beginner"),
        (227, "Bracket Racing, Heavy Car"),
        (232, "Bracket Racing, Light Car"),
        (237, "Super Street / Stock Eliminator"),
        (243, "Super Gas / Super Comp"),
        (249, "Competition Eliminator"),
        (255, "Outlaw Drag Radial"),
        (261, "Pro Modified Style, Naturally Aspirated"),
        (268, "Pro Stock Style"),
        (275, "All-Out Drag Racing"),
    ]),
]


def window_offsets(usage):
    b = -12 + round((usage - 1) * 8 / 9)
    c = 4 + round((usage - 1) * 12 / 9)
    return b, c


def applications():
    out = []
    for use, _, tag, usages in USE_TYPES:
        for usage, (a, text) in enumerate(usages, start=1):
            b, c = window_offsets(usage)
            out.append({"use": use, "usage": usage, "A": float(a), "b": float(b), "c": float(c),
                        "key": f"PN_APP_{tag}_{usage:02d}", "text": text})
    return out


def application_menu():
    rows = []
    apps = applications()
    for use, name, _, _ in USE_TYPES:
        rows.append((1, "popup", name))
        for app in apps:
            if app["use"] == use:
                rows.append((2, app["key"], app["text"], str(use), str(app["usage"]), "", "",
                             f"{app['A']:.1f}", f"{app['b']:.1f}", f"{app['c']:.1f}"))
    headings = ["Level", "Key", "Text", "Use Type", "Usage", "", "", "Base Duration (deg)",
                "Window Low (deg)", "Window High (deg)"]
    return {"title": "Application", "headings": headings, "rows": rows}


WEIGHTS = [750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3250, 3500, 3750, 4000,
           4250, 4500, 4750, 5000, 5500, 6000, 7000, 8000, 10000]


def weight_menu():
    return value_menu(
        "Vehicle Weight", "Weight (lb)", "PN_WEIGHT_", WEIGHTS, 0,
        lambda v: f"{v:,.0f} lb",
        popups=[("Light (Under 2,000 lb)", lambda v: v < 2000),
                ("Medium (2,000 - 3,750 lb)", lambda v: 2000 <= v <= 3750),
                ("Heavy (4,000 lb And Up)", lambda v: v >= 4000)])


# ---------------------------------------------------------------------------
# Menus whose keys other code compares.

LIFTERS = [  # value string 0 is the lifter value the catalogue's codes use
    ("PN_LIFTER_SOLID_ROLLER", "Solid Roller", "1"),
    ("PN_LIFTER_HYDRAULIC_ROLLER", "Hydraulic Roller", "2"),
    ("PN_LIFTER_SOLID", "Solid (Flat Tappet)", "3"),
    ("PN_LIFTER_HYDRAULIC", "Hydraulic (Flat Tappet)", "4"),
    ("PN_LIFTER_OVERHEAD_CAM", "Overhead Cam", "5"),
]


def lifter_menu():
    rows = [(1, key, text, v) for key, text, v in LIFTERS]
    return {"title": "Lifter Type", "headings": ["Level", "Key", "Text", "Lifter Value"], "rows": rows}


HEAD_GROUPS = [
    ("2-Valve Wedge", [
        ("PN_CYLHD_LOWPER_STOCK", "Low Performance, Stock Ports And Valves"),
        ("PN_CYLHD_LOWPER_PKTPORT", "Low Performance, Pocket Ported"),
        ("PN_CYLHD_LOWPER_PORT_LRGVAL", "Low Performance, Ported, Large Valves"),
        ("PN_CYLHD_WEDGE_STOCK_PORT_VAL", "High Performance, Stock Ports And Valves"),
        ("PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", "High Performance, Pocket Ported, Stock Valves"),
        ("PN_CYLHD_WEDGE_PKTPORT_LRGVAL", "High Performance, Pocket Ported, Large Valves"),
        ("PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "High Performance, Fully Ported, Large Valves"),
        ("PN_CYLHD_WEDGE_PROSTOCK", "All-Out Porting And Race Modifications"),
    ]),
    ("2-Valve Hemi / Canted Valve", [
        ("PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "Stock Ports, Stock Valves"),
        ("PN_CYLHD_CANTOVL_PKTPORT_STKVAL", "Pocket Ported, Stock Valves"),
        ("PN_CYLHD_CANTOVL_PKTPORT_LRGVAL", "Pocket Ported, Large Valves"),
        ("PN_CYLHD_CANTRECT_FULLPORT", "High-Flow, Fully Ported"),
        ("PN_CYLHD_CANTRECT_PROSTOCK", "High-Flow, All-Out Porting And Modifications"),
    ]),
    ("2-Valve Pentroof", [
        ("PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR", "Stock Ports, Stock Valves"),
        ("PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR", "Pocket Ported, Stock Valves"),
        ("PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR", "Pocket Ported, Large Valves"),
        ("PN_CYLHD_CANTRECT_FULLPORT_PR", "High-Flow, Fully Ported"),
        ("PN_CYLHD_CANTRECT_PROSTOCK_PR", "High-Flow, All-Out Porting And Modifications"),
    ]),
    ("4-Valve Hemi", [
        ("PN_CYLHD_4VAL_STOCK_PORT_VAL", "Stock Ports And Valves"),
        ("PN_CYLHD_4VAL_PORT_LRGVAL", "Ported With Large Valves"),
        ("PN_CYLHD_4VAL_RACEPORT", "Race Porting And Modifications"),
    ]),
    ("4-Valve Pentroof", [
        ("PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", "Stock Ports And Valves"),
        ("PN_CYLHD_4VAL_PORT_LRGVAL_PR", "Ported With Large Valves"),
        ("PN_CYLHD_4VAL_RACEPORT_PR", "Race Porting And Modifications"),
    ]),
]


def grouped_menu(title, groups, tail=()):
    """A menu of keyed choices in sub-menus, with top-level rows after them."""
    rows = []
    for group, items in groups:
        rows.append((1, "popup", group))
        rows += [(2, key, text) for key, text in items]
    rows += list(tail)
    return {"title": title, "headings": ["Level", "Key", "Text"], "rows": rows}


def head_menu():
    return grouped_menu("Cylinder Heads", HEAD_GROUPS,
                        [(1, "separator", ""),
                         (1, "PN_CYLHD_USER_SPECIFIED", "User Specified Airflow Data...")])


MANIFOLD_GROUPS = [
    ("Carbureted, Single Plane", [
        ("PN_MANIFOLD_SINGLE_PLANE_MAX_FLOW", "Single Plane, Maximum Flow Race"),
        ("PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW", "Single Plane, High Flow"),
        ("PN_MANIFOLD_SINGLE_PLANE_STD_FLOW", "Single Plane, Standard Flow"),
    ]),
    ("Carbureted, Dual Plane", [
        ("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "Dual Plane, Maximum Flow"),
        ("PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW", "Dual Plane, High Flow"),
        ("PN_MANIFOLD_DUAL_PLANE_STD_FLOW", "Dual Plane, Standard Flow (Stock)"),
        ("PN_MANIFOLD_DUAL_PLANE_HIGH_TORQ", "Dual Plane, High Torque"),
    ]),
    ("Tunnel Ram", [
        ("PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW", "Tunnel Ram, Maximum Flow"),
        ("PN_MANIFOLD_TUNNEL_RAM_HIGH_FLOW", "Tunnel Ram, High Flow"),
        ("PN_MANIFOLD_TUNNEL_RAM_STD_FLOW", "Tunnel Ram, Standard Flow"),
    ]),
    ("Fuel Injection, Tuned Runners", [
        ("PN_MANIFOLD_PORT_INJECT", "Port Injection, Stock Tuned Runners"),
        ("PN_MANIFOLD_SHORT_TUNED_MAX_FLOW", "Short Tuned Runners, Maximum Flow"),
        ("PN_MANIFOLD_SHORTER_TUNED_HIGH_FLOW", "Shorter Tuned Runners, High Flow"),
        ("PN_MANIFOLD_LONG_TUNED_STD_FLOW", "Long Tuned Runners, Standard Flow"),
        ("PN_MANIFOLD_VLONG_TUNED_HIGH_TORQ", "Very Long Tuned Runners, High Torque"),
        ("PN_MANIFOLD_LS1_LS6_STOCK", "LS Composite, Stock"),
        ("PN_MANIFOLD_LS1_LS6_HP", "LS Composite, High Performance"),
        ("PN_MANIFOLD_LSX_78", "LS Race, 78 mm Throttle"),
        ("PN_MANIFOLD_LSX_90", "LS Race, 90 mm Throttle"),
    ]),
    ("Non-Tuned Runners", [
        ("PN_MANIFOLD_NON_TUNED_LRUN_PORT", "Non-Tuned, Long Runners To Ports"),
        ("PN_MANIFOLD_NON_TUNED_SRUN_PORT", "Non-Tuned, Short Runners To Ports"),
        ("PN_MANIFOLD_NON_TUNED_SRUN_REST", "Non-Tuned, Short Restrictive Runners"),
    ]),
    ("Log Manifolds", [
        ("PN_MANIFOLD_L_SHORT_TUNED_MAX_LOG", "Large Log, Short Tuned Runners, Maximum Flow"),
        ("PN_MANIFOLD_L_STD_TUNED_L_LOG", "Large Log, Standard Tuned Runners"),
        ("PN_MANIFOLD_CAST_SHORT_TUNED_LOG", "Cast Log, Short Tuned Runners"),
        ("PN_MANIFOLD_CAST_STD_TUNED_LOG", "Cast Log, Standard Tuned Runners"),
    ]),
    ("Tubing And Plenums", [
        ("PN_MANIFOLD_MAX_FLOW_TUBING", "Fabricated Tubing, Maximum Flow"),
        ("PN_MANIFOLD_HP_TUBING", "Fabricated Tubing, High Performance"),
        ("PN_MANIFOLD_BASIC_TUBING", "Fabricated Tubing, Basic"),
    ]),
    ("Individual Runners And Stacks", [
        ("PN_MANIFOLD_INDIV_RUNNER", "Individual Runner, One Throttle Per Cylinder"),
        ("PN_MANIFOLD_L_SHORT_INJECTOR_STACK", "Large Injector Stacks, Short"),
        ("PN_MANIFOLD_L_LONG_INJECTOR_STACK", "Large Injector Stacks, Long"),
        ("PN_MANIFOLD_S_SHORT_INJECTOR_STACK", "Small Injector Stacks, Short"),
        ("PN_MANIFOLD_S_LONG_INJECTOR_STACK", "Small Injector Stacks, Long"),
    ]),
]


def manifold_menu():
    return grouped_menu("Intake Manifold", MANIFOLD_GROUPS)


EXHAUSTS = [
    ("PN_EXHAUST_STOCK_MUFFLER", "Stock Manifolds And Mufflers"),
    ("PN_EXHAUST_HP_MUFFLER", "Manifolds, Performance Mufflers"),
    ("PN_EXHAUST_HP_MUFFLER_WO_CAT", "Manifolds, Performance Mufflers, No Converters"),
    ("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "Short Headers, Mufflers And Converters"),
    ("PN_EXHAUST_S_HDRS_MUFFLER_WO_CAT", "Short Headers, Mufflers, No Converters"),
    ("PN_EXHAUST_S_HDRS_OPEN", "Short Headers, Open"),
    ("PN_EXHAUST_L_HDRS_MUFFLER_W_CAT", "Long-Tube Headers, Mufflers And Converters"),
    ("PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "Long-Tube Headers, Mufflers, No Converters"),
    ("PN_EXHAUST_L_HDRS_OPEN", "Long-Tube Headers, Open"),
    ("PN_EXHAUST_L_STEPPED_OPEN", "Stepped Long-Tube Headers, Open"),
]


def exhaust_menu():
    return grouped_menu("Exhaust System", [("Manifolds", EXHAUSTS[:3]), ("Headers", EXHAUSTS[3:])])


# Fuel items: key, menu text, nitrous flow (hp), air-fuel ratio, stored text.
# One pound a minute of nitrous oxide adds about ten horsepower.
def fuels():
    gas, meth = [], []
    for lb in (1, 2, 4, 8, 12, 16):
        gas.append((f"PN_FUEL_GAS_N20_{lb}LBPMIN", f"Gasoline, Nitrous {lb} lb/min ({lb * 10} HP)",
                    lb * 10, 11.8,
                    "Gasoline with Nitrous" if lb == 1 else f"Gasoline with Nitrous, {lb} lb/min"))
        meth.append((f"PN_FUEL_METH_N20_{lb}LBPMIN", f"Methanol, Nitrous {lb} lb/min ({lb * 10} HP)",
                     lb * 10, 5.0, f"Methanol with Nitrous, {lb} lb/min"))
    return [
        ("Gasoline", [
            ("PN_FUEL_GASOLINE", "Gasoline", 0, 12.5, "Gasoline"),
            ("PN_FUEL_GASOLINE_UNKNOWN", "Gasoline, Nitrous Flow Entered By Hand", 0, 12.0,
             "Gasoline, Nitrous Entered By Hand"),
        ]),
        ("Gasoline With Nitrous", gas + [
            ("PN_FUEL_GAS_UNKNOWN", "Gasoline, Nitrous Jetting Unknown (100 HP)", 100, 11.8,
             "Gasoline with Nitrous, Jetting Unknown")]),
        ("Methanol", [
            ("PN_FUEL_METHANOL", "Methanol", 0, 5.5, "Methanol"),
            ("PN_FUEL_METHANOL_UNKNOWN", "Methanol, Nitrous Flow Entered By Hand", 0, 5.2,
             "Methanol, Nitrous Entered By Hand"),
        ]),
        ("Methanol With Nitrous", meth + [
            ("PN_FUEL_METH_UNKNOWN", "Methanol, Nitrous Jetting Unknown (100 HP)", 100, 5.0,
             "Methanol with Nitrous, Jetting Unknown")]),
        ("Other Fuels", [
            ("PN_FUEL_ETHANOL", "Ethanol (E85 And Above)", 0, 8.5, "Ethanol"),
            ("PN_FUEL_PROPANE", "Propane", 0, 15.0, "Propane"),
            ("PN_FUEL_LNG", "Natural Gas (LNG/CNG)", 0, 16.5, "Natural Gas"),
            ("PN_FUEL_NITROMETHANE", "Nitromethane", 0, 1.7, "Nitromethane"),
        ]),
    ]


def fuel_menu():
    rows = []
    for group, items in fuels():
        rows.append((1, "popup", group))
        for key, text, hp, afr, stored in items:
            rows.append((2, key, text, f"{hp:.0f}", f"{afr:.1f}", stored))
    headings = ["Level", "Key", "Text", "Nitrous Flow (HP)", "Air Fuel Ratio", "Fuel Name"]
    return {"title": "Fuel Type", "headings": headings, "rows": rows}


# Forced induction. Strings: 0 kind, 1 flow per blower revolution (cu ft),
# 2 compressor map, 3 turbine diameter (in), 4 blower parameter 2 (blower
# speed of best efficiency, rpm), 5 blower parameter 1 (best efficiency, %),
# 6 internal gear ratio, 7 belt ratio, 8 boost limit (psi), 9 turbine A/R.
COMPRESSOR_MAPS = ["TRB40.MAP", "TRB50.MAP", "TRB60.MAP", "TRB70.MAP", "TRB80.MAP",
                   "CSC1.MAP", "CSC2.MAP", "CSC3.MAP"]

BLOWERS = [
    ("Turbocharger", [
        ("PN_FI_TURBO_40", "Turbocharger, Small (Up To 300 HP)", "TURBO", 0.05, "TRB40.MAP", 2.0, 110000, 72, 1.0, 1.0, 10, 0.48),
        ("PN_FI_TURBO_50", "Turbocharger, Medium (300 - 450 HP)", "TURBO", 0.05, "TRB50.MAP", 2.5, 100000, 74, 1.0, 1.0, 12, 0.63),
        ("PN_FI_TURBO_60", "Turbocharger, Large (450 - 600 HP)", "TURBO", 0.05, "TRB60.MAP", 3.0, 90000, 75, 1.0, 1.0, 15, 0.70),
        ("PN_FI_TURBO_70", "Turbocharger, Extra Large (600 - 800 HP)", "TURBO", 0.05, "TRB70.MAP", 3.5, 80000, 76, 1.0, 1.0, 20, 0.82),
        ("PN_FI_TURBO_80", "Turbocharger, Race (800 - 1000 HP)", "TURBO", 0.05, "TRB80.MAP", 4.0, 70000, 77, 1.0, 1.0, 25, 0.96),
    ]),
    ("Centrifugal Supercharger", [
        ("PN_FI_CENTRI_1", "Centrifugal, Street (Up To 8 psi)", "CF_SC", 0.05, "CSC1.MAP", 2.5, 45000, 72, 3.45, 2.60, 8, 0.70),
        ("PN_FI_CENTRI_2", "Centrifugal, Performance (Up To 14 psi)", "CF_SC", 0.05, "CSC2.MAP", 3.0, 50000, 74, 3.60, 2.75, 14, 0.70),
        ("PN_FI_CENTRI_3", "Centrifugal, Race (Up To 24 psi)", "CF_SC", 0.05, "CSC3.MAP", 3.5, 55000, 76, 3.80, 2.90, 24, 0.70),
    ]),
    ("Roots Supercharger", [
        ("PN_FI_ROOTS_144", "Roots, Small (144 cu in/rev)", "RT_SC", 0.0833, "NO_MAP", 2.0, 9000, 52, 1.0, 1.35, 8, 0.70),
        ("PN_FI_ROOTS_250", "Roots, Medium (250 cu in/rev)", "RT_SC", 0.1447, "NO_MAP", 2.0, 8500, 54, 1.0, 1.20, 10, 0.70),
        ("PN_FI_ROOTS_420", "Roots, Large (420 cu in/rev)", "RT_SC", 0.2431, "NO_MAP", 2.0, 8000, 55, 1.0, 1.10, 14, 0.70),
        ("PN_FI_ROOTS_560", "Roots, Race (560 cu in/rev)", "RT_SC", 0.3241, "NO_MAP", 2.0, 7500, 56, 1.0, 1.05, 20, 0.70),
    ]),
    ("Twin-Screw Supercharger", [
        ("PN_FI_SCREW_23", "Twin-Screw, 2.3 Litre", "SR_SC", 0.0812, "NO_MAP", 2.0, 12000, 68, 1.0, 2.40, 10, 0.70),
        ("PN_FI_SCREW_34", "Twin-Screw, 3.4 Litre", "SR_SC", 0.1201, "NO_MAP", 2.0, 12000, 70, 1.0, 2.10, 14, 0.70),
        ("PN_FI_SCREW_45", "Twin-Screw, 4.5 Litre", "SR_SC", 0.1589, "NO_MAP", 2.0, 11000, 70, 1.0, 1.90, 18, 0.70),
    ]),
]


def forced_induction_menu():
    rows = [(1, "PN_FORCED_INDUC_NONE", "None (Naturally Aspirated)", "NO_SC", "", "NO_MAP")]
    for group, items in BLOWERS:
        rows.append((1, "popup", group))
        for key, text, kind, cfr, mp, tdia, spd, eff, inr, belt, boost, ar in items:
            rows.append((2, key, text, kind, f"{cfr:.4f}", mp, f"{tdia:.2f}", f"{spd:.0f}",
                         f"{eff:.0f}", f"{inr:.2f}", f"{belt:.2f}", f"{boost:.1f}", f"{ar:.2f}"))
    headings = ["Level", "Key", "Text", "Kind", "Flow Per Revolution (cu ft)", "Compressor Map",
                "Turbine Diameter (in)", "Best Efficiency Speed (rpm)", "Best Efficiency (%)",
                "Internal Ratio", "Belt Ratio", "Boost Limit (psi)", "Turbine A/R"]
    return {"title": "Forced Induction", "headings": headings, "rows": rows}


def valve_menu(title, auto_key, prefix, values, groups):
    rows = [(1, auto_key, "Automatic (From Bore And Cylinder Head)"), (1, "separator", "")]
    for ptext, pred in groups:
        rows.append((1, "popup", ptext))
        for v in values:
            if pred(v):
                rows.append((2, prefix + key_part(f"{v:.3f}"), f"{v:.3f} in", f"{v:.3f}"))
    return {"title": title, "headings": ["Level", "Key", "Text", "Diameter (in)"], "rows": rows}


def induct_airflow_menu():
    groups = [
        ("2-Barrel Carburetors (Rated At 3.0 inHg)", "2BBL", [200, 250, 300, 350, 400, 500], 3.0),
        ("4-Barrel Carburetors (Rated At 1.5 inHg)", "4BBL",
         [390, 450, 500, 600, 650, 700, 750, 800, 850, 950, 1050, 1150], 1.5),
        ("Two 4-Barrel Carburetors", "2X4", [1000, 1200, 1300, 1500, 1700, 1900, 2100], 1.5),
        ("Throttle Body And Port EFI", "EFI", [300, 450, 600, 750, 900, 1000, 1200, 1400, 1600], 1.5),
        ("Individual Throttles (Total Flow)", "IR", [800, 1200, 1600, 2000, 2400, 3000], 1.5),
    ]
    rows = []
    for ptext, tag, flows, pd in groups:
        rows.append((1, "popup", ptext))
        for f in flows:
            rows.append((2, f"PN_INDUCT_{tag}_{f}", f"{f} cfm", f"{f:.0f}", f"{pd:.1f}"))
    return {"title": "Total Induction Airflow",
            "headings": ["Level", "Key", "Text", "Airflow (cfm)", "Rated Pressure Drop (inHg)"],
            "rows": rows}


def simple_choice(title, rows, headings):
    return {"title": title, "headings": headings, "rows": rows}


def all_menus():
    """The 36 menus by file name."""
    m = {}
    m["AFRatio.txt"] = value_menu(
        "Air Fuel Ratio", "Air Fuel Ratio", "PN_AFR_", frange(10.0, 15.5, 0.5) + [14.7], 1,
        lambda v: {12.5: "12.5 : 1 (Best Power, Gasoline)", 14.7: "14.7 : 1 (Chemically Correct)"}.get(v, f"{v:.1f} : 1"))
    m["AFRatio.txt"]["rows"].sort(key=lambda r: float(r[3]))
    m["BeltRatio.txt"] = value_menu(
        "Blower Belt Ratio", "Belt Ratio", "PN_BELT_",
        frange(0.80, 1.50, 0.05) + frange(1.75, 3.50, 0.25), 2, lambda v: f"{v:.2f} : 1",
        popups=[("Roots (Below 1.55 : 1)", lambda v: v < 1.55),
                ("Twin-Screw And Centrifugal (1.75 : 1 And Up)", lambda v: v >= 1.75)])
    m["BoostLimit.txt"] = value_menu(
        "Boost Limit", "Boost Limit (psi)", "PN_BOOST_",
        [3, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 18, 20, 22, 25, 28, 30, 35, 40, 45, 50], 0,
        lambda v: f"{v:.0f} psi")
    m["Cam2Activation.txt"] = value_menu(
        "High Speed Lobe Activation", "Activation (rpm)", "PN_CAM2_ACT_", frange(2500, 8000, 500), 0,
        lambda v: f"{v:,.0f} rpm")
    m["CamAdvance.txt"] = value_menu(
        "Camshaft Advance/Retard", "Advance (deg)", "PN_CAMADV_", frange(-8, 8, 1), 0,
        lambda v: "0 (Straight Up)" if v == 0 else (f"{v:.0f} deg Advanced" if v > 0 else f"{-v:.0f} deg Retarded"))
    m["CompRatio.txt"] = value_menu(
        "Compression Ratio", "Compression Ratio", "PN_CR_", frange(8.0, 15.0, 0.5), 1,
        lambda v: f"{v:.1f} : 1")
    m["CylinderHeads.txt"] = head_menu()
    m["CylPerCarb.txt"] = simple_choice("Cylinders Per Carburetor", [
        (1, "PN_CYLPERCARB_SHARED", "Carburetors Shared By All Cylinders", "0"),
        (1, "PN_CYLPERCARB_ONE", "One Carburetor Barrel Per Cylinder", "1"),
    ], ["Level", "Key", "Text", "Per Cylinder"])
    m["ExhaustType.txt"] = exhaust_menu()
    m["ExhaustValveDiam.txt"] = valve_menu(
        "Exhaust Valve Diameter", "PN_EXH_VALVE_AUTO", "PN_EXH_VALVE_",
        frange(0.90, 2.30, 0.05),
        [("Under 1.300 in", lambda v: v < 1.299), ("1.300 - 1.700 in", lambda v: 1.299 < v < 1.701),
         ("Over 1.700 in", lambda v: v > 1.701)])
    m["ExhaustValveLift.txt"] = value_menu(
        "Exhaust Valve Lift", "Lift (in)", "PN_EXH_LIFT_", frange(0.300, 0.900, 0.025), 3,
        lambda v: f"{v:.3f} in")
    m["ForcedInduction.txt"] = forced_induction_menu()
    m["FuelType.txt"] = fuel_menu()
    m["InductAirflow.txt"] = induct_airflow_menu()
    m["InductionPD.txt"] = value_menu(
        "Induction Pressure Drop", "Pressure Drop (inHg)", "PN_INDUCT_PD_", [1.5, 2.0, 2.5, 3.0], 1,
        lambda v: {1.5: "1.5 inHg (4-Barrel Rating)", 3.0: "3.0 inHg (2-Barrel Rating)"}.get(v, f"{v:.1f} inHg"))
    m["IntakeManifold.txt"] = manifold_menu()
    m["IntakeValveDiam.txt"] = valve_menu(
        "Intake Valve Diameter", "PN_INT_VALVE_AUTO", "PN_INT_VALVE_",
        frange(1.00, 2.50, 0.05),
        [("Under 1.500 in", lambda v: v < 1.499), ("1.500 - 1.950 in", lambda v: 1.499 < v < 1.951),
         ("2.000 in And Over", lambda v: v > 1.951)])
    m["IntakeValveLift.txt"] = value_menu(
        "Intake Valve Lift", "Lift (in)", "PN_INT_LIFT_", frange(0.300, 0.900, 0.025), 3,
        lambda v: f"{v:.3f} in")
    m["IntercoolerEff.txt"] = value_menu(
        "Intercooler Efficiency", "Efficiency (%)", "PN_IC_EFF_",
        [0, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95], 0,
        lambda v: "No Intercooler" if v == 0 else f"{v:.0f} %")
    m["IntercoolerPD.txt"] = value_menu(
        "Intercooler Pressure Drop", "Pressure Drop (psi)", "PN_IC_PD_",
        [0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0], 1, lambda v: f"{v:.1f} psi")
    m["InternalRatio.txt"] = value_menu(
        "Blower Internal Ratio", "Internal Ratio", "PN_INTERNAL_",
        [1.0] + frange(2.50, 4.20, 0.10), 2,
        lambda v: "1.00 : 1 (Direct Drive)" if v == 1.0 else f"{v:.2f} : 1")
    m["LifterType.txt"] = lifter_menu()
    m["NitrousFlow.txt"] = value_menu(
        "Nitrous Flow", "Nitrous (HP)", "PN_NITROUS_HP_",
        [0, 25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400, 450, 500], 0,
        lambda v: "None" if v == 0 else f"{v:.0f} HP")
    m["NumberOfCylinders.txt"] = value_menu(
        "Number Of Cylinders", "Cylinders", "PN_CYLINDERS_", [1, 2, 3, 4, 5, 6, 8, 10, 12], 0,
        lambda v: "1 Cylinder" if v == 1 else f"{v:.0f} Cylinders")
    m["NumberOfTurbos.txt"] = value_menu(
        "Number Of Turbochargers", "Turbos", "PN_TURBOS_", [1, 2, 3, 4], 0,
        lambda v: {1: "Single Turbo", 2: "Twin Turbos"}.get(v, f"{v:.0f} Turbos"))
    m["NumValves.txt"] = simple_choice("Valves Per Cylinder", [
        (1, "PN_VALVES_2", "2 Valves (1 Intake, 1 Exhaust)", "1", "1"),
        (1, "PN_VALVES_3", "3 Valves (2 Intake, 1 Exhaust)", "2", "1"),
        (1, "PN_VALVES_4", "4 Valves (2 Intake, 2 Exhaust)", "2", "2"),
        (1, "PN_VALVES_5", "5 Valves (3 Intake, 2 Exhaust)", "3", "2"),
    ], ["Level", "Key", "Text", "Intake Valves", "Exhaust Valves"])
    m["PinOffset.txt"] = value_menu(
        "Wrist Pin Offset", "Offset (in)", "PN_PIN_OFFSET_",
        [-0.060, -0.040, -0.020, 0.0, 0.020, 0.040, 0.060, 0.080, 0.100], 3,
        lambda v: "0.000 in (Centered)" if v == 0 else f"{v:.3f} in")
    m["RodLength.txt"] = value_menu(
        "Connecting Rod Length", "Rod Length (in)", "PN_ROD_LEN_",
        [4.783, 5.090, 5.155, 5.200, 5.400, 5.565, 5.700, 5.850, 5.956, 6.000, 6.098, 6.123,
         6.135, 6.200, 6.385, 6.535, 6.625, 6.700, 6.800], 3, lambda v: f"{v:.3f} in")
    m["RodRatios.txt"] = value_menu(
        "Rod Ratio", "Rod Ratio", "PN_ROD_RATIO_",
        [1.45, 1.50, 1.55, 1.60, 1.636, 1.65, 1.70, 1.75, 1.80, 1.85, 1.90, 2.00], 3,
        lambda v: f"{v:.3f}")
    m["ShortBLock.txt"] = short_block_menu()
    m["TurbineAR.txt"] = value_menu(
        "Turbine A/R", "A/R", "PN_TURBINE_AR_",
        [0.48, 0.57, 0.63, 0.70, 0.82, 0.96, 1.06, 1.15, 1.32], 2, lambda v: f"{v:.2f} A/R")
    m["TurbineSize.txt"] = value_menu(
        "Turbine Size", "Turbine Diameter (in)", "PN_TURBINE_DIA_", frange(1.50, 5.00, 0.25), 2,
        lambda v: f"{v:.2f} in")
    m["Application.txt"] = application_menu()
    m["Weight.txt"] = weight_menu()
    m["Altitude.txt"] = value_menu(
        "Altitude", "Altitude (ft)", "PN_ALTITUDE_",
        [0, 500, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000], 0,
        lambda v: "Sea Level" if v == 0 else f"{v:,.0f} ft")
    m["Temperature.txt"] = value_menu(
        "Air Temperature", "Temperature (deg F)", "PN_AIR_TEMP_",
        [0, 20, 32, 40, 50, 60, 70, 80, 90, 100, 110, 120], 0, lambda v: f"{v:.0f} deg F")
    return m
