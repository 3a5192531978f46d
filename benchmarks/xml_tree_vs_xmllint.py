#!/usr/bin/env python3
"""The XML editor's element tree against xmllint reading the same file.

    python3 benchmarks/xml_tree_vs_xmllint.py [build-dir] [file.xml] [--runs N]

Runs, alternately and N times each (default 5), three whole processes, each
timed from outside with its start: `xml_tree_bench --model-only` (reading
the file and building the element tree with attribute nodes),
`xml_tree_bench` (the same and the window's whole rebuild with the fully
expanded view) and `xmllint --noout`. Checks that xmllint read the file
without error and that our tree holds every element and attribute (counted
by Python's own XML reader). Prints the medians and the ratios against
xmllint with the goals: the tree model at most 3 times xmllint's time, model
and window together at most 6 times. The default file is Vulkan's registry,
/usr/share/vulkan/registry/vk.xml (package libvulkan-dev).
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_timing  # noqa: E402


def main():
    opts, args = peer_timing.options(sys.argv[1:], runs=5)
    build = peer_timing.build_dir(args)
    xml = args[1] if len(args) > 1 else "/usr/share/vulkan/registry/vk.xml"
    bench = peer_timing.bench_program(build, "xml_tree_bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    nodes = []

    def ours(cmd):
        def step():
            result, ms = peer_timing.timed(lambda: subprocess.run(cmd, env=env, capture_output=True, text=True,
                                                                  check=True))
            nodes.append(int(result.stdout.split()[3]))
            return ms
        return step

    def lint():
        return peer_timing.command_ms(["xmllint", "--noout", xml], stdout=subprocess.DEVNULL)

    model, window, lints = peer_timing.alternate(opts.runs, ours([bench, "--model-only", xml]), ours([bench, xml]),
                                                 lint)
    expected = sum(1 + len(e.attrib) for e in ElementTree.parse(xml).getroot().iter())
    m, w, x = peer_timing.median(model), peer_timing.median(window), peer_timing.median(lints)
    print("file            %s" % xml)
    same = all(n == expected for n in nodes)
    print("tree nodes      %s (elements and attributes in the file: %d)%s"
          % (sorted(set(nodes)), expected, "" if same else "  DIFFERENT: the ratios do not count"))
    peer_timing.peer_row("xmllint --noout", x, width=15)
    model_ok = peer_timing.ratio_row("tree model", m, x, "xmllint", 3, width=15)
    window_ok = peer_timing.ratio_row("model + window", w, x, "xmllint", 6, width=15)
    return 0 if model_ok and window_ok and same else 1


if __name__ == "__main__":
    sys.exit(main())
