#!/usr/bin/env python3
"""The rich-text editor's spell checking against the hunspell command.

    python3 benchmarks/spelling_vs_hunspell.py [build-dir] [file.txt] [--runs N]

Runs, alternately and N times each (default 5), the spelling_bench program
(opening the en_US dictionary and checking every word of the file) and
`hunspell -l -d en_US` on the same file. Prints the medians and the ratio,
with the goal: at most 1.0 times hunspell's time. The default file is
/usr/share/common-licenses/GPL-3 (package base-files).
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    args = list(sys.argv[1:])
    runs = 5
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else os.path.join(os.path.dirname(HERE), "build")
    text = args[1] if len(args) > 1 else "/usr/share/common-licenses/GPL-3"
    bench = os.path.join(build, "benchmarks", "spelling_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with -DZORVO_BENCHMARKS=ON" % bench)
    ours, theirs = [], []
    for _ in range(runs):
        out = subprocess.run([bench, text], capture_output=True, text=True, check=True).stdout
        ours.append(float(out.split()[1]))
        with open(text, "rb") as f:
            start = time.perf_counter()
            subprocess.run(["hunspell", "-l", "-d", "en_US"], stdin=f, stdout=subprocess.DEVNULL, check=True)
            theirs.append((time.perf_counter() - start) * 1000)
    o, h = statistics.median(ours), statistics.median(theirs)
    print("file             %s" % text)
    print("hunspell -l      %8.1f ms" % h)
    print("spell checking   %8.1f ms  %.2f x hunspell  (goal <= 1.0)  %s" % (o, o / h, "ok" if o <= h else "MISSED"))
    return 0 if o <= h else 1


if __name__ == "__main__":
    sys.exit(main())
