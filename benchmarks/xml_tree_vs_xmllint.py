#!/usr/bin/env python3
"""The XML editor's element tree against xmllint reading the same file.

    python3 benchmarks/xml_tree_vs_xmllint.py [build-dir] [file.xml] [--runs N]

Runs, alternately and N times each (default 5), the xml_tree_bench program
(reading the file and building the element tree with attribute nodes, and the
window's whole rebuild with the fully expanded view) and `xmllint --noout`.
Prints the medians and the ratios against xmllint with the goals: the tree
model at most 3 times xmllint's time, the whole rebuild at most 6 times.
The default file is Vulkan's registry, /usr/share/vulkan/registry/vk.xml
(package libvulkan-dev).
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    args = [a for a in sys.argv[1:]]
    runs = 5
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else os.path.join(os.path.dirname(HERE), "build")
    xml = args[1] if len(args) > 1 else "/usr/share/vulkan/registry/vk.xml"
    bench = os.path.join(build, "benchmarks", "xml_tree_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with -DZORVO_BENCHMARKS=ON" % bench)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    model, window, lint = [], [], []
    for _ in range(runs):
        out = subprocess.run([bench, xml], env=env, capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            name, ms = line.split()[:2]
            (model if name == "model" else window).append(float(ms))
        start = time.perf_counter()
        subprocess.run(["xmllint", "--noout", xml], check=True)
        lint.append((time.perf_counter() - start) * 1000)
    m, w, x = statistics.median(model), statistics.median(window), statistics.median(lint)
    print("file            %s" % xml)
    print("xmllint --noout %8.1f ms" % x)
    print("tree model      %8.1f ms  %.2f x xmllint  (goal <= 3)  %s" % (m, m / x, "ok" if m <= 3 * x else "MISSED"))
    print("window rebuild  %8.1f ms  %.2f x xmllint  (goal <= 6)  %s" % (w, w / x, "ok" if w <= 6 * x else "MISSED"))
    return 0 if m <= 3 * x and w <= 6 * x else 1


if __name__ == "__main__":
    sys.exit(main())
