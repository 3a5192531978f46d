"""Timing shared by the scripts that set one of Zorvo's benchmark programs
against another program doing the same work (benchmarks/*_vs_*.py).

Each script takes a build folder and a few "--name N" options, runs its
bench program and the other program alternately (so a busy machine slows
both alike), and prints the medians with the ratio against its goal. A script
imports this module through its own folder, so it runs from any directory:

    HERE = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, HERE)
    import peer_timing  # noqa: E402
"""
import math
import os
import statistics
import subprocess
import sys
import time
from types import SimpleNamespace

HERE = os.path.dirname(os.path.abspath(__file__))


def options(argv, **defaults):
    """Takes the integer options "--name N" out of `argv` (a keyword `name`
    of `defaults` stands for "--name"); returns (values, the other
    arguments). A value that is missing or no number stops the script."""
    args = list(argv)
    values = dict(defaults)
    for name in defaults:
        flag = "--" + name.replace("_", "-")
        while flag in args:
            i = args.index(flag)
            if i + 1 >= len(args):
                sys.exit("%s needs a number" % flag)
            try:
                values[name] = int(args[i + 1])
            except ValueError:
                sys.exit("%s needs a number, not %r" % (flag, args[i + 1]))
            del args[i:i + 2]
    return SimpleNamespace(**values), args


def build_dir(args):
    """The build folder: the first argument, else "build" in the source tree."""
    return args[0] if args else os.path.join(os.path.dirname(HERE), "build")


def bench_program(build, name, hint="build with -DZORVO_BENCHMARKS=ON"):
    """The path of the bench program `name` in `build`; stops the script when
    it was not built."""
    path = os.path.join(build, "benchmarks", name)
    if not os.path.exists(path):
        sys.exit("no %s: %s" % (path, hint))
    return path


def timed(run):
    """Calls run(); returns what it returned and the wall-clock milliseconds
    it took."""
    start = time.perf_counter()
    value = run()
    return value, (time.perf_counter() - start) * 1000


def command_ms(cmd, **kwargs):
    """Runs a command to its end (a failure stops the script through
    CalledProcessError) and returns the milliseconds it took."""
    return timed(lambda: subprocess.run(cmd, check=True, **kwargs))[1]


def alternate(runs, *steps):
    """Calls the steps one after the other, `runs` rounds; returns a list per
    step of what it returned (its time)."""
    results = [[] for _ in steps]
    for _ in range(runs):
        for step, out in zip(steps, results):
            out.append(step())
    return results


def median(values):
    """The median of the runs that gave a value (None: a failed run); NaN
    when none did."""
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def ratio(ours, theirs):
    return ours / theirs if theirs else float("nan")


def peer_row(label, value, unit="ms", width=0, digits=1):
    """The other program's median: "label   1234.5 ms"."""
    print("%-*s %8.*f %s" % (width, label, digits, value, unit))


def ratio_row(label, ours, theirs, peer, goal, unit="ms", width=0, digits=1):
    """Our median with its ratio to the other program's and the goal (our
    time at most `goal` times theirs): "label   1234.5 ms  0.93 x peer
    (goal <= 1.0)  ok". Returns whether the goal was met."""
    met = not math.isnan(ours) and not math.isnan(theirs) and ours <= goal * theirs
    print("%-*s %8.*f %s  %.2f x %s  (goal <= %s)  %s" % (width, label, digits, ours, unit, ratio(ours, theirs), peer,
                                                          goal, "ok" if met else "MISSED"))
    return met


# ------------------------------------------------ windows, timed from outside

def _xlib():
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class ScreenPixel:
    """Reads one pixel of the screen of an X display (as shown, whatever
    window covers it) through Xlib, without starting a process."""

    def __init__(self, display):
        import ctypes
        self._ctypes = ctypes
        self._x11 = _xlib()
        self._dpy = self._x11.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError("cannot open display " + display)
        self._root = self._x11.XDefaultRootWindow(self._dpy)
        self.width = self._x11.XDisplayWidth(self._dpy, 0)
        self.height = self._x11.XDisplayHeight(self._dpy, 0)

    def read(self, x, y):
        ctypes = self._ctypes
        x, y = min(max(x, 0), self.width - 1), min(max(y, 0), self.height - 1)
        image = self._x11.XGetImage(self._dpy, self._root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        # XImage: int width, height, xoffset, format; char *data.
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p)).contents.value
        value = ctypes.string_at(data, 4)
        self._x11.XFree(data)
        self._x11.XFree(image)
        return value

    def close(self):
        self._x11.XCloseDisplay(self._dpy)


def _window_geometry(display, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    try:
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
    except (KeyError, ValueError):
        return None


def _main_window_centre(display, pid):
    """The centre of the biggest visible window of the process (a program
    may show small helper windows first); None while it has none."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display))
    best = None
    for window in out.stdout.split():
        g = _window_geometry(display, window)
        if g and g[2] * g[3] >= 200 * 150 and (best is None or g[2] * g[3] > best[2] * best[3]):
            best = g
    return (best[0] + best[2] // 2, best[1] + best[3] // 2) if best else None


def first_paint(display, pid_of, t0, timeout=60.0):
    """Seconds from t0 until the main window of the process (its biggest
    visible window; pid_of() gives the process id, None while unknown) shows
    at its centre a pixel other than the empty screen's: the first paint, seen from outside the same way for every
    program. None on timeout."""
    screen = ScreenPixel(display)
    try:
        empty = screen.read(screen.width - 1, screen.height - 1)  # a corner no window of the runs covers
        centre = None
        while time.monotonic() - t0 < timeout:
            if centre is None:
                pid = pid_of()
                centre = _main_window_centre(display, pid) if pid else None
            if centre is not None and screen.read(*centre) != empty:
                return time.monotonic() - t0
            time.sleep(0.002)
        return None
    finally:
        screen.close()


def cpu_ticks(pid):
    """User and system CPU time of a process in clock ticks (None when gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError, ValueError):
        return None


def idle_since(pid, t0, quiet=0.5, timeout=300.0):
    """Waits until the process used no CPU for `quiet` seconds; returns the
    seconds from t0 to the last moment it was seen working (None when it
    ended or the timeout passed)."""
    last = cpu_ticks(pid)
    last_change = time.monotonic()
    while time.monotonic() - t0 < timeout:
        time.sleep(0.01)
        ticks = cpu_ticks(pid)
        if ticks is None:
            return None
        now = time.monotonic()
        if ticks != last:
            last, last_change = ticks, now
        elif now - last_change >= quiet:
            return last_change - t0
    return None
