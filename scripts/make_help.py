#!/usr/bin/env python3
"""Makes the program's help pages from README.md and docs/reference.md.

    make_help.py SOURCE_DIR HELP_DIR

HELP_DIR gets "zorvo_frame.html" (the start page: the README and a list of
the windows), "reference.html" (the reference, every window's paragraph with
an anchor) and one small page for every other help file name a window asks
for, leading to that window's paragraph. A paragraph the table below names
but the reference no longer has stops the build: help and reference stay in
step.
"""
import html
import os
import re
import sys

import markdown

# Anchors on the reference's paragraphs: the id and how the paragraph begins.
SECTIONS = [
    ("main-window", "Main window and document tree", "The main window with its menus"),
    ("code-editor", "Code editor", "The code editor for JAL"),
    ("rich-text-editor", "Rich-text editor", "The rich-text editor window"),
    ("ti-basic", "TI-84 BASIC programs", "TI-84 BASIC programs"),
    ("bzc", "BZC programs", "BZC programs"),
    ("diagram-editor", "Diagram editor", "The diagram editor window"),
    ("calculator", "Calculator", "The calculator (Tools"),
    ("hex-editor", "Hex editor", "The hex editor (item kind 48"),
    ("xml-editor", "XML editor", "The XML editor"),
    ("acquisition", "Data-acquisition window", "The data-acquisition window"),
    ("workbench", "Signal workbench", "The signal workbench"),
    ("web-browser", "Web browser", "The web browser"),
]

# Help file names the windows use (relative to the help folder) and the
# paragraphs they lead to. "zorvo_frame.html" is the start page itself.
PAGES = {
    "zorvo_hex_editor.html": ["hex-editor"],
    "zorvo_ti84_editor.html": ["ti-basic"],
    "doc/index.html": ["bzc"],
    "zorvo_calculator.html": ["calculator"],
    # The test module's, the acquisition window's and the workbench's page.
    "MDI_template.html": ["acquisition", "workbench"],
    # A window that names no page of its own.
    "Unknown.html": [],
}

STYLE = """<style>
body { font-family: sans-serif; max-width: 52em; margin: 1em auto; padding: 0 1em; line-height: 1.45; }
code, pre { background: #f3f3f3; }
pre { padding: .5em; overflow-x: auto; }
li:target { background: #fff6c8; }
</style>"""


def page(title, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n{STYLE}\n</head>\n<body>\n{body}\n</body>\n</html>\n")


def convert(text):
    # The documents start a list item on the line after a paragraph;
    # Python-Markdown wants a blank line there, or it reads the item as more
    # of the paragraph.
    lines, prev = [], ""
    for line in text.split("\n"):
        if line.startswith("- ") and prev.strip() and not prev.startswith("#"):
            lines.append("")
        lines.append(line)
        prev = line
    # "<file>" and "<code page>" in the text are placeholders, not HTML; in
    # code spans Python-Markdown escapes them itself.
    pieces = re.split(r"(`+[^`]*`+)", "\n".join(lines))
    text = "".join(p if i % 2 else p.replace("<", "&lt;") for i, p in enumerate(pieces))
    return markdown.markdown(text, extensions=["toc", "tables", "fenced_code"])


def mark_sections(body):
    """Puts each SECTIONS id on the list item whose text begins as given."""
    for anchor, _, start in SECTIONS:
        pattern = re.compile(r"<li>(\s*<p>)?\s*" + re.escape(html.escape(start, quote=False)))
        m = pattern.search(body)
        if not m:
            sys.exit(f"make_help.py: the reference has no paragraph beginning \"{start}\"")
        body = body[:m.start()] + f'<li id="{anchor}">' + body[m.start() + 4:]
    return body


def link_documents(body, to_reference):
    """Links between the two documents point at the generated pages."""
    body = body.replace('href="docs/reference.md', f'href="{to_reference}')
    body = body.replace('href="../README.md', 'href="zorvo_frame.html')
    # The developers' notes are not among the help pages: their name stays
    # as text.
    return re.sub(r'<a href="(?:docs/)?development\.md[^"]*">(.*?)</a>', r"\1", body)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(source, "docs", "reference.md"), encoding="utf-8") as f:
        reference = f.read()

    ref_body = link_documents(mark_sections(convert(reference)), "reference.html")
    write(os.path.join(out, "reference.html"), page("Zorvo reference", ref_body))

    windows = "\n".join(f'<li><a href="reference.html#{a}">{html.escape(t)}</a></li>' for a, t, _ in SECTIONS)
    start = link_documents(convert(readme), "reference.html")
    start += ("\n<h2 id=\"windows\">The windows</h2>\n<p>Each window's help (F1 or its Help menu) leads to its "
              "paragraph of the <a href=\"reference.html\">reference</a>:</p>\n<ul>\n" + windows + "\n</ul>\n")
    write(os.path.join(out, "zorvo_frame.html"), page("Zorvo", start))

    titles = {a: t for a, t, _ in SECTIONS}
    for name, anchors in PAGES.items():
        up = "../" * name.count("/")
        if len(anchors) == 1:
            target = f"{up}reference.html#{anchors[0]}"
            body = (f'<meta http-equiv="refresh" content="0; url={target}">\n'
                    f'<p><a href="{target}">{html.escape(titles[anchors[0]])}</a></p>')
        elif anchors:
            body = "<ul>\n" + "\n".join(
                f'<li><a href="{up}reference.html#{a}">{html.escape(titles[a])}</a></li>' for a in anchors) + "\n</ul>"
        else:
            target = f"{up}zorvo_frame.html"
            body = (f'<meta http-equiv="refresh" content="0; url={target}">\n'
                    f'<p><a href="{target}">Zorvo help</a></p>')
        write(os.path.join(out, name), page("Zorvo help", body))


if __name__ == "__main__":
    main()
