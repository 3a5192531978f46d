#!/usr/bin/env python3
"""The rich-text editor's spell checking against the hunspell command.

    python3 benchmarks/spelling_vs_hunspell.py [build-dir] [file.txt] [--runs N]

Runs, alternately and N times each (default 5), two whole processes on the
same file: `spelling_bench --list` (opening the en_US dictionary and checking
every word, printing each misspelled word on a line) and `hunspell -l -d
en_US`. Both are timed from outside, process start included. The misspelled
words the two print are compared (as sorted lists of every occurrence); the
script prints the words only one of them found, the medians and the ratio,
with the goal: at most 1.0 times hunspell's time. A ratio counts only when
the words are the same. The default file is /usr/share/common-licenses/GPL-3
(package base-files).
"""
import collections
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
    found = {}

    def run(name, cmd):
        def step():
            with open(text, "rb") as f:
                result, ms = peer_timing.timed(lambda: subprocess.run(cmd, stdin=f, capture_output=True, check=True))
            found[name] = result.stdout.decode("utf-8", "replace").split()
            return ms
        return step

    times, theirs = peer_timing.alternate(opts.runs, run("ours", [bench, "--list", text]),
                                          run("hunspell", ["hunspell", "-l", "-d", "en_US"]))
    ours, hunspell = collections.Counter(found["ours"]), collections.Counter(found["hunspell"])
    only_ours = sorted((ours - hunspell).elements())
    only_hunspell = sorted((hunspell - ours).elements())
    o, h = peer_timing.median(times), peer_timing.median(theirs)
    print("file             %s" % text)
    print("misspelled       ours %d, hunspell %d; only ours: %s; only hunspell: %s"
          % (sum(ours.values()), sum(hunspell.values()), " ".join(only_ours[:20]) or "-",
             " ".join(only_hunspell[:20]) or "-"))
    same = not only_ours and not only_hunspell
    if not same:
        print("the two found different words: the ratio below does not count")
    peer_timing.peer_row("hunspell -l", h, width=16)
    met = peer_timing.ratio_row("spell checking", o, h, "hunspell", 1.0, width=16)
    return 0 if met and same else 1


if __name__ == "__main__":
    sys.exit(main())
