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
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    args = sys.argv[1:]
    count, runs = 200, 1
    for flag in ("--count", "--runs"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--count":
                count = value
            else:
                runs = value
    build = args[0] if args else os.path.join(HERE, "..", "build")
    bench = os.path.join(build, "benchmarks", "thumbnail_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with the benchmarks (libbenchmark-dev installed)" % bench)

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

        ours, theirs = [], []
        for _ in range(runs):
            cache = os.path.join(tmp, "cache")
            shutil.rmtree(cache, ignore_errors=True)
            env = dict(os.environ, XDG_CACHE_HOME=cache)
            out = subprocess.run([bench, pictures], env=env, check=True,
                                 capture_output=True, text=True).stdout.split()
            ours.append(float(out[1]) / 1000.0)
            made = int(out[5])
            if made != count:
                sys.exit("thumbnail_bench made %d of %d thumbnails" % (made, count))

            copy = os.path.join(tmp, "copy")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(pictures, copy)
            start = time.perf_counter()
            subprocess.run(["mogrify", "-thumbnail", "100x75"] +
                           sorted(os.path.join(copy, f) for f in os.listdir(copy)), check=True)
            theirs.append(time.perf_counter() - start)

        a, b = statistics.median(ours), statistics.median(theirs)
        print("thumbnails of %d pictures: %.2f s" % (count, a))
        print("mogrify -thumbnail 100x75: %.2f s" % b)
        print("ratio %.3f (goal <= 0.5): %s" % (a / b, "met" if a <= 0.5 * b else "NOT met"))


if __name__ == "__main__":
    main()
