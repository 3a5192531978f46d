#!/usr/bin/env python3
"""Zorvo against the programs a user would otherwise pick, one row per line.

    python3 benchmarks/compare_with_peers.py [build-dir] [--runs N]

Prints, for each row, Zorvo's median and its peer's median and the ratio:
  1. start with a fresh settings file to the first painted main window,
     against Geany started with a fresh configuration directory; both are
     timed from outside the same way: from the start of the process to the
     first paint seen at the centre pixel of its window (peer_timing.py);
  2. the same with a 50,000-item document tree, against a 5-item tree, to
     the tree loaded (the program's own "session restored" line);
  3. closing with an unchanged tree of 5,000, 50,000 and 200,000 items,
     against a 5-item tree (and whether the tree file was written);
  4. opening a 20 MB C file in the code editor: peak memory and time to the
     file shown and the process idle (peer_timing.py), against Geany opening
     the same bytes. Zorvo shows a C file without syntax colouring, so Geany
     gets the same bytes under a name without extension (its "None" file
     type: no colouring, no symbol list): both show plain text;
  5. our deflate on 10 MB of English text (licences and manual pages),
     compressed size and time against zlib level 6 (zlib's C API, through
     the deflate_bench program).

Geany is installed with apt-get when it is missing (through sudo when not
run as root). Windows are shown on a private Xvfb display (xvfb-run and
xdotool are installed the same way). Runs of the two sides alternate and the
medians are compared.
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402


def apt_install(*packages):
    missing = [p for p in packages if subprocess.run(["dpkg", "-s", p], stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL).returncode != 0]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("installing " + " ".join(missing) + " ...", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # Another apt-get may hold the package lock; wait for it instead of failing.
    apt = sudo + ["apt-get", "-o", "DPkg::Lock::Timeout=900"]
    install = apt + ["install", "-y", "--no-install-recommends"] + missing
    if subprocess.run(install, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        # The package lists may be stale or absent (a fresh container).
        subprocess.run(apt + ["update"], env=env, stdout=subprocess.DEVNULL, check=True)
        subprocess.run(install, env=env, stdout=subprocess.DEVNULL, check=True)


def start_display():
    """A private X server; returns (process, display name)."""
    for n in range(90, 140):
        if not os.path.exists("/tmp/.X%d-lock" % n):
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            if proc.poll() is None:
                return proc, ":%d" % n
    raise RuntimeError("no free X display")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    # XEvent is 24 longs; the client message is one of its forms.
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(display, window_id):
    """Sends WM_DELETE_WINDOW to the window, as a window manager does when
    the window's close box is clicked (there is no window manager on the
    private display, and xdotool can only destroy a window)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.display = dpy
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def main_window_id(display, pid, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", title],
                         capture_output=True, text=True, env=dict(os.environ, DISPLAY=display))
    ids = out.stdout.split()
    return int(ids[0]) if ids else None


def child_pid(pid):
    """/usr/bin/time is the parent; the measured program is its only child."""
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return int(children[0]) if children else None


def peak_kib(time_file):
    try:
        with open(time_file) as f:
            m = re.search(r"(\d+)\s*$", f.read().strip())
        return int(m.group(1)) if m else 0
    except OSError:
        return 0


# ----------------------------------------------------------------- Zorvo runs

def zorvo_run(zorvo, display, ini, wait_for, quit_after_ms=0, timeout=60.0, outside=None):
    """Starts Zorvo on `ini`; returns (seconds to each line in wait_for,
    seconds of the close, peak KiB). The close starts `quit_after_ms` after
    the window was shown (0: right after the last awaited line). With
    `outside` "paint" or "idle", the program is timed from outside instead,
    to its first paint or to shown and idle (peer_timing.py), as Geany is;
    that time is returned under the key `outside`."""
    env = dict(os.environ, DISPLAY=display, ZORVO_TEST_TIMINGS="1", ZORVO_TEST_ANSWERS="yes",
               QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    if quit_after_ms:
        env["ZORVO_TEST_QUIT_AFTER_MS"] = str(quit_after_ms)
    time_file = tempfile.mktemp(prefix="zorvo-time-")
    t0 = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", time_file, zorvo, ini], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seen = {}
    if outside:
        # Its messages are read on, so that it never waits on a full pipe.
        import threading
        threading.Thread(target=proc.stderr.read, daemon=True).start()
        pid = lambda: child_pid(proc.pid)  # noqa: E731
        shown = peer_timing.first_paint(display, pid, t0, timeout)
        if outside == "idle" and shown is not None and pid():
            idle = peer_timing.idle_since(pid(), t0, timeout=timeout)
            shown = max(shown, idle) if idle is not None else None
        seen[outside] = shown
        wait_for = []
    while len(seen) < len(wait_for) and time.monotonic() - t0 < timeout:
        line = proc.stderr.readline()
        if not line:
            break
        for w in wait_for:
            if w not in seen and ("zorvo: " + w) in line:
                seen[w] = time.monotonic() - t0
    closing = time.monotonic()
    if not quit_after_ms:
        # The normal close path, as the window's close box starts it. The
        # first paint may come before the window is mapped, so the request
        # is repeated until the program ends.
        closing = None
        while proc.poll() is None and time.monotonic() - t0 < timeout:
            window = main_window_id(display, child_pid(proc.pid), "^Zorvo ")
            if window is not None:
                closing = closing or time.monotonic()
                request_close(display, window)
            try:
                proc.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
    else:
        closing = None
    try:
        if not outside:
            proc.stderr.read()
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    close_seconds = time.monotonic() - closing if closing else 0.0
    return seen, close_seconds, peak_kib(time_file)


def write_tree(tree_bench, path, items):
    """A tree file with `items` children under the root, written by the
    program's own writer (tree_file_bench --write)."""
    subprocess.run([tree_bench, "--write", path, str(items)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def zorvo_settings(folder, name, tree_items=None, tree_bench=None, open_file=None):
    os.makedirs(folder, exist_ok=True)
    ini = os.path.join(folder, name + ".ini")
    with open(ini, "w") as f:
        if open_file:
            f.write("[Opened Files]\nnumber=1\nedfn1=%s\nak1=0\n" % open_file)
    if tree_items is not None:
        write_tree(tree_bench, os.path.join(folder, name + "_tree.bin"), tree_items)
    return ini


# ----------------------------------------------------------------- Geany runs

def geany_run(display, config_dir, args, outside="paint", timeout=60.0):
    """Seconds until Geany's window shows its first paint (outside "paint")
    or is shown and idle ("idle"), timed as Zorvo is (peer_timing.py), and
    its peak KiB after it was closed."""
    shutil.rmtree(config_dir, ignore_errors=True)
    os.makedirs(config_dir)
    env = dict(os.environ, DISPLAY=display)
    time_file = tempfile.mktemp(prefix="geany-time-")
    t0 = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", time_file, "geany", "--new-instance", "-c",
                             config_dir] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # /usr/bin/time is the parent; Geany is its only child.
    pid = lambda: child_pid(proc.pid)  # noqa: E731
    shown = peer_timing.first_paint(display, pid, t0, timeout)
    if outside == "idle" and shown is not None and pid():
        idle = peer_timing.idle_since(pid(), t0, timeout=timeout)
        shown = max(shown, idle) if idle is not None else None
    for child in subprocess.run(["pgrep", "-P", str(proc.pid)], capture_output=True, text=True).stdout.split():
        os.kill(int(child), signal.SIGTERM)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return shown, peak_kib(time_file)


# ----------------------------------------------------------------- inputs

def c_file(path, size):
    """A C file of `size` bytes made of the system's own C headers."""
    chunks = []
    total = 0
    for root, _, files in os.walk("/usr/include"):
        for name in sorted(files):
            if name.endswith(".h"):
                try:
                    with open(os.path.join(root, name), "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                chunks.append(data)
                total += len(data)
                if total >= size:
                    break
        if total >= size:
            break
    data = b"".join(chunks)
    while len(data) < size:
        data += data
    with open(path, "wb") as f:
        f.write(data[:size])


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def row(title, ours, peer, unit, goal, peer_name):
    ratio = ours / peer if peer else float("nan")
    print("%-58s %10.1f %s  %-10s %10.1f %s  ratio %6.3f  (goal %s)" % (title, ours, unit, peer_name, peer, unit,
                                                                        ratio, goal), flush=True)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    runs = 5
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
        args = [a for a in args if a != str(runs)]
    build = os.path.abspath(args[0] if args else os.path.join(SOURCE, "build"))
    zorvo = os.path.join(build, "zorvo")
    tree_bench = os.path.join(build, "benchmarks", "tree_file_bench")
    deflate_bench = os.path.join(build, "benchmarks", "deflate_bench")
    for exe in (zorvo, tree_bench, deflate_bench):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build first (cmake --build %s)" % (exe, build))

    apt_install("geany", "xvfb", "xdotool", "time", "libx11-6")
    xvfb, display = start_display()
    work = tempfile.mkdtemp(prefix="zorvo-peers-")
    try:
        # 1. Start-up to the first painted window, against Geany, both timed
        # from outside at a pixel of the new window.
        ours, geany = [], []
        for i in range(runs):
            folder = os.path.join(work, "fresh%d" % i)
            seen, _, _ = zorvo_run(zorvo, display, zorvo_settings(folder, "fresh"), [], outside="paint")
            ours.append(seen.get("paint"))
            shown, _ = geany_run(display, os.path.join(work, "geany-config"), [], outside="paint")
            geany.append(shown)
        row("start, fresh settings, to the first paint (at a pixel)", median(ours) * 1000, median(geany) * 1000,
            "ms", "<= 0.5", "Geany")

        # 2. and 3. Start with 5 and 50,000 items; close with 5, 5,000,
        # 50,000 and 200,000 items, the tree unchanged.
        sizes = (5, 5000, 50000, 200000)
        starts = {n: [] for n in sizes}
        closes = {n: [] for n in sizes}
        written = {n: False for n in sizes}
        for i in range(runs):
            for items in sizes:
                folder = os.path.join(work, "tree%d-%d" % (items, i))
                ini = zorvo_settings(folder, "t", items, tree_bench)
                # A first run writes the tree as this window set-up keeps it.
                zorvo_run(zorvo, display, ini, ["session restored"])
                tree = os.path.join(folder, "t_tree.bin")
                os.utime(tree, (1000000000, 1000000000))
                seen, close, _ = zorvo_run(zorvo, display, ini, ["main window painted", "session restored"])
                starts[items].append(max(seen.get("main window painted", 0), seen.get("session restored", 0)))
                closes[items].append(close)
                written[items] = written[items] or os.stat(tree).st_mtime != 1000000000
                shutil.rmtree(folder, ignore_errors=True)
        big, small = median(starts[50000]) * 1000, median(starts[5]) * 1000
        row("start with a 50,000-item tree (painted, tree loaded)", big, small, "ms", "< +100 ms", "5 items")
        print("%-58s %+10.1f ms" % ("  difference", big - small))
        small = median(closes[5]) * 1000
        for items in sizes[1:]:
            big = median(closes[items]) * 1000
            row("close with an unchanged %d-item tree" % items, big, small, "ms",
                "< +150 ms at 200,000" if items == 200000 else "linear", "5 items")
            print("%-58s %+10.1f ms; tree file written: %s" % ("  difference", big - small,
                                                               "yes" if written[items] else "no"))

        # 4. A 20 MB C file in the code editor, against Geany. Zorvo shows a
        # C file without colouring; Geany gets the same bytes as a file of
        # its "None" type (no extension): plain text on both sides.
        big_c = os.path.join(work, "big.c")
        c_file(big_c, 20 * 1024 * 1024)
        plain = os.path.join(work, "big_c_as_plain_text")
        shutil.copyfile(big_c, plain)
        ours_t, ours_m, geany_t, geany_m = [], [], [], []
        for i in range(runs):
            folder = os.path.join(work, "big%d" % i)
            seen, _, peak = zorvo_run(zorvo, display, zorvo_settings(folder, "b", open_file=big_c), [],
                                      outside="idle")
            ours_t.append(seen.get("idle"))
            ours_m.append(peak / 1024.0)
            shown, peak = geany_run(display, os.path.join(work, "geany-config"), [plain], outside="idle")
            geany_t.append(shown)
            geany_m.append(peak / 1024.0)
        row("open 20 MB of C as plain text (no colouring): peak memory", median(ours_m), median(geany_m), "MiB",
            "<= 1.0", "Geany")
        row("open 20 MB of C as plain text: to shown and idle", median(ours_t) * 1000, median(geany_t) * 1000,
            "ms", "<= 1.0", "Geany")
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)

    # 5. Deflate on English text, against zlib level 6 (zlib's C API).
    out = subprocess.run([deflate_bench, "--benchmark_filter=english", "--benchmark_min_time=0.5"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("english_10MB"):
            print("deflate, 10 MB English text: " + line, flush=True)


if __name__ == "__main__":
    main()
