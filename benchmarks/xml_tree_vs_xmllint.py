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
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=5)
    build = peer_timing.build_dir(args)
    xml = args[1] if len(args) > 1 else "/usr/share/vulkan/registry/vk.xml"
    bench = peer_timing.bench_program(build, "xml_tree_bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    model, window = [], []

    def ours():
        out = subprocess.run([bench, xml], env=env, capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            name, ms = line.split()[:2]
            (model if name == "model" else window).append(float(ms))

    _, lint = peer_timing.alternate(opts.runs, ours, lambda: peer_timing.command_ms(["xmllint", "--noout", xml]))
    m, w, x = peer_timing.median(model), peer_timing.median(window), peer_timing.median(lint)
    print("file            %s" % xml)
    peer_timing.peer_row("xmllint --noout", x, width=15)
    model_ok = peer_timing.ratio_row("tree model", m, x, "xmllint", 3, width=15)
    window_ok = peer_timing.ratio_row("window rebuild", w, x, "xmllint", 6, width=15)
    return 0 if model_ok and window_ok else 1


if __name__ == "__main__":
    sys.exit(main())
