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
