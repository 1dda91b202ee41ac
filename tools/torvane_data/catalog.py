"""The Brackwell cam catalogue and its notes.

For every engine family and every lifter type the family takes, two ladders
of cams run in "Int Dur 050" from the mildest to the wildest target that the
short blocks, applications and weights of the menus can ask for: a base
ladder and a power-adder ladder (boost and nitrous), each in steps of
LADDER_STEP degrees and the second set half a step higher. A cam carries the
use bits of the applications whose targets reach its duration.
"""

import math

from . import menus
from .target import target_duration

LADDER_STEP = 6
# A cam is marked for a use type when its duration lies this close to the
# range of that use type's targets.
USE_MARGIN = 4

SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC, OVERHEAD_CAM = 1, 2, 3, 4, 5
LIFTER_TEXT = {
    SOLID_ROLLER: "Solid-Roller Lifter",
    HYDRAULIC_ROLLER: "Hydraulic-Roller Lifter",
    SOLID: "Solid Lifter",
    HYDRAULIC: "Hydraulic Lifter",
    OVERHEAD_CAM: "None (Overhead Cam)",
}
LIFTER_CODE = {SOLID_ROLLER: "SR", HYDRAULIC_ROLLER: "HR", SOLID: "S", HYDRAULIC: "H", OVERHEAD_CAM: "OC"}
LIFTER_NAME = {
    SOLID_ROLLER: "Solid Roller",
    HYDRAULIC_ROLLER: "Hydraulic Roller",
    SOLID: "Solid Flat Tappet",
    HYDRAULIC: "Hydraulic Flat Tappet",
    OVERHEAD_CAM: "Overhead Cam",
}

# family: (engine family text, lifter types, rocker ratio, rpm shift, parts tag)
FAMILIES = {
    7: ("Toyota 22R SOHC Four", [OVERHEAD_CAM], 1.0, 300, "TY"),
    9: ("GM 2.5L Four (Iron Duke)", [HYDRAULIC_ROLLER, HYDRAULIC], 1.75, -300, "GM"),
    12: ("Chevrolet Small Block V8, 1955-1998", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.5, 0, "CS"),
    13: ("Chevrolet Small Block V8, Factory Roller Block 1987-2002", [HYDRAULIC_ROLLER, SOLID_ROLLER], 1.5, 0, "CS"),
    14: ("GM LS Series V8", [HYDRAULIC_ROLLER, SOLID_ROLLER], 1.7, 200, "LS"),
    16: ("Chevrolet Big Block V8", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.7, -200, "CB"),
    17: ("Chevrolet 90-Degree V6", [HYDRAULIC_ROLLER, HYDRAULIC], 1.5, 0, "CV"),
    21: ("Ford Small Block V8, Windsor", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.6, 0, "FS"),
    22: ("Ford 5.0L V8, Factory Roller Block 1985-1995", [HYDRAULIC_ROLLER], 1.6, 0, "FS"),
    23: ("Ford 335 Series V8, Cleveland And M-Block", [HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.73, 0, "FC"),
    24: ("Ford FE Big Block V8", [HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.76, -200, "FE"),
    25: ("Ford 385 Series Big Block V8", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.73, -200, "FB"),
    26: ("Ford Modular Overhead Cam V8", [OVERHEAD_CAM], 1.0, 300, "FM"),
    27: ("Ford Inline Six 240/300", [HYDRAULIC_ROLLER, HYDRAULIC], 1.6, -500, "F6"),
    28: ("Ford 2.3L SOHC Four", [OVERHEAD_CAM], 1.0, 300, "F4"),
    31: ("Chrysler Small Block V8, LA Series", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.5, 0, "MS"),
    32: ("Chrysler Big Block V8, B/RB Series", [SOLID_ROLLER, HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.5, -200, "MB"),
    33: ("Chrysler 426 Hemi V8", [SOLID_ROLLER, SOLID, HYDRAULIC], 1.5, -100, "MH"),
    34: ("Chrysler Hemi V8, 2003 And Later", [HYDRAULIC_ROLLER, SOLID_ROLLER], 1.65, 100, "NH"),
    35: ("Chrysler Slant Six", [HYDRAULIC], 1.5, -500, "M6"),
    41: ("Pontiac V8", [HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.5, -300, "PO"),
    42: ("Oldsmobile V8", [HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.6, -300, "OL"),
    43: ("Buick V8", [HYDRAULIC_ROLLER, HYDRAULIC], 1.6, -300, "BU"),
    44: ("Buick 3.8L V6", [HYDRAULIC_ROLLER, HYDRAULIC], 1.55, 0, "B6"),
    45: ("AMC V8", [HYDRAULIC_ROLLER, SOLID, HYDRAULIC], 1.6, -200, "AM"),
    46: ("AMC/Jeep Inline Six", [HYDRAULIC_ROLLER, HYDRAULIC], 1.6, -500, "J6"),
    47: ("Chevrolet Inline Six", [HYDRAULIC_ROLLER, HYDRAULIC], 1.75, -500, "C6"),
    51: ("Honda B-Series DOHC Four", [OVERHEAD_CAM], 1.0, 1200, "HB"),
    52: ("Honda K-Series DOHC Four", [OVERHEAD_CAM], 1.0, 1000, "HK"),
    53: ("Toyota 2JZ DOHC Inline Six", [OVERHEAD_CAM], 1.0, 500, "TJ"),
    54: ("Nissan RB DOHC Inline Six", [OVERHEAD_CAM], 1.0, 700, "NR"),
    55: ("Mitsubishi 4G63 DOHC Four", [OVERHEAD_CAM], 1.0, 500, "MT"),
    56: ("Nissan SR20 DOHC Four", [OVERHEAD_CAM], 1.0, 700, "NS"),
    57: ("Subaru EJ DOHC Flat Four", [OVERHEAD_CAM], 1.0, 300, "SU"),
    58: ("Volkswagen Air-Cooled Flat Four", [SOLID, HYDRAULIC], 1.25, 200, "VW"),
    59: ("GM Ecotec DOHC Four", [OVERHEAD_CAM], 1.0, 700, "EC"),
    61: ("Ford Cologne OHV V6", [HYDRAULIC], 1.5, -200, "FV"),
}

APPLICATION_COLUMNS = [
    "Automotive Application", "Trucks & Off Road Application", "Marine Application",
    "Oval Track Application", "Drag And Serious Street Application",
    "EFI Computer Control Application", "Carbureted Application",
    "Forced Induction Application", "Nitrous Oxide Injection Application",
]
COMPONENT_COLUMNS = [
    "Complete K-Kit", "Small SK-Kit", "Cam & Lifter CL-Kit", "Rocker-PushRod RP-Kit", "Lifter Kit",
    "Timing Set", "Rocker Arms", "Push Rods", "Valve Springs", "Steel Retainers", "Valve Locks",
    "Valve Seals", "Lash Caps", "Rev Kit", "Distributor Gears", "Stud Girdle", "RPM Kit",
    "Behive Valve Springs", "Dual Valve Spring Kits", "Titanium Retainers", "Spring Locator",
    "Black Lifter Set", "Chrome Lifter Set", "Spring Seats", "Camshaft Break-In Lube",
]
HEAD_COLUMNS = ["Engine Family", "Camshaft Family", "Part Number", "Grind", "Lifter Type",
                "RPM Range", "Description"]
SPEC_COLUMNS = ["Int Dur", "Exh Dur", "Int Dur 050", "Exh Dur 050", "Int Lift", "Exh Lift",
                "Lobe Center Angle", "Intake Centerline", "Int Lash", "Exh Lash"]
COLUMNS = HEAD_COLUMNS + APPLICATION_COLUMNS + SPEC_COLUMNS + COMPONENT_COLUMNS

NOTES = [
    (1, "Flat-tappet cam: break in at 2000-2500 rpm for 20 minutes with a high-zinc oil."),
    (2, "Always fit new lifters with a new flat-tappet camshaft; never reuse old lifters."),
    (3, "Check coil bind: the springs need 0.060 in of travel beyond maximum valve lift."),
    (4, "Check piston-to-valve clearance: 0.080 in intake and 0.100 in exhaust minimum."),
    (5, "Automatic transmissions need a higher-stall torque converter with this cam."),
    (6, "A numerically higher rear axle ratio (3.73:1 or more) is recommended."),
    (7, "Engine management must be recalibrated for idle and part-throttle operation."),
    (8, "Set valve lash hot, with the engine at full operating temperature."),
    (9, "Spring seats or valve guides may need machining for the listed springs."),
    (10, "Use hardened push rods with guide plates at these spring pressures."),
    (11, "Roller cam in a steel core: fit the listed bronze or composite distributor gear."),
    (12, "Factory roller block: reuse the original lifter guides and retainer."),
    (13, "A double-roller timing set is recommended for the higher spring pressures."),
    (14, "Check retainer-to-seal clearance: 0.050 in minimum at full valve lift."),
    (15, "Not legal for use on pollution-controlled motor vehicles."),
    (16, "Keeps good manifold vacuum for power brakes and emissions equipment."),
    (17, "Wide lobe separation for boost: less reversion and lower cylinder pressure."),
    (18, "Extra exhaust duration clears the added exhaust mass of nitrous or boost."),
    (19, "Cylinder heads must be machined for dual valve springs."),
    (20, "Marine version: reverse-rotation grinds are available for counter-rotating engines."),
    (21, "Overhead cam: check valve clearance and re-shim buckets after installation."),
    (22, "Adjustable cam gears or an offset key are recommended for degreeing."),
    (23, "Uses stock rockers, lifters and springs: no machining required."),
    (24, "Degree the cam at installation to the listed intake centerline."),
    (25, "Beehive springs need their matching small-diameter retainers and locks."),
    (26, "Titanium retainers: inspect for wear at every teardown in endurance use."),
    (27, "Pistons with valve reliefs are required with this lift and duration."),
    (28, "Cam and lifter kits include assembly lube; use it on every lobe and lifter foot."),
    (29, "Rev kit recommended above 6000 rpm with hydraulic-roller lifters."),
    (30, "Timing belt engines: replace the belt and tensioner when changing cams."),
]
NOTE_NUMBERS = {n for n, _ in NOTES}


def pn(text):
    """The part number's family as the catalogue reader finds it."""
    prefix = text.lstrip(" ").split("-", 1)[0]
    if prefix.startswith("0"):
        prefix = prefix[1:]
    return int(prefix)


def family_short_blocks():
    """family number -> short blocks that name it."""
    out = {}
    for sb in menus.short_blocks():
        for fam in menus.family_numbers(sb["families"]):
            out.setdefault(fam, []).append(sb)
    return out


def target_ranges(blocks):
    """use type -> (lowest, highest) target over the blocks, usages and weights."""
    ranges = {}
    for app in menus.applications():
        for sb in blocks:
            for w in menus.WEIGHTS:
                y = target_duration(app["A"], sb["volume"], w, sb["offset"])
                lo, hi = ranges.get(app["use"], (y, y))
                ranges[app["use"]] = (min(lo, y), max(hi, y))
    return ranges


def band(d):
    """Grind band by intake duration at 0.050 in."""
    for limit, code, name in [(199, "TQ", "Torque Plus"), (214, "SP", "Street Performance"),
                              (232, "SS", "Street/Strip"), (252, "CS", "Competition Street"),
                              (272, "RC", "Race"), (999, "PR", "Pro Race")]:
        if d <= limit:
            return code, name
    raise AssertionError(d)


DESCRIPTIONS = {
    "TQ": "Smooth idle and strong low-end torque. Works with stock converter, gears and computer.",
    "SP": "Mild idle, broad torque curve and crisp throttle response for everyday driving.",
    "SS": "Noticeable idle and a strong mid-range pull; a good street and weekend strip cam.",
    "CS": "Choppy idle and strong top-end power; needs more stall, gear and compression.",
    "RC": "Race cam for high compression and free-flowing heads; little low-speed vacuum.",
    "PR": "All-out competition cam for fully developed race engines only.",
}
ADDER_DESCRIPTION = ("Power-adder grind for boost or nitrous: wide lobe separation and extra "
                     "exhaust duration.")


def round_to(v, step):
    return int(math.floor(v / step + 0.5)) * step


def cam_events(seat_in, seat_ex, d050, de050, lsa, icl):
    """Seat-to-seat and 0.050-in events as the cam record derives them."""
    def ev(di, de):
        ivo = di * 0.5 - icl
        ivc = di - ivo - 180
        ecl = 2 * lsa - icl
        evc = de * 0.5 - ecl
        evo = de - evc - 180
        return ivo, ivc, evo, evc
    return ev(seat_in, seat_ex), ev(d050, de050)


RPM_LIMIT = {HYDRAULIC: 6500, HYDRAULIC_ROLLER: 7000, SOLID: 7800, SOLID_ROLLER: 9000,
             OVERHEAD_CAM: 8000}

SEAT_RANGES = [(-10, 80), (0, 120), (0, 125), (-15, 80)]
INCH050_RANGES = [(-25, 50), (-10, 95), (-10, 105), (-25, 50)]


def events_in_range(events, ranges):
    return all(lo <= e <= hi for e, (lo, hi) in zip(events, ranges))


class Cam:
    pass


def make_cam(fam, lifter, d, adder, bits, serial):
    text, _, rocker, rpm_shift, tag = FAMILIES[fam]
    code, band_name = band(d)
    cam = Cam()
    cam.family = fam
    cam.lifter = lifter
    cam.d050 = d
    # Exhaust duration: a few degrees more than the intake, more for adders.
    cam.de050 = d + (10 if adder else (8 if d < 232 else 6))
    lsa = round(114 - (d - 190) * 8 / 90)
    lsa = max(106, min(114, lsa)) + (3 if adder else 0)
    lsa = min(lsa, int((d + cam.de050) / 4 + 22))
    icl = lsa - (2 if adder else 4)
    icl = min(icl, int(d / 2 + 23))
    icl = max(icl, int(math.ceil(2 * lsa - cam.de050 / 2 - 23)))
    cam.lsa, cam.icl = lsa, icl
    # Seat-to-seat durations: lifter-dependent spread, shorter for fast race ramps.
    spread = {HYDRAULIC: 50, HYDRAULIC_ROLLER: 56, SOLID: 46, SOLID_ROLLER: 44, OVERHEAD_CAM: 44}[lifter]
    spread -= round(max(0, d - 220) * 0.06)
    cam.seat_in = d + spread
    cam.seat_ex = cam.de050 + spread
    seat_ev, ev050 = cam_events(cam.seat_in, cam.seat_ex, d, cam.de050, lsa, icl)
    assert events_in_range(seat_ev, SEAT_RANGES), (fam, lifter, d, seat_ev)
    assert events_in_range(ev050, INCH050_RANGES), (fam, lifter, d, ev050)

    def lift(dur):
        x = dur - 180
        if lifter == OVERHEAD_CAM:
            return min(0.600, 0.330 + x * 0.0018)
        lobe = {HYDRAULIC: 0.250 + x * 0.0013, SOLID: 0.265 + x * 0.0014,
                HYDRAULIC_ROLLER: 0.280 + x * 0.0016, SOLID_ROLLER: 0.300 + x * 0.0021}[lifter]
        return lobe * rocker
    cam.lift_in = round(lift(d), 3)
    cam.lift_ex = round(lift(cam.de050 - 4), 3)

    low = round_to(700 + (d - 180) * 28 + rpm_shift * 0.5, 100)
    high = round_to(4000 + (d - 180) * 42 + rpm_shift, 100)
    # Lifters limit the speed a valve train follows the lobe.
    high = min(high, RPM_LIMIT[lifter] + max(0, rpm_shift))
    cam.rpm = f"{max(low, 600)}-{high}"

    if lifter in (SOLID, SOLID_ROLLER):
        base = 0.016 if d < 250 else 0.022
        if lifter == SOLID_ROLLER:
            base += 0.002
        cam.lash = (f"{base:.3f}", f"{base + 0.002:.3f}")
    elif lifter == OVERHEAD_CAM:
        cam.lash = ("0.008", "0.010")
    else:
        cam.lash = ("Hydraulic", "Hydraulic")

    series_code = "PA" if adder else code
    cam.grind = f"{series_code}{d}-{cam.de050}{LIFTER_CODE[lifter]}"
    cam.part = f"{fam:02d}-{lifter}{serial:03d}"
    assert pn(cam.part) == fam
    series = "Power Adder" if adder else band_name
    cam.camshaft_family = f"{series} Series, {LIFTER_NAME[lifter]}"
    cam.description = ADDER_DESCRIPTION if adder else DESCRIPTIONS[code]
    cam.engine_family = text
    cam.bits = bits
    cam.components, cam.notes = components(cam, tag, rocker, adder)
    return cam


def components(cam, tag, rocker, adder):
    """Recommended parts by column, and the notes the cam refers to."""
    lf, d, pnum = cam.lifter, cam.d050, cam.part
    race = d >= 250
    flat = lf in (SOLID, HYDRAULIC)
    roller = lf in (SOLID_ROLLER, HYDRAULIC_ROLLER)
    ohv = lf != OVERHEAD_CAM
    out = {}
    notes_of = {}

    def put(col, text, notes=()):
        refs = sorted(set(notes))
        out[col] = text + (f" [{','.join(str(n) for n in refs)}]" if refs else "")
        notes_of[col] = refs

    spring_class = 1 + min(5, max(0, (d - 180) // 20)) + (2 if roller else 0)
    if ohv:
        put("Complete K-Kit", f"K{pnum}/Cam, lifters, springs, retainers, locks, seals", [28])
        put("Small SK-Kit", f"SK{pnum}/Cam, lifters, springs and retainers")
        put("Cam & Lifter CL-Kit", f"CL{pnum}/Cam and matched lifter set", [28] + ([1, 2] if flat else []))
        put("Rocker-PushRod RP-Kit", f"RP-{tag}{int(rocker * 100)}/Rockers and push rods", [10] if race else [])
        put("Lifter Kit", f"LK-{tag}{lf}{'R' if race else ''}/{LIFTER_NAME[lf]} lifters",
            ([2] if flat else []) + ([12] if cam.family in (13, 22) and roller else []))
        put("Rocker Arms", f"RA-{tag}-{int(rocker * 100)}/{rocker:.2f}:1 roller rockers")
        put("Push Rods", f"PR-{tag}{'H' if race else ''}/{'Hardened ' if race else ''}push rods", [10] if race else [])
    else:
        put("Complete K-Kit", f"K{pnum}/Cams, springs, retainers, locks and seals", [21])
        put("Small SK-Kit", f"SK{pnum}/Cams with springs and retainers", [21])
    timing_double = race or spring_class >= 5
    if ohv:
        put("Timing Set", f"TS-{tag}{'2' if timing_double else '1'}/"
            f"{'Double-roller' if timing_double else 'Single-roller'} timing set",
            [13] if timing_double else [])
    else:
        put("Timing Set", f"TB-{tag}1/Timing belt or chain kit with tensioner", [30, 22])
    put("Valve Springs", f"VS-{spring_class}{'D' if race else 'S'}{tag}/"
        f"{'Dual' if race else 'Single'} springs for {cam.lift_in:.3f} in lift", [3, 9] if race else [3])
    put("Steel Retainers", f"SR-{spring_class}{tag}/Steel retainers", [14])
    put("Valve Locks", f"VL-{tag}7/7-degree valve locks")
    put("Valve Seals", f"SE-{tag}/Positive-stop valve seals", [14])
    if lf == SOLID_ROLLER and race:
        put("Lash Caps", f"LC-{tag}/Hardened lash caps")
    if lf == HYDRAULIC_ROLLER and d >= 230:
        put("Rev Kit", f"RK-{tag}/Lifter rev kit", [29])
    if roller and cam.family in (12, 16, 21, 31, 32, 25):
        put("Distributor Gears", f"DG-{tag}B/Bronze distributor gear", [11])
    if lf in (SOLID, SOLID_ROLLER) and race:
        put("Stud Girdle", f"SG-{tag}/Rocker stud girdle")
    if race:
        put("RPM Kit", f"RPM-{tag}{spring_class}/Springs, retainers and locks for high rpm", [3, 19])
        put("Dual Valve Spring Kits", f"DS-{spring_class}{tag}/Dual springs with dampers", [19, 9])
        put("Titanium Retainers", f"TR-{spring_class}{tag}/Titanium retainers", [26])
        put("Spring Locator", f"SL-{tag}/Spring seat locators")
    elif lf in (HYDRAULIC_ROLLER, OVERHEAD_CAM):
        put("Behive Valve Springs", f"BH-{spring_class}{tag}/Beehive springs", [25])
    if flat and ohv:
        put("Black Lifter Set" if lf == HYDRAULIC else "Chrome Lifter Set",
            f"{'BL' if lf == HYDRAULIC else 'CL'}-{tag}/{'Black nitrided' if lf == HYDRAULIC else 'Chrome'} lifter set",
            [2])
    put("Spring Seats", f"SS-{tag}/Hardened spring seats", [9] if race else [])
    if flat:
        put("Camshaft Break-In Lube", "BL-16/Camshaft break-in lube", [1])
    notes = set()
    for refs in notes_of.values():
        notes.update(refs)
    # Notes that belong to the cam rather than to one part travel with the
    # valve springs, the one cell every cam has.
    extra = []
    if d >= 232:
        extra += [5, 6]
    if d >= 245:
        extra += [15, 27, 4]
    if d <= 214:
        extra += [16, 23] if d <= 199 else [16]
    if adder:
        extra += [17, 18]
    if lf == OVERHEAD_CAM or d >= 222:
        extra += [7]
    if lf in (SOLID, SOLID_ROLLER):
        extra += [8]
    if cam.bits & 4:
        extra += [20]
    extra += [24]
    col = "Valve Springs"
    refs = sorted(set(notes_of[col]) | set(extra))
    base_text = out[col].split(" [")[0]
    out[col] = base_text + f" [{','.join(str(n) for n in refs)}]"
    notes.update(refs)
    assert all(n in NOTE_NUMBERS for n in notes)
    assert len(notes) < 32
    assert len(out) <= 20, (len(out), cam.part)
    return out, sorted(notes)


def build_catalog():
    """All cams in catalogue order."""
    blocks_of = family_short_blocks()
    cams = []
    for fam in sorted(FAMILIES):
        blocks = blocks_of[fam]
        ranges = target_ranges(blocks)
        lo = min(r[0] for r in ranges.values())
        hi = max(r[1] for r in ranges.values())
        first = int(math.floor(lo)) - 2
        for lifter in FAMILIES[fam][1]:
            serial = 1
            for adder in (False, True):
                d = first + (LADDER_STEP // 2 if adder else 0)
                while d <= hi + LADDER_STEP:
                    bits = 0
                    for use, (ulo, uhi) in ranges.items():
                        if ulo - USE_MARGIN <= d <= uhi + USE_MARGIN:
                            bits |= 1 << use
                    if bits:
                        bits |= 32 | 64
                        if adder:
                            bits |= 128 | 256
                        cams.append(make_cam(fam, lifter, d, adder, bits, serial))
                        serial += 1
                    d += LADDER_STEP
            assert serial < 1000
    return cams


def catalog_rows(cams):
    """Rows of the catalogue file: headings, three rows that are not cams, the cams."""
    rows = [COLUMNS]
    width = len(COLUMNS)
    info = [""] * width
    info[0] = "*Brackwell Camshaft Catalogue 6"
    info[COLUMNS.index("Int Dur")] = "Seat-to-seat, deg"
    info[COLUMNS.index("Int Dur 050")] = "At 0.050 in lift, deg"
    info[COLUMNS.index("Int Lift")] = "Valve lift, in"
    info[COLUMNS.index("Int Lash")] = "Hot lash, in"
    rows.append(info)
    rows.append(["*Application cells: any text marks the cam for that use; empty means no."]
                + [""] * (width - 1))
    rows.append(["*Component cells: part number, then a slash and its description."]
                + [""] * (width - 1))
    for cam in cams:
        r = {
            "Engine Family": cam.engine_family, "Camshaft Family": cam.camshaft_family,
            "Part Number": cam.part, "Grind": cam.grind, "Lifter Type": LIFTER_TEXT[cam.lifter],
            "RPM Range": cam.rpm, "Description": cam.description,
            "Int Dur": str(cam.seat_in), "Exh Dur": str(cam.seat_ex),
            "Int Dur 050": str(cam.d050), "Exh Dur 050": str(cam.de050),
            "Int Lift": f"{cam.lift_in:.3f}", "Exh Lift": f"{cam.lift_ex:.3f}",
            "Lobe Center Angle": f"{cam.lsa:03d}", "Intake Centerline": str(cam.icl),
            "Int Lash": cam.lash[0], "Exh Lash": cam.lash[1],
        }
        for k, col in enumerate(APPLICATION_COLUMNS):
            r[col] = "Yes" if cam.bits & (1 << k) else ""
        r.update(cam.components)
        rows.append([r.get(col, "") for col in COLUMNS])
    return rows


def notes_rows():
    return [["Index", "Note"]] + [[str(n), text] for n, text in NOTES]
