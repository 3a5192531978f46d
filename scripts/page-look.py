#!/usr/bin/python3
"""Draws HTML pages and their unedited saves in headless Chromium and
reports the pixels that differ.

usage: scripts/page-look.py [--build DIR] [--out DIR] [--size WxH] [PAGE|FOLDER ...]

For each page (every .html/.htm under each FOLDER; by default the pages the
tests hold in tests/fixtures/html_pages, html_kept, html_colours and
website), the page's folder is copied twice into the output folder; one copy
of the page is opened and saved unedited by the rich-text editor's own code
(BUILD/tests/zorvo-page-resave, built with the tests: it opens a page as the
editor opens it and saves it as the editor's Save does, with "rvf.css" and
the logo beside it). Chromium then draws the page as it was and as saved in
a window of a fixed size (1000x700 unless --size says otherwise), with no
network, and Python's imaging library compares the two pictures: per page
the pixels that differ, their share of the window and the box around them.
The pictures and a picture of the differences (in red) stay in the output
folder (a new temporary folder unless --out names one).

Needs the packages of "scripts/install-deps.sh --browser" (chromium,
python3-pil) and a build with the tests. No test runs it: CTest needs no
browser.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE_SETS = ['html_pages', 'html_kept', 'html_colours', 'website']


def pages_of(target):
    """(page, the folder to copy with it) for a page or every page of a folder."""
    if os.path.isfile(target):
        return [(os.path.abspath(target), os.path.dirname(os.path.abspath(target)))]
    found = []
    for folder, _, files in os.walk(target):
        for name in sorted(files):
            if name.lower().endswith(('.html', '.htm')):
                found.append((os.path.join(folder, name), os.path.abspath(target)))
    return sorted(found)


def draw(chromium, page, png, size, profile):
    width, height = size
    command = [chromium, '--headless', '--disable-gpu', '--hide-scrollbars', '--force-device-scale-factor=1',
               '--no-first-run', '--disable-extensions', '--disable-sync', '--disable-background-networking',
               # No network: a page's outside links draw as missing.
               '--host-resolver-rules=MAP * ~NOTFOUND', '--proxy-server=127.0.0.1:9',
               '--window-size=%d,%d' % (width, height), '--user-data-dir=' + profile,
               # Virtual time: an animation (a video's loading spinner) stands
               # at the same moment in both pictures.
               '--virtual-time-budget=2000', '--run-all-compositor-stages-before-draw',
               '--screenshot=' + png, pathlib.Path(page).as_uri()]
    if os.geteuid() == 0:
        command.insert(1, '--no-sandbox')  # Chromium refuses its sandbox to root
    # On a busy machine a headless Chromium now and then never finishes its
    # virtual time: it is given a second try before the page counts as not drawn.
    for attempt in (1, 2):
        try:
            result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            break
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise RuntimeError('chromium did not draw %s within 120 seconds, twice' % page)
    if result.returncode != 0 or not os.path.isfile(png):
        raise RuntimeError('chromium could not draw %s: %s' % (page, result.stderr.decode(errors='replace')[-500:]))


def compare(before_png, after_png, diff_png):
    """(pixels that differ, all pixels, box around them or None)."""
    from PIL import Image, ImageChops
    before = Image.open(before_png).convert('RGB')
    after = Image.open(after_png).convert('RGB')
    if before.size != after.size:
        after = after.resize(before.size)
    r, g, b = ImageChops.difference(before, after).split()
    differs = ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v else 0)
    count = differs.histogram()[255]
    faded = Image.blend(before, Image.new('RGB', before.size, 'white'), 0.7)
    faded.paste(Image.new('RGB', before.size, (255, 0, 0)), mask=differs)
    faded.save(diff_png)
    return count, before.size[0] * before.size[1], differs.getbbox()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0],
                                     epilog='\n\n'.join(__doc__.split('\n\n')[2:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('targets', nargs='*', metavar='PAGE|FOLDER')
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'), help='the build folder (default: build)')
    parser.add_argument('--out', help='where the copies and pictures go (default: a new temporary folder)')
    parser.add_argument('--size', default='1000x700', help='the window, WIDTHxHEIGHT (default: 1000x700)')
    parser.add_argument('--chromium', default='chromium', help='the browser program (default: chromium)')
    args = parser.parse_args()
    try:
        size = tuple(int(v) for v in args.size.lower().split('x'))
        assert len(size) == 2 and 0 < size[0] <= 10000 and 0 < size[1] <= 10000
    except (ValueError, AssertionError):
        parser.error('--size takes WIDTHxHEIGHT, e.g. 1000x700')
    resave = os.path.join(args.build, 'tests', 'zorvo-page-resave')
    missing = []
    if not shutil.which(args.chromium):
        missing.append('chromium (scripts/install-deps.sh --browser)')
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append('python3-pil (scripts/install-deps.sh --browser)')
    if not os.access(resave, os.X_OK):
        missing.append(resave + ' (build the tests)')
    if missing:
        sys.exit('page-look: missing ' + ', '.join(missing))

    targets = args.targets or [os.path.join(ROOT, 'tests', 'fixtures', s) for s in FIXTURE_SETS]
    pages = [p for t in targets for p in pages_of(t)]
    if not pages:
        sys.exit('page-look: no pages')
    out = os.path.abspath(args.out) if args.out else tempfile.mkdtemp(prefix='page-look-')
    os.makedirs(out, exist_ok=True)
    profile = os.path.join(out, 'chromium-profile')
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get('QT_QPA_PLATFORM', 'offscreen'))

    print('%-56s %10s %8s  %s' % ('page', 'pixels', 'share', 'box of the differences'))
    differing = 0
    for n, (page, folder) in enumerate(pages, 1):
        name = os.path.relpath(page, ROOT) if page.startswith(ROOT + os.sep) else page
        work = os.path.join(out, '%03d-%s' % (n, os.path.splitext(os.path.basename(page))[0]))
        copies = {}
        for side in ('original', 'saved'):
            target = os.path.join(work, side)
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(folder, target)
            copies[side] = os.path.join(target, os.path.relpath(page, folder))
        saved = subprocess.run([resave, copies['saved']], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=300)
        if saved.returncode != 0:
            lines = saved.stderr.decode(errors='replace').strip().splitlines()
            reason = lines[-1].replace(copies['saved'] + ': ', '', 1) if lines else 'not saved'
            print('%-56s %10s %8s  %s' % (name, '-', '-', reason))
            continue
        pictures = {}
        try:
            for side, copy in copies.items():
                pictures[side] = os.path.join(work, side + '.png')
                draw(args.chromium, copy, pictures[side], size, profile)
        except RuntimeError as error:
            print('%-56s %10s %8s  %s' % (name, '-', '-', error))
            differing += 1
            continue
        count, total, box = compare(pictures['original'], pictures['saved'], os.path.join(work, 'differences.png'))
        differing += count > 0
        print('%-56s %10d %7.2f%%  %s' % (name, count, 100.0 * count / total, box if box else '-'))
    print('%d of %d pages differ; pictures in %s' % (differing, len(pages), out))


if __name__ == '__main__':
    main()
