#!/usr/bin/env python3
"""Opening a 1 GiB file in the hex editor, against GHex on the same file.

    python3 benchmarks/hex_open_vs_ghex.py [build-dir] [--runs N]

Makes a 1 GiB file of random bytes and starts, alternately and N times each
(default 3):
  - Zorvo with a settings file whose list of open documents holds the file as
    a hex document (kind 48), so the session reopens it at start;
  - `ghex FILE` under dbus-run-session.
Both run on a private Xvfb display and are timed from outside the same way,
to the same point: the window shown (its first paint seen at a pixel of its
centre) and the process idle afterwards (no CPU time used for half a second;
the time is taken at its last work, so a program still loading the file in
the background is timed to its end). The peak resident memory (VmHWM in
/proc/PID/status) is read once it is idle. Each program is also started once per run without the file;
the difference of the peaks is the memory the file costs ("growth").

Goals: time <= 1.0 x GHex's, growth <= 1.0 x GHex's and never above 100 MB.
GHex, Xvfb and xdotool are installed with apt-get when missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402
from compare_with_peers import apt_install, start_display  # noqa: E402

SIZE = 1 << 30
TIMEOUT = 120.0


def random_file(path, size):
    chunk = 16 << 20
    with open(path, "wb") as f:
        for _ in range(size // chunk):
            f.write(os.urandom(chunk))


def vm_hwm_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def zorvo_run(zorvo, display, folder, hex_file):
    """(seconds to the mapped window with the document restored, peak KiB)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    ini = os.path.join(folder, "hex.ini")
    with open(ini, "w") as f:
        if hex_file:
            f.write("[Opened Files]\nnumber=1\nedfn1=%s\nak1=48\n" % hex_file)
    env = dict(os.environ, DISPLAY=display, HOME=folder, QT_QPA_PLATFORM="xcb", ZORVO_TEST_TIMINGS="1",
               ZORVO_TEST_ANSWERS="yes")
    env.pop("WAYLAND_DISPLAY", None)
    t0 = time.monotonic()
    proc = subprocess.Popen([zorvo, ini], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        shown = peer_timing.first_paint(display, lambda: proc.pid, t0, TIMEOUT)
        idle = peer_timing.idle_since(proc.pid, t0, timeout=TIMEOUT) if shown is not None else None
        peak = vm_hwm_kib(proc.pid)
    finally:
        stop(proc)
    if shown is None or idle is None:
        return None, peak
    return max(shown, idle), peak


def ghex_pid(session_pid, wait=True):
    """dbus-run-session starts a bus daemon and GHex; returns GHex's id
    (None when it is not there yet and `wait` is off)."""
    for _ in range(int(TIMEOUT / 0.01) if wait else 1):
        for child in subprocess.run(["pgrep", "-P", str(session_pid)], capture_output=True,
                                    text=True).stdout.split():
            try:
                with open("/proc/%s/comm" % child) as f:
                    if f.read().strip() == "ghex":
                        return int(child)
            except OSError:
                pass
        if wait:
            time.sleep(0.01)
    return None


def ghex_run(display, folder, hex_file):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, DISPLAY=display, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_DATA_HOME=os.path.join(folder, "data"),
               GDK_BACKEND="x11")
    env.pop("WAYLAND_DISPLAY", None)
    t0 = time.monotonic()
    proc = subprocess.Popen(["dbus-run-session", "--", "ghex"] + ([hex_file] if hex_file else []), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        found = []

        def pid():
            if not found:
                p = ghex_pid(proc.pid, wait=False)
                if p:
                    found.append(p)
            return found[0] if found else None
        shown = peer_timing.first_paint(display, pid, t0, TIMEOUT)
        idle = peer_timing.idle_since(found[0], t0, timeout=TIMEOUT) if shown is not None else None
        peak = vm_hwm_kib(found[0]) if found else None
    finally:
        stop(proc)
    if shown is None or idle is None:
        return None, peak
    return max(shown, idle), peak


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=3)
    runs = opts.runs
    build = os.path.abspath(peer_timing.build_dir(args))
    zorvo = os.path.join(build, "zorvo")
    if not os.access(zorvo, os.X_OK):
        sys.exit("missing %s: build first (cmake --build %s --target zorvo)" % (zorvo, build))

    apt_install("ghex", "xvfb", "xdotool", "dbus")
    xvfb, display = start_display()
    work = tempfile.mkdtemp(prefix="zorvo-hex-")
    try:
        big = os.path.join(work, "random.bin")
        random_file(big, SIZE)
        z_t, z_grow, g_t, g_grow = [], [], [], []
        for i in range(runs):
            _, z_base = zorvo_run(zorvo, display, os.path.join(work, "z"), None)
            t, z_peak = zorvo_run(zorvo, display, os.path.join(work, "z"), big)
            z_t.append(t)
            if z_base and z_peak:
                z_grow.append((z_peak - z_base) / 1024.0)
            _, g_base = ghex_run(display, os.path.join(work, "g"), None)
            t, g_peak = ghex_run(display, os.path.join(work, "g"), big)
            g_t.append(t)
            if g_base and g_peak:
                g_grow.append((g_peak - g_base) / 1024.0)
            print("run %d: zorvo %s s, +%s MiB; ghex %s s, +%s MiB" % (
                i + 1, "%.3f" % z_t[-1] if z_t[-1] else "-", "%.1f" % z_grow[-1] if z_grow else "-",
                "%.3f" % g_t[-1] if g_t[-1] else "-", "%.1f" % g_grow[-1] if g_grow else "-"), flush=True)
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)

    zt, gt = peer_timing.median(z_t) * 1000, peer_timing.median(g_t) * 1000
    zm, gm = peer_timing.median(z_grow), peer_timing.median(g_grow)
    time_ok = zt <= gt
    mem_ok = zm <= gm and zm * 1024 * 1024 <= 100e6
    print("open a 1 GiB file, to shown and idle           zorvo %8.1f ms  ghex %8.1f ms  ratio %6.3f  "
          "(goal <= 1.0)  %s" % (zt, gt, peer_timing.ratio(zt, gt), "ok" if time_ok else "MISSED"))
    print("open a 1 GiB file, peak memory growth          zorvo %8.1f MiB ghex %8.1f MiB ratio %6.3f  "
          "(goal <= 1.0, <= 100 MB)  %s" % (zm, gm, peer_timing.ratio(zm, gm), "ok" if mem_ok else "MISSED"))
    return 0 if time_ok and mem_ok else 1


if __name__ == "__main__":
    sys.exit(main())
