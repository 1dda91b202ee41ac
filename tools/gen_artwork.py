#!/usr/bin/env python3
"""Draws Torvane's artwork into torvane/ui/res/ (bitmaps, icons, the click
sound) and writes the resource list Torvane.qrc beside them.

    tools/gen_artwork.py [--check] [resource folder]   (default: torvane/ui/res)

With --check nothing is written: the run fails when a file differs from what
this script draws."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from torvane_art.output import write_or_check  # noqa: E402
from torvane_art.raster import MAGENTA, Raster  # noqa: E402

NAVY = (0, 51, 153)
BLUE = (0, 60, 180)
YELLOW = (250, 196, 31)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)


def toolbar():
    """New, Open, Save, Print, About: 16 x 15 each, magenta around them."""
    r = Raster(80, 15, MAGENTA)
    # New: a page with a folded corner.
    r.rect(3, 1, 11, 14, WHITE)
    r.frame(3, 1, 12, 14, BLACK)
    r.line(9, 1, 11, 3, BLACK)
    # Open: a yellow folder.
    x = 16
    r.rect(x + 1, 4, x + 14, 13, YELLOW)
    r.frame(x + 1, 4, x + 15, 13, BLACK)
    r.rect(x + 2, 2, x + 7, 4, YELLOW)
    r.frame(x + 1, 2, x + 7, 5, BLACK)
    # Save: a disk.
    x = 32
    r.rect(x + 1, 1, x + 15, 14, NAVY)
    r.rect(x + 4, 1, x + 12, 6, WHITE)
    r.rect(x + 5, 9, x + 11, 14, LIGHT)
    r.frame(x + 1, 1, x + 15, 14, BLACK)
    # Print: a printer with a sheet.
    x = 48
    r.rect(x + 4, 1, x + 12, 6, WHITE)
    r.frame(x + 4, 1, x + 12, 6, BLACK)
    r.rect(x + 1, 6, x + 15, 12, LIGHT)
    r.frame(x + 1, 6, x + 15, 12, BLACK)
    r.rect(x + 4, 10, x + 12, 14, WHITE)
    r.frame(x + 4, 10, x + 12, 14, BLACK)
    r.set(x + 12, 8, (0, 200, 0))
    # About: a blue disc with a question mark.
    x = 64
    r.disc(x + 8, 7.5, 6.5, BLUE)
    r.text(x + 6, 4, '?', WHITE)
    return r


def logo():
    """The name on the menu bar, its background magenta (left out)."""
    r = Raster(96, 19, MAGENTA)
    r.rect(2, 3, 94, 16, NAVY)
    r.frame(2, 3, 94, 16, YELLOW)
    r.text(7, 6, 'TORVANE', YELLOW)
    r.text(7 + Raster.text_width('TORVANE ') + 1, 6, '6', WHITE)
    # A cam lobe beside the name.
    r.disc(80, 9.5, 4, YELLOW)
    r.disc(86, 9.5, 2, YELLOW)
    r.rect(80, 8, 86, 12, YELLOW)
    return r


def drop_arrow():
    r = Raster(9, 5, MAGENTA)
    for y in range(5):
        r.rect(y, y, 9 - y, y + 1, BLACK)
    return r


def cam_lobe(r, cx, cy, base, lift, color):
    """A cam profile: base circle with a raised flank towards the top."""
    for step in range(720):
        a = step * math.pi / 360
        d = math.cos(a - math.pi / 2)
        rad = base + (lift * (d ** 3) if d > 0 else 0)
        r.set(int(round(cx + rad * math.cos(a))), int(round(cy - rad * math.sin(a))), color)


def splash():
    r = Raster(400, 240)
    r.vgradient(0, 0, 400, 240, (0, 30, 90), (0, 80, 200))
    r.frame(0, 0, 400, 240, YELLOW)
    r.frame(3, 3, 397, 237, YELLOW)
    r.text(40, 40, 'TORVANE', YELLOW, 6)
    r.text(40 + Raster.text_width('TORVANE ', 6), 40, '6', WHITE, 6)
    r.text(42, 100, 'CAMSHAFT SELECTION AND DYNO SIMULATION', WHITE, 1)
    for i, (base, lift) in enumerate([(30, 22), (26, 18), (22, 14)]):
        cam_lobe(r, 300, 170, base, lift, (250 - 30 * i, 196 - 20 * i, 31))
    r.disc(300, 170, 6, YELLOW)
    # A power curve rising to its peak.
    for x in range(40, 240):
        t = (x - 40) / 200
        y = 210 - int(70 * math.sin(t * math.pi * 0.8))
        r.rect(x, y, x + 1, y + 2, (0, 255, 255))
    r.text(42, 220, 'LOADING...', LIGHT)
    return r


def tile():
    r = Raster(32, 32)
    for y in range(32):
        for x in range(32):
            v = 40 + ((x * 7 + y * 13) % 17) + (8 if (x // 8 + y // 8) % 2 else 0)
            r.set(x, y, (0, v, 90 + v))
    return r


def help_picture(kind):
    r = Raster(64, 64, (250, 250, 250))
    if kind == 200:  # a telephone
        r.rect(12, 30, 52, 54, NAVY)
        r.rect(6, 16, 58, 26, NAVY)
        r.rect(6, 26, 16, 32, NAVY)
        r.rect(48, 26, 58, 32, NAVY)
        for i in range(3):
            for j in range(3):
                r.rect(20 + 9 * j, 34 + 6 * i, 26 + 9 * j, 38 + 6 * i, WHITE)
    elif kind == 201:  # a camshaft
        r.rect(4, 29, 60, 35, GREY)
        for x in (14, 32, 50):
            cam_lobe(r, x, 32, 7, 6, NAVY)
            r.disc(x, 32, 6, NAVY)
    elif kind == 202:  # a valve spring
        r.rect(29, 6, 35, 58, GREY)
        r.rect(18, 52, 46, 58, NAVY)
        for i in range(8):
            r.line(20, 12 + 5 * i, 44, 15 + 5 * i, YELLOW, 2)
    else:  # a dyno chart
        r.frame(6, 6, 58, 58, NAVY)
        for x in range(8, 56):
            t = (x - 8) / 48
            r.set(x, 54 - int(40 * math.sin(t * 2.4)), (200, 0, 0))
            r.set(x, 40 - int(20 * math.sin(t * 2.0)), (0, 120, 0))
    return r


def light(color):
    r = Raster(12, 12, MAGENTA)
    r.disc(6, 6, 5.5, BLACK)
    r.disc(6, 6, 4.5, color)
    r.disc(4.5, 4.5, 1.2, WHITE)
    return r


def app_icon():
    r = Raster(32, 32, NAVY)
    r.frame(0, 0, 32, 32, YELLOW)
    cam_lobe(r, 16, 18, 8, 7, YELLOW)
    r.disc(16, 18, 3, YELLOW)
    r.text(3, 3, 'T6', WHITE)
    return r


def video_icon():
    r = Raster(32, 32, (250, 250, 250))
    r.rect(2, 6, 30, 26, BLACK)
    r.rect(4, 8, 28, 24, BLUE)
    for y in range(10, 23):
        half = min(y - 10, 22 - y)
        r.rect(13, y, 13 + half + 1, y + 1, YELLOW)
    return r


# The compression-ratio calculator: section bullets, the two signs of its
# sums and the pictures of its two measuring methods.
HEAD_RED = (190, 40, 30)
PISTON_BLUE = (0, 90, 200)
GASKET_GREEN = (0, 140, 60)
FLUID_CYAN = (0, 150, 190)
METAL = (170, 170, 178)
DARK_METAL = (95, 95, 105)
PAPER = (252, 252, 246)
FLUID = (120, 200, 255)


def bullet(color):
    """A 13 x 13 round bullet with a highlight, magenta around it."""
    r = Raster(13, 13, MAGENTA)
    r.disc(6.5, 6.5, 6, BLACK)
    r.disc(6.5, 6.5, 5, color)
    r.disc(4.8, 4.8, 1.5, WHITE)
    return r


def sign(minus):
    """A 13 x 13 plus or minus sign."""
    r = Raster(13, 13, MAGENTA)
    r.rect(2, 5, 11, 8, BLACK)
    if not minus:
        r.rect(5, 2, 8, 11, BLACK)
    return r


def arrow_v(r, x, y0, y1, color):
    """A measuring arrow from y0 to y1 with heads at both ends."""
    r.rect(x, min(y0, y1), x + 1, max(y0, y1) + 1, color)
    for d in range(3):
        r.rect(x - d, y0 + d, x + d + 1, y0 + d + 1, color)
        r.rect(x - d, y1 - d, x + d + 1, y1 - d + 1, color)


def cylinder(r, top, piston_top):
    """Bore walls from the gasket down, the head above, the piston at piston_top."""
    left, right = 30, 120
    r.rect(12, top - 30, 138, top - 4, DARK_METAL)   # head
    r.rect(12, top - 4, 138, top, GASKET_GREEN)        # gasket
    r.rect(12, top, left, 176, METAL)                  # block, left wall
    r.rect(right, top, 138, 176, METAL)                # right wall
    r.rect(left + 1, piston_top, right - 1, 176, (215, 215, 220))
    r.frame(left + 1, piston_top, right - 1, 177, BLACK)
    r.frame(12, top - 30, 138, 177, BLACK)
    return left, right


def method2_picture():
    """Known dome, reliefs and deck clearance: the parts of the volume."""
    r = Raster(150, 180, PAPER)
    top = 60
    left, right = cylinder(r, top, top + 10)
    # The chamber in the head: a bowl opening downwards.
    for x in range(44, 106):
        depth = int(16 * (1 - ((x - 75) / 31.0) ** 2))
        r.rect(x, top - 4 - depth, x + 1, top - 4, PAPER)
    # The dome on the piston and a valve relief cut into its crown.
    for x in range(56, 94):
        h = int(6 * (1 - ((x - 75) / 19.0) ** 2))
        r.rect(x, top + 10 - h, x + 1, top + 10, PISTON_BLUE)
    r.rect(left + 8, top + 10, left + 22, top + 13, PAPER)
    r.frame(left + 8, top + 9, left + 22, top + 14, BLACK)
    arrow_v(r, right - 6, top, top + 10, BLACK)
    r.text(4, 6, 'CHAMBER', HEAD_RED)
    r.line(30, 14, 60, top - 10, HEAD_RED)
    r.text(96, 20, 'GASKET', GASKET_GREEN)
    r.line(110, 28, 110, top - 3, GASKET_GREEN)
    r.text(60, top + 22, 'DOME', PISTON_BLUE)
    r.text(left + 4, top + 34, 'RELIEF', PISTON_BLUE)
    r.line(left + 14, top + 32, left + 14, top + 14, PISTON_BLUE)
    r.text(right - 28, top + 48, 'DECK', BLACK)
    r.line(right - 8, top + 46, right - 6, top + 12, BLACK)
    return r


def method1_picture():
    """The piston down the bore and a burette filling the space above it."""
    r = Raster(150, 180, PAPER)
    top = 84
    down = top + 44
    left, right = cylinder(r, top, down)
    # No head: a clear plate lies on the deck, the gasket's place.
    r.rect(12, top - 30, 138, top, PAPER)
    r.rect(8, top - 3, 142, top, (200, 230, 255))
    r.frame(8, top - 3, 142, top + 1, BLACK)
    # The fluid poured in, up to the plate.
    r.rect(left + 1, top + 1, right - 1, down, FLUID)
    # The burette above its filling hole, graduated.
    r.rect(70, 8, 80, top - 12, (235, 245, 255))
    r.frame(70, 8, 80, top - 12, BLACK)
    r.rect(71, 30, 79, top - 12, FLUID)
    for y in range(12, top - 12, 6):
        r.rect(70, y, 74, y + 1, BLACK)
    r.rect(74, top - 12, 76, top - 3, BLACK)
    r.text(84, 16, 'BURETTE', FLUID_CYAN)
    r.text(96, top - 14, 'PLATE', BLACK)
    arrow_v(r, right - 6, top + 1, down, BLACK)
    r.text(right - 38, down + 8, 'DOWN', BLACK)
    r.text(left + 6, top + 16, 'FLUID', WHITE)
    return r


def click_sound():
    """A 25 ms click: a decaying 2 kHz burst, 22050 Hz mono 16-bit."""
    rate = 22050
    samples = []
    for i in range(int(rate * 0.025)):
        t = i / rate
        samples.append(int(12000 * math.exp(-t * 250) * math.sin(2 * math.pi * 2000 * t)))
    data = struct.pack('<%dh' % len(samples), *samples)
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    return (b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE' + b'fmt ' +
            struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(data)) + data)


def header_face():
    """The cam list's header face, 1 x 16, stretched along the header."""
    r = Raster(1, 16)
    r.vgradient(0, 0, 1, 16, (236, 240, 250), (150, 165, 205))
    return r


def header_edge(left):
    """The left edge of the leftmost column, or every column's right edge."""
    r = Raster(2, 16)
    r.vgradient(0, 0, 2, 16, (236, 240, 250), (150, 165, 205))
    if left:
        r.rect(0, 0, 1, 16, WHITE)
    else:
        r.rect(0, 0, 1, 16, (110, 120, 160))
        r.rect(1, 0, 2, 16, WHITE)
    return r


def view_all_button(face, text_color):
    """"View All Cams": a rounded tag with a magnifier, magenta around it."""
    r = Raster(112, 20, MAGENTA)
    r.rect(2, 1, 110, 19, face)
    r.rect(1, 2, 111, 18, face)
    r.frame(2, 1, 110, 19, BLACK)
    r.disc(10, 9, 5, text_color)
    r.disc(10, 9, 3, face)
    r.line(13, 12, 17, 16, text_color, 2)
    r.text(22, 7, 'VIEW ALL CAMS', text_color)
    return r


def dialog_banner():
    """The heading picture of the all-matching-cams overview."""
    r = Raster(420, 40)
    r.vgradient(0, 0, 420, 40, (0, 30, 90), (0, 80, 200))
    r.text(12, 8, 'OVERVIEW OF ALL MATCHING CAMS', YELLOW, 2)
    for i, x in enumerate((380, 400)):
        cam_lobe(r, x, 22, 7, 6, (250 - 40 * i, 196, 31))
    return r


def lifter_picture(kind):
    """A lifter of each kind: 226 solid roller, 227 hydraulic roller, 228
    solid, 229 hydraulic, 230 overhead cam."""
    r = Raster(40, 48, (250, 250, 250))
    if kind == 230:
        cam_lobe(r, 20, 16, 9, 7, NAVY)
        r.disc(20, 16, 8, NAVY)
        r.rect(8, 34, 32, 40, GREY)
        r.rect(18, 28, 22, 34, GREY)
        r.rect(19, 40, 21, 47, BLACK)
        return r
    r.rect(13, 4, 27, 38, GREY if kind in (226, 228) else (150, 170, 200))
    r.frame(13, 4, 27, 38, BLACK)
    if kind in (227, 229):  # the hydraulic plunger
        r.rect(16, 8, 24, 14, NAVY)
    if kind in (226, 227):  # the roller
        r.disc(20, 41, 6, BLACK)
        r.disc(20, 41, 3, LIGHT)
    else:
        r.rect(13, 38, 27, 42, BLACK)
    r.rect(19, 0, 21, 4, BLACK)  # the push rod
    return r


def grind_picture():
    """A cam lobe on a grinding wheel, beside the custom-grind offer."""
    r = Raster(48, 48, (250, 250, 250))
    r.disc(34, 30, 13, LIGHT)
    r.disc(34, 30, 4, GREY)
    cam_lobe(r, 14, 18, 8, 6, NAVY)
    r.disc(14, 18, 7, NAVY)
    return r


def specialist_picture():
    """A dyno sheet with a tick, beside the call to the specialists."""
    r = Raster(48, 48, (250, 250, 250))
    r.rect(8, 4, 40, 44, WHITE)
    r.frame(8, 4, 40, 44, NAVY)
    for y in (12, 18, 24):
        r.rect(12, y, 36, y + 1, GREY)
    r.line(14, 34, 20, 40, (0, 160, 0), 2)
    r.line(20, 40, 34, 26, (0, 160, 0), 2)
    return r


def progress_picture():
    """The top of the search progress dialog: a dyno sweep over a grid."""
    r = Raster(320, 48)
    r.vgradient(0, 0, 320, 48, (0, 30, 90), (0, 80, 200))
    for x in range(0, 320, 20):
        r.rect(x, 0, x + 1, 48, (0, 60, 140))
    r.text(10, 8, 'BEST-FIT SIMULATION', YELLOW, 2)
    for x in range(10, 310):
        t = (x - 10) / 300
        r.rect(x, 44 - int(14 * math.sin(t * math.pi * 0.8)), x + 1, 46, (0, 255, 255))
    return r


def artwork():
    files = {
        'bitmaps/128.png': toolbar().png(),
        'bitmaps/171.png': logo().png(),
        'bitmaps/172.png': drop_arrow().png(),
        'bitmaps/173.png': splash().png(),
        'bitmaps/199.png': tile().png(),
        # The limit lights: red, green, yellow.
        'bitmaps/205.png': light((230, 0, 0)).png(),
        'bitmaps/206.png': light((0, 220, 0)).png(),
        'bitmaps/207.png': light((255, 210, 0)).png(),
        'icons/128.png': app_icon().png(),
        'icons/235.png': video_icon().png(),
        'sounds/134.wav': click_sound(),
    }
    for n, color in ((176, HEAD_RED), (177, PISTON_BLUE), (178, GASKET_GREEN), (179, FLUID_CYAN)):
        files['bitmaps/%d.png' % n] = bullet(color).png()
    files['bitmaps/187.png'] = sign(False).png()
    files['bitmaps/194.png'] = sign(True).png()
    files['bitmaps/196.png'] = method1_picture().png()
    files['bitmaps/197.png'] = method2_picture().png()
    for n in (200, 201, 202, 203):
        files['bitmaps/%d.png' % n] = help_picture(n).png()
    files['bitmaps/180.png'] = header_face().png()
    files['bitmaps/181.png'] = header_edge(True).png()
    files['bitmaps/182.png'] = header_edge(False).png()
    files['bitmaps/209.png'] = dialog_banner().png()
    files['bitmaps/222.png'] = view_all_button(NAVY, YELLOW).png()
    files['bitmaps/223.png'] = view_all_button((200, 0, 0), WHITE).png()
    files['bitmaps/224.png'] = view_all_button(LIGHT, GREY).png()
    for n in range(226, 231):
        files['bitmaps/%d.png' % n] = lifter_picture(n).png()
    files['bitmaps/231.png'] = grind_picture().png()
    files['bitmaps/232.png'] = specialist_picture().png()
    files['bitmaps/234.png'] = progress_picture().png()
    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/">']
    qrc += ['  <file>%s</file>' % name for name in sorted(files)]
    qrc += ['</qresource>', '</RCC>', '']
    files['Torvane.qrc'] = '\n'.join(qrc).encode()
    return files


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    root = args[0] if args else os.path.join(os.path.dirname(__file__), '..', 'torvane', 'ui', 'res')
    return write_or_check(root, artwork(), check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
