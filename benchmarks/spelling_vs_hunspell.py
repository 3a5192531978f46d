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
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=5)
    build = peer_timing.build_dir(args)
    text = args[1] if len(args) > 1 else "/usr/share/common-licenses/GPL-3"
    bench = peer_timing.bench_program(build, "spelling_bench")

    def ours():
        out = subprocess.run([bench, text], capture_output=True, text=True, check=True).stdout
        return float(out.split()[1])

    def hunspell():
        with open(text, "rb") as f:
            return peer_timing.command_ms(["hunspell", "-l", "-d", "en_US"], stdin=f, stdout=subprocess.DEVNULL)

    times, theirs = peer_timing.alternate(opts.runs, ours, hunspell)
    o, h = peer_timing.median(times), peer_timing.median(theirs)
    print("file             %s" % text)
    peer_timing.peer_row("hunspell -l", h, width=16)
    return 0 if peer_timing.ratio_row("spell checking", o, h, "hunspell", 1.0, width=16) else 1


if __name__ == "__main__":
    sys.exit(main())
