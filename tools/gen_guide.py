#!/usr/bin/env python3
"""Writes Torvane's user guide (a small PDF) and the tutorial video (an
RLE-compressed AVI slide show) into the program folder's "Manuals & Videos".

    tools/gen_guide.py [--check] [program folder]   (default: data/program)

With --check nothing is written: the run fails when a file differs from what
this script makes."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from torvane_art.output import write_or_check  # noqa: E402
from torvane_art.raster import Raster  # noqa: E402

GUIDE = [
    ("Torvane User Guide", [
        "Torvane finds the camshafts in the cam maker's catalogue that suit your engine,",
        "recommends valve-train parts and a torque-converter stall range, simulates the",
        "engine on a dynamometer from 1000 to 14500 rpm and charts power and torque.",
    ]),
    ("Starting", [
        "Torvane opens a new engine document and shows the help window, which tells you",
        "how to reach our technical experts. Close it with OK. Double-click a .tvn file",
        "in your file manager to open it in Torvane; a second start hands the document",
        "to the Torvane that is already running.",
    ]),
    ("Describing the engine", [
        "The left side of the window holds the engine's groups: short block, cylinder",
        "heads, compression, induction, exhaust, fuel, forced induction, camshaft and",
        "the vehicle's use. Click a value to change it: type a number, or pick a part",
        "from the group's menu. The light beside a group turns green once the group is",
        "complete and stays red while something is missing.",
    ]),
    ("Choosing a cam", [
        "As soon as the short block and the type of use are known, Torvane searches the",
        "catalogue and lists the matching cams on the right, best fit first. Pick a cam",
        "in the list to see its data, the recommended parts and the stall range; the",
        "chart shows the engine's power and torque with that cam.",
    ]),
    ("Documents", [
        "File > Save keeps the engine in a .tvn document; File > Open reads one back.",
        "Each document has its own window and a tab at the bottom of the main window.",
        "When you close a changed document, Torvane asks whether to save it first.",
        "Units > Domestic/English and Units > Foreign/Metric switch the units shown.",
    ]),
    ("Help and updates", [
        "Help > Two-Minute Tutorial Video plays a short video tour. Help > Check For",
        "Updates starts the updater, which brings Torvane up to the newest version.",
    ]),
]

SLIDES = [
    ("TORVANE 6", "A SHORT TOUR"),
    ("1. DESCRIBE THE ENGINE", "CLICK A VALUE TO CHANGE IT"),
    ("2. PICK PARTS", "CHOOSE FROM THE GROUP MENUS"),
    ("3. WATCH THE LIGHTS", "GREEN MEANS THE GROUP IS COMPLETE"),
    ("4. CHOOSE A CAM", "THE BEST FITS COME FIRST"),
    ("5. READ THE CHART", "POWER AND TORQUE FROM 1000 RPM"),
    ("6. SAVE YOUR ENGINE", "FILE - SAVE KEEPS A .TVN DOCUMENT"),
]
FRAMES_PER_SLIDE = 5
FPS = 1
WIDTH, HEIGHT = 320, 240
PALETTE = [(0, 30, 90), (250, 196, 31), (255, 255, 255), (0, 255, 255), (0, 51, 153),
           (0, 200, 0), (200, 0, 0)]


def pdf_text(text):
    return text.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')


def guide_pdf():
    lines = []  # (font size, text) on one page
    for title, body in GUIDE:
        lines.append((16 if not lines else 13, title))
        lines.extend((10, line) for line in body)
        lines.append((10, ''))
    ops = ['BT', '/F1 10 Tf', '14 TL', '56 780 Td']
    for size, text in lines:
        ops.append('/F1 %d Tf (%s) Tj T*' % (size, pdf_text(text)))
        if size > 10:
            ops.append('T*')
    ops.append('ET')
    content = '\n'.join(ops).encode('latin-1')
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] '
        b'/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
        b'<< /Title (Torvane User Guide) >>',
    ]
    out = b'%PDF-1.4\n'
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % n + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, xref)
    return out


def slide_frame(index, step):
    title, line = SLIDES[index]
    r = Raster(WIDTH, HEIGHT, PALETTE[0])
    r.frame(4, 4, WIDTH - 4, HEIGHT - 4, PALETTE[1])
    r.centred_text(60, title, PALETTE[1], 2)
    r.centred_text(110, line, PALETTE[2], 1)
    # A small engine panel with a light that comes on.
    r.rect(40, 140, 280, 190, PALETTE[4])
    r.frame(40, 140, 280, 190, PALETTE[1])
    r.rect(50, 158, 62, 170, PALETTE[5] if step >= FRAMES_PER_SLIDE // 2 else PALETTE[6])
    r.text(72, 160, 'SLIDE %d OF %d' % (index + 1, len(SLIDES)), PALETTE[3])
    # The progress bar grows frame by frame.
    total = len(SLIDES) * FRAMES_PER_SLIDE
    done = index * FRAMES_PER_SLIDE + step + 1
    r.rect(20, 210, 20 + (WIDTH - 40) * done // total, 218, PALETTE[3])
    return r


def rle8(raster, previous=None):
    """One frame in RLE8, bottom-up. With the previous frame, rows that did
    not change are skipped (an end of line draws nothing), so players keep
    them."""
    index = {c: n for n, c in enumerate(PALETTE)}
    out = bytearray()
    for y in range(raster.height - 1, -1, -1):
        if previous is not None and previous.pixels[y] == raster.pixels[y]:
            out += b'\x00\x00'
            continue
        row = [index[raster.get(x, y)] for x in range(raster.width)]
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            out += bytes((run, row[x]))
            x += run
        out += b'\x00\x00'
    out += b'\x00\x01'
    return bytes(out)


def chunk(fourcc, data):
    pad = b'\x00' if len(data) % 2 else b''
    return fourcc + struct.pack('<I', len(data)) + data + pad


def tutorial_avi():
    # Each slide opens with a key frame; its other frames hold what changed.
    frames = []
    for i in range(len(SLIDES)):
        previous = None
        for s in range(FRAMES_PER_SLIDE):
            raster = slide_frame(i, s)
            frames.append((rle8(raster, previous), previous is None))
            previous = raster
    biggest = max(len(f) for f, _ in frames)
    avih = struct.pack('<IIIIIIIIII4I', 1000000 // FPS, biggest * FPS, 0, 0x10, len(frames), 0, 1,
                       biggest, WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', b'mrle', 0, 0, 0, 0, 1, FPS, 0,
                       len(frames), biggest, 0xFFFFFFFF, 0, 0, 0, WIDTH, HEIGHT)
    bih = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 8, 1, biggest, 0, 0, 256, 0)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE) + b'\x00' * 4 * (256 - len(PALETTE))
    strl = b'strl' + chunk(b'strh', strh) + chunk(b'strf', bih + palette)
    hdrl = b'hdrl' + chunk(b'avih', avih) + chunk(b'LIST', strl)
    movi = bytearray(b'movi')
    index = bytearray()
    for frame, key in frames:
        index += struct.pack('<4sIII', b'00dc', 0x10 if key else 0, len(movi), len(frame))
        movi += chunk(b'00dc', frame)
    body = b'AVI ' + chunk(b'LIST', hdrl) + chunk(b'LIST', bytes(movi)) + chunk(b'idx1', bytes(index))
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = args[0] if args else os.path.join(os.path.dirname(__file__), '..', 'data', 'program')
    files = {
        'Manuals & Videos/TorvaneUsersManual.pdf': guide_pdf(),
        'Manuals & Videos/Torvane2MinTutorial.avi': tutorial_avi(),
    }
    return write_or_check(root, files, check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
