#!/usr/bin/env python3
"""The image manager's thumbnails of a folder against ImageMagick's mogrify.

    python3 benchmarks/thumbnails_vs_mogrify.py [build-dir] [--count N] [--runs R]

Makes N camera-size JPEGs (4000 x 3000, `convert` with noise; default 200)
in a temporary folder, then, alternately and R times each (default 1):
the thumbnail_bench program over the folder with an empty thumbnail cache
(its own XDG_CACHE_HOME), and `mogrify -thumbnail 100x75` over a fresh copy
of the folder. Prints the medians and the ratio against the goal (the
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
            out = subprocess.run([bench, pictures], env=env, check=True,
                                 capture_output=True, text=True).stdout.split()
            made = int(out[5])
            if made != count:
                sys.exit("thumbnail_bench made %d of %d thumbnails" % (made, count))
            return float(out[1]) / 1000.0

        def mogrify_run():
            copy = os.path.join(tmp, "copy")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(pictures, copy)
            return peer_timing.command_ms(["mogrify", "-thumbnail", "100x75"] +
                                          sorted(os.path.join(copy, f) for f in os.listdir(copy))) / 1000.0

        ours, theirs = peer_timing.alternate(opts.runs, thumbnails_run, mogrify_run)
        a, b = peer_timing.median(ours), peer_timing.median(theirs)
        peer_timing.peer_row("mogrify -thumbnail 100x75", b, unit="s", width=27, digits=2)
        peer_timing.ratio_row("thumbnails of %d pictures" % count, a, b, "mogrify", 0.5, unit="s", width=27,
                              digits=2)


if __name__ == "__main__":
    main()
