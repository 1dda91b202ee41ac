"""A virtual X display for the journeys, and what a person does on it.

The display is an Xvfb server started here; input goes in through the XTEST
extension (xdotool), as keys and clicks from a keyboard and a mouse would;
screenshots read the screen's pixels straight from the X server (XGetImage on
the root window) and are kept as PNG files.

The programs on the display are drawn with the fonts of a chosen font setup
(JOURNEY_FONTS, see FONT_SETUPS), so that the journeys show they work with
whichever fonts a machine has.
"""
import ctypes
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

WAIT_LIMIT = float(os.environ.get("JOURNEY_WAIT_LIMIT", "60"))


def scaled(seconds):
    """A give-up limit other than WAIT_LIMIT (a whole run of a program, say):
    seconds at the usual JOURNEY_WAIT_LIMIT of 60, in proportion to it. Like
    every limit it only ends a wait that failed; no step is judged by it."""
    return seconds * WAIT_LIMIT / 60.0


class JourneyError(AssertionError):
    pass


# What the displays that are open show when a wait gives up (see Display.describe).
_DESCRIBERS = []
# The watches of windows that are open (see Watch): every wait takes in what
# they have been told, so that a window is named while it is still shown.
_WATCHES = []


def wait_for(what, condition, limit=WAIT_LIMIT, step=0.05, expected=False):
    """Polls condition() until it gives a true value, or fails after limit
    seconds, saying what each open display showed at that moment (unless the
    caller expects it may give up and goes on another way)."""
    end = time.monotonic() + limit
    while True:
        for watch in list(_WATCHES):
            watch.update()
        value = condition()
        for watch in list(_WATCHES):
            watch.update()
        if value:
            return value
        if time.monotonic() > end:
            seen = []
            for describe in [] if expected else list(_DESCRIBERS):
                try:
                    seen.append(describe())
                except Exception as error:  # the failure itself matters more
                    seen.append("(the display could not be described: %s)" % error)
            raise JourneyError("gave up waiting for " + what + "".join("\n" + s for s in seen))
        time.sleep(step)


def needed_tools():
    missing = [t for t in ("Xvfb", "xdotool") if shutil.which(t) is None]
    if xlib() is None:
        missing.append("libX11")
    if missing:
        raise JourneyError("the journeys need a virtual display and a driver, and these are not "
                           "installed: " + ", ".join(missing) + " (run scripts/install-deps.sh)")


# The font setups: the font families offered (by the start of their names)
# and the family made the desktop's sans-serif, if not the usual one.
FONT_SETUPS = {
    # The base system's fonts only.
    "dejavu": (("DejaVu",), None),
    # A second family beside them, taking the place of the default sans.
    "liberation": (("DejaVu", "Liberation"), "Liberation Sans"),
}
FONT_PACKAGES = {"DejaVu": "fonts-dejavu-core", "Liberation": "fonts-liberation2"}


def font_config(setup, folder):
    """Writes the fontconfig file of a font setup into folder; its path.

    It offers the fonts of the setup's families only, with the machine's usual
    rules (aliases, hinting, anti-aliasing) over them."""
    families, sans = FONT_SETUPS[setup]
    environment = dict(os.environ)
    environment.pop("FONTCONFIG_FILE", None)
    listed = subprocess.run(["fc-list", "--format", "%{family[0]}\t%{file}\n"],
                            capture_output=True, text=True, env=environment)
    folders = {}
    for line in listed.stdout.splitlines():
        family, _, path = line.partition("\t")
        for wanted in families:
            if family.startswith(wanted):
                folders.setdefault(wanted, set()).add(os.path.dirname(path))
    missing = [FONT_PACKAGES[f] for f in families if f not in folders]
    if listed.returncode != 0 or missing:
        raise JourneyError("the font setup '%s' needs fontconfig and %s (run "
                           "scripts/install-deps.sh)" % (setup, ", ".join(missing)))
    lines = ['<?xml version="1.0"?>', '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">',
             "<fontconfig>"]
    lines += ["  <dir>%s</dir>" % d for f in families for d in sorted(folders[f])]
    lines.append("  <cachedir>%s</cachedir>" % os.path.join(folder, "cache"))
    # The machine's rules, in their order; a desktop's choice of its sans
    # comes where the user's own settings do (50-user.conf): after the rules
    # that name the generic family, before those that put their favourites
    # in front of it.
    rules = "/etc/fonts/conf.d"
    names = sorted(n for n in os.listdir(rules) if n[:1].isdigit() and n.endswith(".conf")) \
        if os.path.isdir(rules) else []
    for name in [n for n in names if n < "50"] + ([""] if sans else []) + [
            n for n in names if n >= "50"]:
        if name:
            lines.append('  <include ignore_missing="yes">%s</include>' % os.path.join(rules, name))
        else:
            lines.append('  <alias binding="same"><family>sans-serif</family>'
                         "<prefer><family>%s</family></prefer></alias>" % sans)
    lines.append("</fontconfig>")
    path = os.path.join(folder, "fonts.conf")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


class Display:
    """An Xvfb server of its own, 1280 x 1024 in true colour, on which the
    programs draw with the fonts of the setup named by JOURNEY_FONTS (the
    machine's own fonts when it is not set)."""

    def __init__(self):
        needed_tools()
        self.folder = tempfile.mkdtemp(prefix="journey-display-")
        setup = os.environ.get("JOURNEY_FONTS")
        try:
            self.fonts = font_config(setup, self.folder) if setup else None
        except JourneyError:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        read_end, write_end = os.pipe()
        # -r: no key repeats. A driver held up by a busy machine between a
        # key's press and its release would otherwise have the server repeat
        # the key (after 660 ms), as if a person kept it down: a doubled
        # letter in a typed path, a second Alt+O, a menu item too far.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset", "-r"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise JourneyError("no virtual display could be started (Xvfb gave no display number)")
        self.name = ":" + number.decode().strip()
        self.failures = 0
        _DESCRIBERS.append(self.describe)

    def environment(self, base=None):
        env = dict(base if base is not None else os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        if self.fonts:
            env["FONTCONFIG_FILE"] = self.fonts
        return env

    def describe(self):
        """The input focus and the windows shown, for a step that gave up; the
        screen is kept beside the journeys' screenshots."""
        self.failures += 1
        shots = os.environ.get("JOURNEY_SHOTS", tempfile.gettempdir())
        path = os.path.join(shots, "gave-up-%d-%d.png" % (os.getpid(), self.failures))
        try:
            self.screenshot(path)
        except (JourneyError, OSError):
            path = None
        focus = self.xdotool("getwindowfocus", check=False).strip()
        shown = []
        for window in self.xdotool("search", "--onlyvisible", "--name", "", check=False).split():
            out = self.xdotool("getwindowgeometry", "--shell", window, check=False)
            values = dict(line.split("=", 1) for line in out.split() if "=" in line)
            if "WIDTH" in values and "X" in values:
                shown.append("  %s%s '%s' at %s,%s %sx%s" % (
                    window, " (focused)" if window == focus else "", self.title(window),
                    values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]))
        return "display %s: input focus on %s; %s; windows shown:\n%s" % (
            self.name, focus or "nothing", "screen kept as " + path if path else
            "no screenshot", "\n".join(shown) or "  none")

    def close(self):
        if self.describe in _DESCRIBERS:
            _DESCRIBERS.remove(self.describe)
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.environment(),
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise JourneyError("xdotool " + " ".join(arguments) + " failed: " + result.stderr)
        return result.stdout

    def windows(self, name, pid=None):
        """The ids of the shown windows whose title matches the pattern."""
        # --all: a window must meet every condition (xdotool's default is any one).
        arguments = ["search", "--all", "--onlyvisible", "--name", name]
        if pid is not None:
            arguments[2:2] = ["--pid", str(pid)]
        out = self.xdotool(*arguments, check=False)
        return [w for w in out.split()]

    def wait_window(self, name, pid=None, limit=WAIT_LIMIT):
        return wait_for("a window named like '%s'" % name,
                        lambda: (self.windows(name, pid) or [None])[-1], limit)

    def title(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def place(self, window, x, y, width, height):
        """Moves and sizes a window as a person drags its frame (no window manager does it)."""
        self.xdotool("windowsize", "--sync", window, str(width), str(height))
        self.xdotool("windowmove", "--sync", window, str(x), str(y))
        wait_for("window %s at %d,%d %dx%d" % (window, x, y, width, height),
                 lambda: self.geometry(window) == (x, y, width, height))

    def focus(self, window):
        # No window manager runs here: the input focus is set directly.
        self.xdotool("windowfocus", "--sync", window, check=False)
        wait_for("the input focus on window " + window,
                 lambda: self.xdotool("getwindowfocus", check=False).strip() == window)

    def keys(self, *names):
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def move(self, x, y):
        # --sync waits for the pointer to move, which it never does when it is
        # already there (xdotool then gives up only after many seconds).
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", str(button))

    def screenshot(self, png_path):
        """Takes the whole screen, keeps it as a PNG and gives back its pixels."""
        picture = grab_screen(self.name)
        picture.save_png(png_path)
        return picture

    def watch(self):
        """A record of the top-level windows shown and taken down from now on
        (see Watch)."""
        return Watch(self.name)


class Watch:
    """The windows the X server shows and takes down on the display, told by
    the server itself: a connection of its own asks for the root window's
    structure events, so a window that comes and goes between two looks is
    still seen, and in the order the server acted. A window's title and
    program are read when the server reports it shown (they are gone once it
    is destroyed)."""

    CREATE, DESTROY, UNMAP, MAP = 16, 17, 18, 19
    SUBSTRUCTURE_NOTIFY = 1 << 19

    def __init__(self, display_name):
        lib = xlib()
        self.lib = lib
        self.connection = lib.XOpenDisplay(display_name.encode())
        if not self.connection:
            raise JourneyError("cannot open the display " + display_name + " to watch its windows")
        self.root = lib.XDefaultRootWindow(self.connection)
        self.atoms = {name: lib.XInternAtom(self.connection, name.encode(), 0)
                      for name in ("_NET_WM_NAME", "UTF8_STRING", "WM_NAME", "_NET_WM_PID")}
        lib.XSelectInput(self.connection, self.root, self.SUBSTRUCTURE_NOTIFY)
        lib.XSync(self.connection, 0)
        # Every event in the order the server sent it: (kind, window, title,
        # pid, override-redirect); title and pid only for a window shown.
        self.events = []
        _WATCHES.append(self)

    def close(self):
        if self in _WATCHES:
            _WATCHES.remove(self)
        if self.connection:
            self.lib.XCloseDisplay(self.connection)
            self.connection = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _property(self, window, name, kind):
        lib = self.lib
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if lib.XGetWindowProperty(self.connection, window, self.atoms[name], 0, 1024, 0, kind,
                                  ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                  ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return None
        try:
            if actual.value == 0:
                return None
            if fmt.value == 32:
                return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
            return ctypes.string_at(data, count.value)
        finally:
            lib.XFree(data)

    def update(self):
        """Takes in what the server has reported up to now."""
        lib = self.lib
        if not self.connection:
            return self.events
        lib.XSync(self.connection, 0)
        event = _XEvent()
        while lib.XPending(self.connection):
            lib.XNextEvent(self.connection, ctypes.byref(event))
            kind = event.any.type
            if kind not in (self.DESTROY, self.UNMAP, self.MAP):
                continue
            window = event.structure.window
            title, pid = None, None
            if kind == self.MAP:
                # Gone already when it was taken down at once: no title then.
                raw = self._property(window, "_NET_WM_NAME", self.atoms["UTF8_STRING"])
                if raw is None:
                    raw = self._property(window, "WM_NAME", 0)
                title = raw.decode("utf-8", "replace") if raw is not None else None
                pid = self._property(window, "_NET_WM_PID", 0)
            self.events.append((kind, "%d" % window, title, pid,
                                bool(event.structure.flag) and kind == self.MAP))
        return self.events

    def mark(self):
        """The place in the record reached now, for since()."""
        return len(self.update())

    def since(self, mark=0):
        return self.update()[mark:]

    def shown(self, title=None, pid=None, mark=0):
        """The windows shown since mark (with this title, of this program)."""
        return [w for kind, w, t, p, _ in self.since(mark) if kind == self.MAP and
                (title is None or t == title) and (pid is None or p == pid)]

    def popups(self, pid, mark=0):
        """The program's windows shown since mark that no window manager may
        place (menus, lists of completions, tool tips)."""
        return [w for kind, w, _, p, override in self.since(mark)
                if kind == self.MAP and override and p == pid]

    def named(self, window):
        """Whether the window's title was read when it was shown."""
        return any(kind == self.MAP and w == window and t is not None
                   for kind, w, t, _, _ in self.events)

    def taken_down(self, window, mark=0, destroyed=False):
        """Whether the window has been hidden (or destroyed) since mark."""
        kinds = (self.DESTROY,) if destroyed else (self.DESTROY, self.UNMAP)
        return any(kind in kinds and w == window for kind, w, _, _, _ in self.since(mark))

    def up(self, window):
        """Whether the window is shown now, as the events since the watch began tell."""
        state = None
        for kind, w, _, _, _ in self.update():
            if w == window:
                state = kind == self.MAP
        return bool(state)


class Picture:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows  # rows of (r, g, b) bytes

    def pixel(self, x, y):
        row = self.rows[y]
        return row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def colours(self, box=None):
        """The number of pixels of each colour inside box (x, y, width, height)."""
        x0, y0, w, h = box if box else (0, 0, self.width, self.height)
        counts = {}
        for y in range(max(0, y0), min(self.height, y0 + h)):
            row = self.rows[y]
            for x in range(max(0, x0), min(self.width, x0 + w)):
                c = (row[3 * x], row[3 * x + 1], row[3 * x + 2])
                counts[c] = counts.get(c, 0) + 1
        return counts

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(row) for row in self.rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            out.write(chunk(b"IEND", b""))


class _XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong)]


class _XStructureEvent(ctypes.Structure):
    # The common start of XMapEvent, XUnmapEvent and XDestroyWindowEvent:
    # flag is override_redirect in a map, from_configure in an unmap.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("flag", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("any", _XAnyEvent), ("structure", _XStructureEvent), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels need them.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


_xlib = []
_error_handler = []


def xlib():
    """libX11, loaded once; None when it is not installed."""
    if not _xlib:
        try:
            lib = ctypes.CDLL("libX11.so.6")
        except OSError:
            lib = None
        if lib is not None:
            lib.XOpenDisplay.restype = ctypes.c_void_p
            lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            lib.XDefaultRootWindow.restype = ctypes.c_ulong
            lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            lib.XGetImage.restype = ctypes.POINTER(_XImage)
            lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
            lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
            lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.XPending.argtypes = [ctypes.c_void_p]
            lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
            lib.XInternAtom.restype = ctypes.c_ulong
            lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            lib.XGetWindowProperty.argtypes = [
                ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                ctypes.c_int, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                ctypes.c_void_p, ctypes.c_void_p]
            lib.XFree.argtypes = [ctypes.c_void_p]
            # A window read after it has gone is no failure of the journey:
            # Xlib's default handler would end the process.
            handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
                lambda display, error: 0)
            _error_handler.append(handler)  # kept alive as long as the library
            lib.XSetErrorHandler.restype = ctypes.c_void_p
            lib.XSetErrorHandler(handler)
            lib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.append(lib)
    return _xlib[0]


def grab_screen(display_name):
    """The screen's pixels as the X server holds them.

    xwd -root is not used: it rebuilds the picture window by window and leaves
    Qt's dialogs that have a parent black here, although the server shows them."""
    lib = xlib()
    display = lib.XOpenDisplay(display_name.encode())
    if not display:
        raise JourneyError("cannot open the display " + display_name + " for a screenshot")
    try:
        width, height = lib.XDisplayWidth(display, 0), lib.XDisplayHeight(display, 0)
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image_pointer = lib.XGetImage(display, lib.XDefaultRootWindow(display), 0, 0, width,
                                      height, all_planes, z_pixmap)
        if not image_pointer:
            raise JourneyError("the X server gave no picture of the screen")
        try:
            image = image_pointer.contents
            size = image.bits_per_pixel // 8
            if size not in (3, 4) or (image.red_mask, image.green_mask, image.blue_mask) != (
                    0xFF0000, 0xFF00, 0xFF):
                raise JourneyError("unexpected screen format (%d bits a pixel)" %
                                   image.bits_per_pixel)
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            rows = pixel_rows(data, 0, width, image.height, image.bytes_per_line, size,
                              image.byte_order == 1)
        finally:
            lib.XDestroyImage(image_pointer)
    finally:
        lib.XCloseDisplay(display)
    return Picture(width, height, rows)


def pixel_rows(data, start, width, height, bytes_per_line, size, msb_first):
    """Rows of (r, g, b) bytes from 24- or 32-bit true-colour pixels."""
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + size * width]
        row = bytearray(3 * width)
        if not msb_first:  # B G R [X]
            row[0::3], row[1::3], row[2::3] = line[2::size], line[1::size], line[0::size]
        else:  # [X] R G B
            skip = size - 3  # the pad byte of 32-bit pixels
            row[0::3] = line[skip::size]
            row[1::3] = line[skip + 1::size]
            row[2::3] = line[skip + 2::size]
        rows.append(row)
    return rows
