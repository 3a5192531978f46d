#!/usr/bin/env python3
"""A workbench node run in the program's Python against plain python3.

    python3 benchmarks/workbench_node_vs_python.py [build-dir] [--runs N] [--frames N]

Writes a version 8 signal file of 8 channels and N frames (default 2
million), then runs, alternately and `runs` times each (default 3), the
workbench_node_bench program (the generated node script through the embedded
engine: read, filtfilt, write) and the very same script in a fresh python3
(timed around its exec, imports included on both sides). Checks both outputs
are equal, prints the medians and the ratio with the goal (at most 1.2 times
python3's time). Needs numpy and scipy (python3-numpy, python3-scipy).
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402
MODULES = os.path.join(os.path.dirname(HERE), "resources", "python")
CHANNELS = 8

PLAIN = """import sys, time
sys.path.insert(0, sys.argv[1])
code = open(sys.argv[2]).read().replace(sys.argv[3], sys.argv[4])
t = time.perf_counter()
exec(compile(code, '<string>', 'exec'), {'__name__': '__main__'})
print('node %.3f' % ((time.perf_counter() - t) * 1000))
"""


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=3, frames=2000000)
    frames = opts.frames
    build = peer_timing.build_dir(args)
    bench = peer_timing.bench_program(build, "workbench_node_bench")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "input.c1")
        rng = np.random.default_rng(3)
        with open(src, "wb") as f:
            f.write(struct.pack("<B8shii", 8, b"JEB-poly", 8, CHANNELS, 1000))
            rng.integers(-30000, 30000, size=(frames, CHANNELS)).astype("<i4").tofile(f)
        out_ours, out_plain = os.path.join(tmp, "ours.pd"), os.path.join(tmp, "plain.pd")
        script = os.path.join(tmp, "node.py")

        # Both sides report the time around the script themselves.
        def reported_ms(what, cmd):
            r = subprocess.run(cmd, capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit("%s failed:\n%s" % (what, r.stderr))
            return float(r.stdout.split()[1])

        ours, theirs = peer_timing.alternate(
            opts.runs,
            lambda: reported_ms("workbench_node_bench", [bench, MODULES, src, out_ours, script]),
            lambda: reported_ms("python3", [sys.executable, "-c", PLAIN, MODULES, script, out_ours, out_plain]))
        if open(out_ours, "rb").read() != open(out_plain, "rb").read():
            sys.exit("the two runs wrote different files")
    o, n = peer_timing.median(ours), peer_timing.median(theirs)
    print("input       %d frames, %d channels" % (frames, CHANNELS))
    peer_timing.peer_row("python3", n, width=11)
    return 0 if peer_timing.ratio_row("engine", o, n, "python3", 1.2, width=11) else 1


if __name__ == "__main__":
    sys.exit(main())
