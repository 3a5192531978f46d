#!/usr/bin/env python3
"""The colours a browser shows a page in, read on its own from the page's
text: for each page given, one line of JSON with the page colour ("canvas")
and, for every word shown, the word, its colour and the colour behind it.

A small stand-in for a browser's cascade, enough for the pages the tests
hold: style elements and linked local style sheets, selectors of element
names, classes and ids joined by blanks or ">", importance, style
attributes, the old colour attributes (bgcolor, text, link, color) with
HTML's rules for a legacy colour value, and the CSS colour forms hex,
rgb(), hsl(), names, transparent and currentColor. A colour form it does
not know stops it with an error rather than guess."""
import colorsys
import html.parser
import json
import os
import re
import sys

NAMES = {
    'aliceblue': 'f0f8ff', 'antiquewhite': 'faebd7', 'aqua': '00ffff', 'aquamarine': '7fffd4',
    'azure': 'f0ffff', 'beige': 'f5f5dc', 'bisque': 'ffe4c4', 'black': '000000',
    'blanchedalmond': 'ffebcd', 'blue': '0000ff', 'blueviolet': '8a2be2', 'brown': 'a52a2a',
    'burlywood': 'deb887', 'cadetblue': '5f9ea0', 'chartreuse': '7fff00', 'chocolate': 'd2691e',
    'coral': 'ff7f50', 'cornflowerblue': '6495ed', 'cornsilk': 'fff8dc', 'crimson': 'dc143c',
    'cyan': '00ffff', 'darkblue': '00008b', 'darkcyan': '008b8b', 'darkgoldenrod': 'b8860b',
    'darkgray': 'a9a9a9', 'darkgreen': '006400', 'darkgrey': 'a9a9a9', 'darkkhaki': 'bdb76b',
    'darkmagenta': '8b008b', 'darkolivegreen': '556b2f', 'darkorange': 'ff8c00', 'darkorchid': '9932cc',
    'darkred': '8b0000', 'darksalmon': 'e9967a', 'darkseagreen': '8fbc8f', 'darkslateblue': '483d8b',
    'darkslategray': '2f4f4f', 'darkslategrey': '2f4f4f', 'darkturquoise': '00ced1', 'darkviolet': '9400d3',
    'deeppink': 'ff1493', 'deepskyblue': '00bfff', 'dimgray': '696969', 'dimgrey': '696969',
    'dodgerblue': '1e90ff', 'firebrick': 'b22222', 'floralwhite': 'fffaf0', 'forestgreen': '228b22',
    'fuchsia': 'ff00ff', 'gainsboro': 'dcdcdc', 'ghostwhite': 'f8f8ff', 'gold': 'ffd700',
    'goldenrod': 'daa520', 'gray': '808080', 'green': '008000', 'greenyellow': 'adff2f',
    'grey': '808080', 'honeydew': 'f0fff0', 'hotpink': 'ff69b4', 'indianred': 'cd5c5c',
    'indigo': '4b0082', 'ivory': 'fffff0', 'khaki': 'f0e68c', 'lavender': 'e6e6fa',
    'lavenderblush': 'fff0f5', 'lawngreen': '7cfc00', 'lemonchiffon': 'fffacd', 'lightblue': 'add8e6',
    'lightcoral': 'f08080', 'lightcyan': 'e0ffff', 'lightgoldenrodyellow': 'fafad2', 'lightgray': 'd3d3d3',
    'lightgreen': '90ee90', 'lightgrey': 'd3d3d3', 'lightpink': 'ffb6c1', 'lightsalmon': 'ffa07a',
    'lightseagreen': '20b2aa', 'lightskyblue': '87cefa', 'lightslategray': '778899', 'lightslategrey': '778899',
    'lightsteelblue': 'b0c4de', 'lightyellow': 'ffffe0', 'lime': '00ff00', 'limegreen': '32cd32',
    'linen': 'faf0e6', 'magenta': 'ff00ff', 'maroon': '800000', 'mediumaquamarine': '66cdaa',
    'mediumblue': '0000cd', 'mediumorchid': 'ba55d3', 'mediumpurple': '9370db', 'mediumseagreen': '3cb371',
    'mediumslateblue': '7b68ee', 'mediumspringgreen': '00fa9a', 'mediumturquoise': '48d1cc',
    'mediumvioletred': 'c71585', 'midnightblue': '191970', 'mintcream': 'f5fffa', 'mistyrose': 'ffe4e1',
    'moccasin': 'ffe4b5', 'navajowhite': 'ffdead', 'navy': '000080', 'oldlace': 'fdf5e6',
    'olive': '808000', 'olivedrab': '6b8e23', 'orange': 'ffa500', 'orangered': 'ff4500',
    'orchid': 'da70d6', 'palegoldenrod': 'eee8aa', 'palegreen': '98fb98', 'paleturquoise': 'afeeee',
    'palevioletred': 'db7093', 'papayawhip': 'ffefd5', 'peachpuff': 'ffdab9', 'peru': 'cd853f',
    'pink': 'ffc0cb', 'plum': 'dda0dd', 'powderblue': 'b0e0e6', 'purple': '800080',
    'rebeccapurple': '663399', 'red': 'ff0000', 'rosybrown': 'bc8f8f', 'royalblue': '4169e1',
    'saddlebrown': '8b4513', 'salmon': 'fa8072', 'sandybrown': 'f4a460', 'seagreen': '2e8b57',
    'seashell': 'fff5ee', 'sienna': 'a0522d', 'silver': 'c0c0c0', 'skyblue': '87ceeb',
    'slateblue': '6a5acd', 'slategray': '708090', 'slategrey': '708090', 'snow': 'fffafa',
    'springgreen': '00ff7f', 'steelblue': '4682b4', 'tan': 'd2b48c', 'teal': '008080',
    'thistle': 'd8bfd8', 'tomato': 'ff6347', 'turquoise': '40e0d0', 'violet': 'ee82ee',
    'wheat': 'f5deb3', 'white': 'ffffff', 'whitesmoke': 'f5f5f5', 'yellow': 'ffff00',
    'yellowgreen': '9acd32',
}
TRANSPARENT = (0, 0, 0, 0)
HEXDIGITS = set('0123456789abcdefABCDEF')


def legacy_colour(value):
    """HTML's rules for parsing a legacy colour value; None for failure."""
    value = value.strip(' \t\n\r\f')
    if not value or value.lower() == 'transparent':
        return None
    if value.lower() in NAMES:
        h = NAMES[value.lower()]
        return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), 255)
    if len(value) == 4 and value[0] == '#' and all(c in HEXDIGITS for c in value[1:]):
        return tuple(int(c, 16) * 17 for c in value[1:]) + (255,)
    value = ''.join('00' if ord(c) > 0xFFFF else c for c in value)[:128]
    if value.startswith('#'):
        value = value[1:]
    value = ''.join(c if c in HEXDIGITS else '0' for c in value)
    while len(value) == 0 or len(value) % 3:
        value += '0'
    n = len(value) // 3
    parts = [value[0:n], value[n:2 * n], value[2 * n:]]
    if n > 8:
        parts = [p[n - 8:] for p in parts]
        n = 8
    while n > 2 and all(p[0] == '0' for p in parts):
        parts = [p[1:] for p in parts]
        n -= 1
    return tuple(int(p[:2], 16) for p in parts) + (255,)


def css_number(text, percent_scale):
    text = text.strip()
    if text.endswith('%'):
        return float(text[:-1]) * percent_scale / 100.0
    return float(text)


def css_colour(value):
    """A CSS colour value: an rgba tuple, 'currentcolor', 'inherit', or None
    when it is no colour; raises on a form this stand-in does not know."""
    value = re.sub(r'/\*.*?\*/', ' ', value, flags=re.S).strip().lower()
    if not value:
        return None
    if value in ('inherit', 'initial', 'unset', 'revert'):
        return 'inherit' if value == 'inherit' else TRANSPARENT
    if value == 'currentcolor':
        return 'currentcolor'
    if value == 'transparent':
        return TRANSPARENT
    if value in NAMES:
        return legacy_colour(value)
    m = re.fullmatch(r'#([0-9a-f]+)', value)
    if m:
        d = m.group(1)
        if len(d) in (3, 4):
            d = ''.join(c * 2 for c in d)
        if len(d) == 6:
            d += 'ff'
        if len(d) != 8:
            return None
        return tuple(int(d[i:i + 2], 16) for i in range(0, 8, 2))
    m = re.fullmatch(r'(rgba?|hsla?)\((.*)\)', value, flags=re.S)
    if m:
        name, inside = m.group(1), m.group(2)
        if ',' in inside:
            parts = [p.strip() for p in inside.split(',')]
        else:
            main, _, alpha = inside.partition('/')
            parts = main.split() + ([alpha.strip()] if alpha.strip() else [])
        if len(parts) not in (3, 4):
            return None
        a = round(max(0.0, min(1.0, css_number(parts[3], 1.0) if len(parts) == 4 else 1.0)) * 255)
        if name.startswith('rgb'):
            rgb = [round(max(0.0, min(255.0, css_number(p, 255.0)))) for p in parts[:3]]
        else:
            hue = float(re.sub(r'deg$', '', parts[0])) % 360
            s = max(0.0, min(1.0, css_number(parts[1], 100.0) / 100.0))
            light = max(0.0, min(1.0, css_number(parts[2], 100.0) / 100.0))
            rgb = [round(c * 255) for c in colorsys.hls_to_rgb(hue / 360.0, light, s)]
        return tuple(rgb) + (a,)
    raise ValueError('colour form not known here: ' + value)


def background_of(value):
    """The colour of the background shorthand's last layer."""
    if value.strip().lower() in ('inherit', 'initial', 'unset', 'revert'):
        return css_colour(value)
    layer = value.split(',')[-1]
    for token in re.findall(r'[a-z-]+\([^)]*\)|[^\s/]+', layer, flags=re.I):
        try:
            c = css_colour(token)
        except ValueError:
            continue
        if c is not None:
            return c
    return TRANSPARENT


def declarations(block):
    out = []
    for declaration in block.split(';'):
        name, colon, value = declaration.partition(':')
        if not colon:
            continue
        important = re.search(r'!\s*important\s*$', value, flags=re.I)
        if important:
            value = value[:important.start()]
        name = name.strip().lower()
        if name == 'color':
            c = css_colour(value)
        elif name == 'background-color':
            c = css_colour(value)
        elif name == 'background':
            c = background_of(value)
            name = 'background-color'
        else:
            continue
        if c is not None:
            out.append((name, c, bool(important)))
    return out


def rules(css):
    """(selector, declarations) of the rules outside at-rules."""
    css = re.sub(r'/\*.*?\*/', '', css, flags=re.S)
    out, depth, selector, block = [], 0, '', ''
    for ch in css:
        if depth == 0:
            if ch == '{':
                depth, block = 1, ''
            elif ch in ';}':
                selector = ''
            else:
                selector += ch
            continue
        if ch == '{':
            depth += 1
        elif ch == '}':
            depth -= 1
            if depth == 0:
                if not selector.strip().startswith('@'):
                    out.append((selector.strip(), declarations(block)))
                selector = ''
                continue
        block += ch
    return out


COMPOUND = re.compile(r'(\*|[a-z][a-z0-9]*)?((?:[.#][\w-]+|:link|:visited|:hover|:active|:focus)*)$', re.I)


def compile_selector(text):
    """Compound selectors with their combinators, or None when unknown."""
    steps, combinator = [], ' '
    for token in re.findall(r'>|[^\s>]+', text.strip()):
        if token == '>':
            combinator = '>'
            continue
        m = COMPOUND.match(token)
        if not m:
            return None
        name = (m.group(1) or '*').lower()
        classes = re.findall(r'\.([\w-]+)', m.group(2))
        ids = re.findall(r'#([\w-]+)', m.group(2))
        pseudo = re.findall(r':(\w+)', m.group(2))
        steps.append((combinator, name, classes, ids, pseudo))
        combinator = ' '
    if not steps:
        return None
    specificity = (sum(len(s[3]) for s in steps), sum(len(s[2]) + len(s[4]) for s in steps),
                   sum(1 for s in steps if s[1] != '*'))
    return steps, specificity


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children = tag, attrs, parent, []
        self.classes = (attrs.get('class') or '').split()


def step_matches(element, step):
    _, name, classes, ids, pseudo = step
    if name != '*' and element.tag != name:
        return False
    if any(c not in element.classes for c in classes):
        return False
    if any(element.attrs.get('id') != i for i in ids):
        return False
    for p in pseudo:
        if p != 'link' or element.tag != 'a' or 'href' not in element.attrs:
            return False
    return True


def matches(element, steps):
    if not step_matches(element, steps[-1]):
        return False
    rest = steps[:-1]
    if not rest:
        return True
    combinator = steps[-1][0]
    ancestor = element.parent
    while ancestor is not None:
        if matches(ancestor, rest):
            return True
        if combinator == '>':
            return False
        ancestor = ancestor.parent
    return False


VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr'}
HIDDEN = {'head', 'title', 'script', 'style', 'noscript'}


class Page(html.parser.HTMLParser):
    def __init__(self, folder):
        super().__init__(convert_charrefs=True)
        self.folder = folder
        self.root = Element('#document', {}, None)
        self.current = self.root
        self.sheets = []
        self.style_text = None

    def handle_starttag(self, tag, attrs):
        a = {k: (v or '') for k, v in attrs}
        if tag in ('td', 'th', 'tr'):
            # An open cell (or row) of the same table ends here.
            closing = ('td', 'th') if tag != 'tr' else ('td', 'th', 'tr')
            e = self.current
            while e is not None and e.tag != 'table':
                if e.tag in closing:
                    self.current = e.parent
                e = e.parent
        if tag == 'link' and 'stylesheet' in a.get('rel', '').lower():
            path = os.path.join(self.folder, a.get('href', ''))
            if a.get('href') and os.path.isfile(path):
                self.sheets.append(open(path, encoding='utf-8', errors='replace').read())
        if tag == 'style':
            self.style_text = ''
        e = Element(tag, a, self.current)
        self.current.children.append(e)
        if tag not in VOID:
            self.current = e

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.current = self.current.parent

    def handle_endtag(self, tag):
        if tag == 'style' and self.style_text is not None:
            self.sheets.append(self.style_text)
            self.style_text = None
        e = self.current
        while e is not None and e.tag != tag:
            e = e.parent
        if e is not None and e.parent is not None:
            self.current = e.parent

    def handle_data(self, data):
        if self.style_text is not None:
            self.style_text += data
        self.current.children.append(data)


def hex_of(c):
    return '#%02x%02x%02x' % c[:3] if c[3] else 'transparent'


def over(top, below):
    a = top[3] / 255.0
    return tuple(round(t * a + b * (1 - a)) for t, b in zip(top[:3], below[:3])) + (255,)


def facts(path):
    raw = open(path, 'rb').read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        text = raw.decode('cp1252', errors='replace')
    page = Page(os.path.dirname(path))
    page.feed(text)
    page.close()
    author = []
    for sheet in page.sheets:
        for selector_list, decls in rules(sheet):
            for one in selector_list.split(','):
                compiled = compile_selector(one)
                if compiled:
                    author.append((compiled[0], compiled[1], len(author), decls))

    body_link = {}

    def hints(e):
        out = {}
        if e.tag == 'font' and 'color' in e.attrs:
            out['color'] = legacy_colour(e.attrs['color'])
        if e.tag == 'body' and 'text' in e.attrs:
            out['color'] = legacy_colour(e.attrs['text'])
        if e.tag == 'a' and 'href' in e.attrs and body_link.get('link'):
            out['color'] = body_link['link']
        if e.tag in ('body', 'table', 'tr', 'td', 'th') and 'bgcolor' in e.attrs:
            out['background-color'] = legacy_colour(e.attrs['bgcolor'])
        return {k: v for k, v in out.items() if v is not None}

    def computed(e, parent_colour):
        values = {'color': (0, 0, 238, 255) if e.tag == 'a' and 'href' in e.attrs else 'inherit',
                  'background-color': TRANSPARENT}
        values.update(hints(e))
        chosen = []
        for steps, specificity, order, decls in author:
            if matches(e, steps):
                for name, c, important in decls:
                    chosen.append(((important, 0, specificity, order), name, c))
        for order, (name, c, important) in enumerate(declarations(e.attrs.get('style', ''))):
            chosen.append(((important, 1, (0, 0, 0), order), name, c))
        for _, name, c in sorted(chosen, key=lambda x: x[0]):
            values[name] = c
        colour = values['color']
        if colour in ('inherit', 'currentcolor'):
            colour = parent_colour
        background = values['background-color']
        if background == 'currentcolor':
            background = colour
        if background == 'inherit':
            background = TRANSPARENT
        return colour, background

    html_element = body = None
    for e in page.root.children:
        if isinstance(e, Element) and e.tag == 'html':
            html_element = e
    top = html_element.children if html_element else page.root.children
    for e in top:
        if isinstance(e, Element) and e.tag == 'body':
            body = e
    if body is not None and 'link' in body.attrs:
        body_link['link'] = legacy_colour(body.attrs['link'])
    black = (0, 0, 0, 255)
    html_colour, html_background = computed(html_element, black) if html_element else (black, TRANSPARENT)
    body_background = computed(body, html_colour)[1] if body is not None else TRANSPARENT
    canvas = html_background if html_background[3] else body_background
    canvas = over(canvas, (255, 255, 255, 255))
    words = []

    def walk(e, colour, behind):
        if isinstance(e, str):
            for word in e.split():
                words.append([word, hex_of(colour), hex_of(behind)])
            return
        if e.tag in HIDDEN:
            return
        colour, background = computed(e, colour)
        if e.tag not in ('html', 'body') and background[3]:
            behind = over(background, behind)
        for child in e.children:
            walk(child, colour, behind)

    for child in (body.children if body is not None else top):
        walk(child, html_colour if body is None else computed(body, html_colour)[0], canvas)
    return {'canvas': hex_of(canvas), 'words': words}


for name in sys.argv[1:]:
    print(json.dumps(facts(name)))
