#!/usr/bin/env python3
"""The image manager's thumbnails of a folder against ImageMagick's mogrify.

    python3 benchmarks/thumbnails_vs_mogrify.py [build-dir] [--count N] [--runs R]

Makes N camera-size JPEGs (4000 x 3000, `convert` with noise; default 200)
in a temporary folder, then, alternately and R times each (default 1):
the thumbnail_bench program over the folder with an empty thumbnail cache
(its own XDG_CACHE_HOME), and `mogrify -define jpeg:size=200x150 -thumbnail
100x75` over a fresh copy of the folder: like ours, mogrify then decodes each
JPEG at a reduced size (at least twice the thumbnail) instead of in full. Prints the medians and the ratio against the goal (the
thumbnails in at most 0.5 times mogrify's time), and deletes the files.
Needs imagemagick.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402


def main():
    opts, args = peer_timing.options(sys.argv[1:], count=200, runs=1)
    count = opts.count
    build = peer_timing.build_dir(args)
    bench = peer_timing.bench_program(build, "thumbnail_bench",
                                      "build with the benchmarks (libbenchmark-dev installed)")

    with tempfile.TemporaryDirectory() as tmp:
        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        first = os.path.join(pictures, "IMG_0000.jpg")
        subprocess.run(["convert", "-size", "4000x3000", "xc:gray", "+noise", "Random",
                        "-quality", "90", first], check=True)
        for n in range(1, count):
            # Copies of one noisy picture would be all alike; each gets its own
            # colour cast so that none is a duplicate of another.
            subprocess.run(["convert", first, "-modulate", "100,100,%d" % (n % 200),
                            os.path.join(pictures, "IMG_%04d.jpg" % n)], check=True)

        def thumbnails_run():
            cache = os.path.join(tmp, "cache")
            shutil.rmtree(cache, ignore_errors=True)
            env = dict(os.environ, XDG_CACHE_HOME=cache)
            # Both sides are timed as whole processes.
            result, ms = peer_timing.timed(lambda: subprocess.run([bench, pictures], env=env, check=True,
                                                                  capture_output=True, text=True))
            made = int(result.stdout.split()[5])
            if made != count:
                sys.exit("thumbnail_bench made %d of %d thumbnails" % (made, count))
            return ms / 1000.0

        def mogrify_run():
            copy = os.path.join(tmp, "copy")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(pictures, copy)
            ms = peer_timing.command_ms(["mogrify", "-define", "jpeg:size=200x150", "-thumbnail", "100x75"] +
                                        sorted(os.path.join(copy, f) for f in os.listdir(copy)))
            # Checked after the timing: every picture became a thumbnail.
            small = []
            for f in os.listdir(copy):
                w, h = map(int, subprocess.run(["identify", "-format", "%w %h", os.path.join(copy, f)], check=True,
                                               capture_output=True, text=True).stdout.split())
                if w <= 100 and h <= 75:
                    small.append(f)
            if len(small) != count:
                sys.exit("mogrify made %d of %d thumbnails" % (len(small), count))
            return ms / 1000.0

        ours, theirs = peer_timing.alternate(opts.runs, thumbnails_run, mogrify_run)
        a, b = peer_timing.median(ours), peer_timing.median(theirs)
        peer_timing.peer_row("mogrify, jpeg:size=200x150", b, unit="s", width=27, digits=2)
        peer_timing.ratio_row("thumbnails of %d pictures" % count, a, b, "mogrify", 0.5, unit="s", width=27,
                              digits=2)


if __name__ == "__main__":
    main()
