#!/usr/bin/env python3
"""Draws every sprite the game names into assets/sprites/<path>.png, in one ink-and-jade style.

The names are read from the sources on every run, so a rerun draws what was added since:
  - the catalogues of gamedata/*.cpp: the picture argument of each add(...) row (skill rows
    are drawn under "jn_pic/") and the pic_* tables of src/data/*.h;
  - the scenes (assets/scenes/**/*.yaml): every `sprite:` value;
  - the code (src/**): literals on lines that set a sprite, and every "folder/name" literal;
    the prefix "juese0" stands for the looks 1 to kSkinLooks (server/game/item_rules.h),
    "jn_pic/" for every skill of the catalogue;
  - EXTRA below, for names that only the server sends.
A name gets the motif of its kind (item, pill, blueprint, herb, skill, portrait, companion,
enemy, control, backdrop); a name of no known kind still gets a plain medallion with the first character of
its catalogue name, so nothing is left without a picture. A PNG listed in HAND_MADE is drawn
by another script and left alone.

  scripts/make_art.py            draw every sprite (deterministic: the same sources give the
                                 same bytes)
  scripts/make_art.py --list     print the names and their kinds
  scripts/make_art.py --check    exit 1 naming the sprites that have no PNG

Every run also draws the game's desktop icon, in the hicolor sizes, into
packaging/icons/<size>.png.
"""
import math
import os
import re
import subprocess
import sys

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:  # a Python of its own (pyenv, venv) may not see Debian's python3-pil
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    if "--check" not in sys.argv and "--list" not in sys.argv:
        sys.exit("make_art.py needs python3-pil (scripts/setup installs it)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "sprites")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
SS = 4  # supersampling: shapes are drawn at 4x and reduced, which smooths their edges

EXTRA = {
    "hei+": "slot",  # the empty member slot of the boss rooms
    # The enemies of the battles, named by the server.
    "guai_xinmo": "enemy",    # the heart demon
    "guai_shouwei": "enemy",  # the secret realm's guard, the arena's guard
    "guai_yaonv": "enemy",    # the sect dungeon's boss
    "mojie_boss": "enemy",    # the demon-boss rooms' boss
}
HAND_MADE = {"xiulian"}  # scripts/make_figure_sprite.py

# The palette: ink, paper, jade and a few mineral colours.
INK = (28, 34, 38)
INK2 = (52, 62, 66)
PAPER = (236, 228, 206)
JADE = (96, 178, 150)
JADE_D = (40, 110, 92)
JADE_L = (176, 226, 204)
GOLD = (214, 176, 96)
GOLD_D = (150, 112, 50)
CINNABAR = (196, 72, 56)
AZURE = (92, 148, 204)
ICE = (190, 228, 240)
PLUM = (150, 92, 160)
EARTH = (170, 128, 82)


# ---------------------------------------------------------------- names from the sources

def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def source_files(folder, exts):
    out = []
    for d, _, files in os.walk(os.path.join(ROOT, folder)):
        for f in files:
            if f.endswith(exts):
                out.append(os.path.join(d, f))
    return sorted(out)


IDENT = re.compile(r'^[a-z][a-z0-9_+]*(/[a-z0-9_+]+)*$')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def catalogue_rows():
    """(function, [literals]) of each add(...) row in the catalogue sources."""
    rows = []
    for path in source_files("gamedata", (".cpp",)):
        text = read(path)
        for fn in re.finditer(r'const\s+std::vector<\w+>&\s+(\w+)\s*\(\s*\)\s*\{', text):
            depth, i = 1, fn.end()
            while depth and i < len(text):
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                i += 1
            body = text[fn.end():i]
            for call in re.finditer(r'\badd\((.*?)\);', body, re.S):
                rows.append((fn.group(1), LITERAL.findall(call.group(1))))
    return rows


def skin_looks():
    m = re.search(r'kSkinLooks\s*=\s*(\d+)', read(os.path.join(ROOT, "server/game/item_rules.h")))
    return int(m.group(1)) if m else 9


def collect():
    """name -> (kind, caption): every sprite path the game can show."""
    names = {}
    skills = []

    def put(name, kind, caption=""):
        if name in names and names[name][1]:
            return
        names[name] = (kind, caption or names.get(name, ("", ""))[1])

    for fn, lits in catalogue_rows():
        idents = [s for s in lits if IDENT.match(s)]
        words = [s for s in lits if not IDENT.match(s) and s]
        if not idents:
            continue
        caption = words[0] if words else ""
        if fn == "skills":
            # The glyph on the icon: the first character of the name that no earlier skill
            # shows already (神罚 and 神术 would look alike).
            used = {cap[:1] for _, cap in skills}
            caption = next((ch for ch in caption if ch not in used), caption[:1])
            skills.append((idents[0], caption))
            put("jn_pic/" + idents[0], "skill", caption)
        elif fn == "companions":
            put(idents[0], "companion", caption)
        else:
            put(idents[0], "item", caption)
    for path in source_files("src/data", (".h",)):
        for m in re.finditer(r'pic\w*\s*=\s*\{(.*?)\};', read(path), re.S):
            for s in LITERAL.findall(m.group(1)):
                if IDENT.match(s):
                    put(s, "item")
    for path in source_files("assets/scenes", (".yaml",)):
        for m in re.finditer(r'sprite:\s*"?([^",}\s]+)', read(path)):
            put(m.group(1), "scene")
    for path in source_files("src", (".cpp", ".h")):
        for line in read(path).splitlines():
            if line.lstrip().startswith("//"):
                continue
            for s in LITERAL.findall(line):
                if not IDENT.match(s):
                    continue
                if s == "juese0":
                    for k in range(1, skin_looks() + 1):
                        put("juese0%d" % k, "portrait")
                elif s == "jn_pic/":
                    for pic, cap in skills:
                        put("jn_pic/" + pic, "skill", cap)
                elif "/" in s or "sprite" in line:
                    put(s, "scene")
    for n, kind in EXTRA.items():
        put(n, kind)
    for k in range(1, skin_looks() + 1):
        put("juese0%d" % k, "portrait")
    # Kinds that the name alone tells.
    out = {}
    for n, (kind, cap) in names.items():
        if n.startswith("jn_pic/"):
            kind = "skill"
        elif n.startswith("hua/"):
            kind = "herb"
        elif re.match(r'^juese\d+$', n):
            kind = "portrait"
        elif n in CONTROLS:
            kind = "control"
        elif n in BACKDROPS:
            kind = "backdrop"
        elif n in ENEMY_LOOKS:
            kind = "enemy"
        elif n in MOTIFS:
            kind = "item"
        out[n] = (kind, cap)
    return out


# ---------------------------------------------------------------- drawing helpers

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


class Canvas:
    """A supersampled RGBA picture in unit coordinates (0..w, 0..h)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def p(self, x, y):
        return (x * SS, y * SS)

    def ellipse(self, cx, cy, rx, ry, fill=None, outline=None, width=0):
        self.d.ellipse([(cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS, (cy + ry) * SS],
                       fill=fill, outline=outline, width=int(width * SS))

    def circle(self, cx, cy, r, **kw):
        self.ellipse(cx, cy, r, r, **kw)

    def poly(self, pts, fill=None, outline=None, width=0):
        pts = [self.p(x, y) for x, y in pts]
        if fill is not None:
            self.d.polygon(pts, fill=fill)
        if outline is not None and width:
            self.d.line(pts + [pts[0]], fill=outline, width=int(width * SS), joint="curve")

    def line(self, pts, fill, width):
        self.d.line([self.p(x, y) for x, y in pts], fill=fill, width=int(width * SS),
                    joint="curve")

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=0, radius=0):
        self.d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], radius=radius * SS,
                                 fill=fill, outline=outline, width=int(width * SS))

    def arc(self, cx, cy, r, a0, a1, fill, width):
        self.d.arc([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], a0, a1,
                   fill=fill, width=int(width * SS))

    def pieslice(self, cx, cy, r, a0, a1, fill):
        self.d.pieslice([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], a0, a1,
                        fill=fill)

    def text(self, cx, cy, s, size, fill, stroke=0, stroke_fill=None):
        font = ImageFont.truetype(FONT, int(size * SS), index=0)
        self.d.text((cx * SS, cy * SS), s, font=font, fill=fill, anchor="mm",
                    stroke_width=int(stroke * SS), stroke_fill=stroke_fill)

    def radial(self, cx, cy, r, inner, outer, steps=24):
        for k in range(steps, 0, -1):
            t = k / steps
            self.circle(cx, cy, r * t, fill=rgba(mix(inner, outer, t)))

    def glow(self, cx, cy, r, colour, strength=120):
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).ellipse([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS,
                                       (cy + r) * SS], fill=rgba(colour, strength))
        layer = layer.filter(ImageFilter.GaussianBlur(r * SS * 0.35))
        self.img.alpha_composite(layer)

    def save(self, name):
        small = self.img.resize((self.w, self.h), Image.LANCZOS)
        path = os.path.join(OUT, name + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # Quantised to a palette with alpha: a quarter of the bytes, no visible loss at
        # these sizes; the same picture always gives the same file.
        q = small.quantize(colors=255, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
        q.save(path, optimize=True)


def medallion(c, ring, face, inner_ring=None):
    """The round frame of an item: a face inside a ring with a thin inner line."""
    w = c.w
    m = w / 2
    c.circle(m, m, m - 1, fill=rgba(INK))
    c.circle(m, m, m - 2.5, fill=rgba(ring))
    c.radial(m, m, m - 6.5, mix(face, (255, 255, 255), 0.25), mix(face, INK, 0.45))
    c.circle(m, m, m - 6.5, outline=rgba(inner_ring or mix(ring, (255, 255, 255), 0.4)),
             width=1.2)


def gem(c, cx, cy, r, colour, sides=6, rot=0.0):
    pts = [(cx + r * math.cos(rot + 2 * math.pi * k / sides),
            cy + r * 1.15 * math.sin(rot + 2 * math.pi * k / sides)) for k in range(sides)]
    c.poly(pts, fill=rgba(colour), outline=rgba(mix(colour, INK, 0.6)), width=1.4)
    # Facets: lighter top-left triangles.
    for k in range(sides):
        a, b = pts[k], pts[(k + 1) % sides]
        shade = 0.5 + 0.5 * math.cos(rot + 2 * math.pi * (k + 0.5) / sides + 2.3)
        col = mix(colour, (255, 255, 255), 0.45 * shade) if shade > 0.5 else mix(
            colour, INK, 0.35 * (1 - shade))
        c.poly([a, b, (cx, cy)], fill=rgba(col))
    c.poly(pts, outline=rgba(mix(colour, INK, 0.6)), width=1.4)
    c.circle(cx - r * 0.3, cy - r * 0.4, r * 0.12, fill=(255, 255, 255, 200))


def leaf(c, x0, y0, x1, y1, width, colour):
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy) or 1
    nx, ny = -dy / n * width, dx / n * width
    pts = []
    for k in range(13):
        t = k / 12
        s = math.sin(math.pi * t)
        pts.append((x0 + dx * t + nx * s, y0 + dy * t + ny * s))
    for k in range(12, -1, -1):
        t = k / 12
        s = math.sin(math.pi * t)
        pts.append((x0 + dx * t - nx * s * 0.6, y0 + dy * t - ny * s * 0.6))
    c.poly(pts, fill=rgba(colour), outline=rgba(mix(colour, INK, 0.5)), width=0.8)
    c.line([(x0, y0), (x0 + dx * 0.85, y0 + dy * 0.85)], rgba(mix(colour, INK, 0.4)), 0.7)


def pill(c, m, colour):
    c.glow(m, m, m * 0.55, colour, 110)
    c.circle(m, m + 2, m * 0.36, fill=rgba(mix(colour, INK, 0.45)))
    c.radial(m, m, m * 0.36, mix(colour, (255, 255, 255), 0.55), colour, 16)
    c.circle(m - m * 0.12, m - m * 0.14, m * 0.09, fill=(255, 255, 255, 210))
    # A thin ring of cloud pattern round the pill.
    c.arc(m, m, m * 0.46, 200, 340, rgba(GOLD, 220), 1.6)
    c.arc(m, m, m * 0.46, 20, 160, rgba(GOLD, 220), 1.6)


def scroll(c, m, motif):
    # A blueprint: an unrolled paper scroll with the weapon drawn on it in ink.
    c.rect(m * 0.42, m * 0.5, m * 1.58, m * 1.5, fill=rgba(PAPER), outline=rgba(EARTH),
           width=1.2, radius=2)
    for y in (m * 0.5, m * 1.5):
        c.rect(m * 0.36, y - 3.2, m * 1.64, y + 3.2, fill=rgba(CINNABAR), outline=rgba(INK),
               width=0.8, radius=3)
    for k in range(4):
        y = m * (0.66 + 0.22 * k)
        c.line([(m * 0.5, y), (m * 1.5, y)], rgba(AZURE, 60), 0.6)
    motif(c, m)


def staff(c, m):
    c.line([(m * 0.62, m * 1.38), (m * 1.3, m * 0.7)], rgba(INK), 3)
    c.circle(m * 1.34, m * 0.66, m * 0.12, outline=rgba(INK), width=1.6)
    c.circle(m * 1.34, m * 0.66, m * 0.05, fill=rgba(JADE))


def sword(c, m):
    c.poly([(m * 0.62, m * 1.38), (m * 0.56, m * 1.3), (m * 1.28, m * 0.6), (m * 1.38, m * 0.58),
            (m * 1.34, m * 0.7)], fill=rgba(INK2), outline=rgba(INK), width=0.8)
    c.line([(m * 0.62, m * 1.1), (m * 0.86, m * 1.36)], rgba(INK), 3)


def armour(c, m):
    c.poly([(m * 0.68, m * 0.7), (m * 0.88, m * 0.62), (m * 1.12, m * 0.62), (m * 1.32, m * 0.7),
            (m * 1.26, m * 1.0), (m * 1.2, m * 1.36), (m * 0.8, m * 1.36), (m * 0.74, m * 1.0)],
           fill=rgba(INK2), outline=rgba(INK), width=1.0)
    for k in range(3):
        y = m * (0.86 + 0.16 * k)
        c.line([(m * 0.8, y), (m * 1.2, y)], rgba(GOLD), 1)


def item_face(c, name):
    m = c.w / 2
    kind, colour = MOTIFS.get(name, ("glyph", JADE))
    ring = {"pill": GOLD, "scroll": EARTH, "herb": JADE, "ore": AZURE}.get(
        MOTIF_FRAME.get(kind, ""), JADE)
    medallion(c, ring, mix(colour, PAPER, 0.55) if kind != "ore" else mix(colour, INK, 0.2))
    return m, kind, colour


def draw_item(name, caption):
    c = Canvas(96, 96)
    m, kind, colour = item_face(c, name)
    if kind == "pill":
        pill(c, m, colour)
    elif kind == "crystal":
        c.glow(m, m, m * 0.6, colour, 90)
        gem(c, m, m, m * 0.42, colour, 6, -math.pi / 2)
    elif kind == "ingot":
        c.poly([(m * 0.45, m * 1.25), (m * 0.6, m * 0.8), (m * 1.4, m * 0.8), (m * 1.55, m * 1.25)],
               fill=rgba(INK2), outline=rgba(INK), width=1.2)
        c.poly([(m * 0.6, m * 0.8), (m * 0.75, m * 0.62), (m * 1.25, m * 0.62), (m * 1.4, m * 0.8)],
               fill=rgba(mix(INK2, AZURE, 0.5)), outline=rgba(INK), width=1.2)
        c.line([(m * 0.8, m * 0.72), (m * 1.1, m * 0.72)], (255, 255, 255, 110), 1.2)
    elif kind == "staff":
        scroll(c, m, staff)
    elif kind == "sword":
        scroll(c, m, sword)
    elif kind == "armour":
        scroll(c, m, armour)
    elif kind == "grass":
        for a, l in ((-0.5, 0.55), (-0.2, 0.7), (0.15, 0.68), (0.45, 0.5)):
            leaf(c, m, m * 1.45, m + math.sin(a) * m * l * 1.1, m * 1.45 - math.cos(a) * m * l * 1.3,
                 m * 0.1, colour)
    elif kind == "fruit":
        c.glow(m, m * 1.05, m * 0.5, colour, 80)
        c.radial(m, m * 1.08, m * 0.4, mix(colour, (255, 255, 255), 0.35), mix(colour, INK, 0.2))
        for k in range(6):
            a = 2 * math.pi * k / 6
            c.arc(m + math.cos(a) * m * 0.16, m * 1.08 + math.sin(a) * m * 0.16, m * 0.12,
                  0, 360, rgba(mix(colour, GOLD, 0.6), 200), 1)
        leaf(c, m, m * 0.7, m * 1.38, m * 0.5, m * 0.1, JADE)
    elif kind == "root":
        c.ellipse(m, m * 0.92, m * 0.18, m * 0.3, fill=rgba(colour), outline=rgba(EARTH), width=1)
        for a in (-0.6, -0.2, 0.25, 0.6):
            c.line([(m, m * 1.1), (m + math.sin(a) * m * 0.5, m * 1.1 + math.cos(a) * m * 0.45)],
                   rgba(colour), 2.2)
        for a in (-0.35, 0.35):
            leaf(c, m, m * 0.66, m + math.sin(a) * m * 0.55, m * 0.66 - m * 0.36, m * 0.08, JADE)
        c.circle(m, m * 0.42, m * 0.07, fill=rgba(CINNABAR))
    elif kind == "lily":
        for k in range(7):
            a = -math.pi / 2 + (k - 3) * 0.42
            x1, y1 = m + math.cos(a) * m * 0.62, m * 1.1 + math.sin(a) * m * 0.62
            leaf(c, m, m * 1.1, x1, y1, m * 0.06, colour)
            c.line([(m, m * 1.1), (m + math.cos(a) * m * 0.72, m * 1.1 + math.sin(a) * m * 0.72)],
                   rgba(mix(colour, GOLD, 0.4)), 0.8)
        c.line([(m, m * 1.1), (m, m * 1.55)], rgba(JADE_D), 2)
    elif kind == "stone":
        c.glow(m, m, m * 0.55, GOLD, 70)
        pts = [(m * 0.52, m * 1.08), (m * 0.66, m * 0.66), (m * 1.02, m * 0.52), (m * 1.42, m * 0.7),
               (m * 1.5, m * 1.12), (m * 1.16, m * 1.44), (m * 0.74, m * 1.4)]
        c.poly(pts, fill=rgba(PAPER), outline=rgba(INK), width=1.4)
        for k, col in enumerate((CINNABAR, GOLD, JADE, AZURE, PLUM)):
            a = 2 * math.pi * k / 5 - math.pi / 2
            c.circle(m + math.cos(a) * m * 0.26, m + math.sin(a) * m * 0.26, m * 0.14,
                     fill=rgba(col, 230))
    elif kind == "pearl":
        c.glow(m, m, m * 0.7, colour, 150)
        c.radial(m, m, m * 0.36, (255, 255, 255), colour)
        c.circle(m - m * 0.12, m - m * 0.12, m * 0.08, fill=(255, 255, 255, 230))
        c.arc(m, m, m * 0.5, 30, 150, rgba(GOLD, 200), 1.2)
        c.arc(m, m, m * 0.5, 210, 330, rgba(GOLD, 200), 1.2)
    elif kind == "magatama":
        c.circle(m, m * 0.88, m * 0.3, fill=rgba(colour), outline=rgba(INK), width=1.2)
        c.poly([(m - m * 0.3, m * 0.88), (m - m * 0.22, m * 1.2), (m + m * 0.1, m * 1.5),
                (m + m * 0.05, m * 1.2), (m + m * 0.3, m * 0.88)], fill=rgba(colour))
        c.circle(m + m * 0.06, m * 0.82, m * 0.09, fill=rgba(PAPER), outline=rgba(INK), width=1)
    elif kind == "ice":
        c.glow(m, m, m * 0.6, ICE, 120)
        for k in range(6):
            a = math.pi / 6 + k * math.pi / 3
            c.line([(m, m), (m + math.cos(a) * m * 0.5, m + math.sin(a) * m * 0.5)], rgba(AZURE), 2)
        gem(c, m, m, m * 0.3, colour, 4, 0)
    elif kind == "shards":
        for (dx, dy, r, rot) in ((-0.22, -0.1, 0.2, 0.3), (0.2, -0.18, 0.16, 1.2), (0.06, 0.24, 0.22, 2.1)):
            gem(c, m + dx * m, m + dy * m, r * m, colour, 3, rot)
    elif kind == "swirl":
        c.glow(m, m, m * 0.6, colour, 110)
        for k in range(3):
            a0 = k * 120
            c.arc(m, m, m * (0.22 + 0.1 * k), a0, a0 + 250, rgba(mix(colour, (255, 255, 255), 0.3 * k)), 2.2)
        c.circle(m, m, m * 0.09, fill=(255, 255, 255, 230))
    else:
        c.text(m, m, (caption or name)[:1], m * 0.8, rgba(INK), 1, rgba(PAPER))
    c.save(name)


# name -> (motif, colour)
MOTIFS = {
    "lingshi": ("crystal", (120, 210, 190)),
    "xuantie": ("ingot", INK2),
    "zhang": ("staff", EARTH),
    "jian": ("sword", EARTH),
    "jia": ("armour", EARTH),
    "tongxincao": ("grass", (104, 176, 96)),
    "longlingguo": ("fruit", CINNABAR),
    "wannianshen": ("root", (226, 196, 140)),
    "bianhua": ("lily", (214, 60, 60)),
    "nvwashi": ("stone", PAPER),
    "tianlingzhu": ("pearl", (170, 210, 255)),
    "gouyu": ("magatama", (92, 176, 120)),
    "xuanbingshi": ("ice", ICE),
    "zengyuan": ("pill", (226, 150, 70)),
    "juqi": ("pill", (110, 190, 220)),
    "dujie": ("pill", (150, 110, 200)),
    "lianqi": ("pill", (210, 90, 80)),
    "qiuyuan": ("pill", (120, 200, 130)),
    "suipian": ("shards", (160, 150, 220)),
    "xiuwei": ("swirl", (120, 200, 170)),
}
MOTIF_FRAME = {"pill": "pill", "staff": "scroll", "sword": "scroll", "armour": "scroll",
               "grass": "herb", "fruit": "herb", "root": "herb", "lily": "herb",
               "ice": "ore", "ingot": "ore"}


def draw_herb(name, caption):
    """A plot's plant: the herb's motif rising from a mound of earth, no frame."""
    c = Canvas(96, 96)
    m = 48
    c.ellipse(m, 80, 36, 10, fill=rgba(mix(EARTH, INK, 0.35)))
    c.ellipse(m, 78, 30, 7, fill=rgba(EARTH))
    base = name.split("/", 1)[1]
    kind, colour = MOTIFS.get(base, MOTIFS.get({"wannianseng": "wannianshen"}.get(base, ""),
                                                ("grass", JADE)))
    if kind == "root":
        for a in (-0.5, -0.15, 0.2, 0.5):
            leaf(c, m, 74, m + math.sin(a) * 40, 74 - math.cos(a) * 46, 6, JADE)
        for k in range(3):
            c.circle(m - 6 + 6 * k, 24 + 3 * (k % 2), 4.5, fill=rgba(CINNABAR))
    elif kind == "fruit":
        c.line([(m, 76), (m, 30)], rgba(JADE_D), 3)
        for a in (-0.9, 0.9, -0.5, 0.5):
            leaf(c, m, 60 - abs(a) * 12, m + math.sin(a) * 30, 50 - abs(a) * 18, 6, JADE)
        c.radial(m, 26, 13, mix(colour, (255, 255, 255), 0.35), colour)
    elif kind == "lily":
        c.line([(m, 76), (m, 38)], rgba(JADE_D), 2.5)
        for k in range(7):
            a = -math.pi / 2 + (k - 3) * 0.45
            leaf(c, m, 38, m + math.cos(a) * 30, 38 + math.sin(a) * 30, 4, colour)
            c.line([(m, 38), (m + math.cos(a) * 36, 38 + math.sin(a) * 36)],
                   rgba(mix(colour, GOLD, 0.4)), 0.8)
    else:
        for a, l in ((-0.6, 40), (-0.3, 52), (0.0, 60), (0.3, 50), (0.6, 38)):
            leaf(c, m, 76, m + math.sin(a) * l, 76 - math.cos(a) * l, 5, colour)
    c.save(name)


def gold_octagon(c, m, r, inner):
    """The frame of a skill (and of the icon): a dark gold octagon with a lighter one inside."""
    octo = [(m + r * math.cos(math.pi / 8 + k * math.pi / 4),
             m + r * math.sin(math.pi / 8 + k * math.pi / 4)) for k in range(8)]
    c.poly(octo, fill=rgba(GOLD_D))
    c.poly([(m + (x - m) * inner, m + (y - m) * inner) for x, y in octo], fill=rgba(GOLD))


def draw_skill(name, caption):
    """A skill: an ink disc in a gold octagon, the skill's first character in jade."""
    c = Canvas(96, 96)
    m = 48
    gold_octagon(c, m, 46, 0.92)
    c.radial(m, m, 37, INK2, INK)
    # The kind of the skill tints its aura: attacks cinnabar, healing and shields jade,
    # passives azure.
    base = name.split("/", 1)[1]
    aura = SKILL_AURA.get(base, PLUM)
    c.glow(m, m, 30, aura, 170)
    for k in range(3):
        c.arc(m, m, 30 - 4 * k, 40 + 120 * k, 150 + 120 * k, rgba(aura, 180), 1.4)
    c.text(m, m - 1, (caption or base)[:1], 40, rgba(mix(aura, (255, 255, 255), 0.75)), 1.6,
           rgba(INK))
    c.save(name)


SKILL_AURA = {"dx": CINNABAR, "qj": CINNABAR, "sh": JADE, "shu": PLUM, "fadun": AZURE,
              "yongqi": CINNABAR, "shihuo": (230, 120, 50), "qingnang": JADE, "manji": EARTH,
              "faji": PLUM, "shuangfang": AZURE, "daoji": GOLD, "yuanji": PLUM, "lingyu": AZURE}


def figure(c, cx, top, scale, robe, hair, skin=(238, 212, 186), female=False, ornament=None):
    """A cultivator from the chest up: hair, face, robe with a crossed collar."""
    s = scale
    c.poly([(cx - 34 * s, top + 110 * s), (cx - 26 * s, top + 68 * s), (cx, top + 58 * s),
            (cx + 26 * s, top + 68 * s), (cx + 34 * s, top + 110 * s)], fill=rgba(robe))
    c.poly([(cx - 12 * s, top + 60 * s), (cx, top + 86 * s), (cx + 12 * s, top + 60 * s)],
           fill=rgba(PAPER))
    c.line([(cx - 12 * s, top + 60 * s), (cx + 4 * s, top + 90 * s)], rgba(mix(robe, INK, 0.5)), 1.6 * s)
    c.line([(cx + 12 * s, top + 60 * s), (cx - 4 * s, top + 90 * s)], rgba(mix(robe, INK, 0.5)), 1.6 * s)
    c.rect(cx - 5 * s, top + 46 * s, cx + 5 * s, top + 62 * s, fill=rgba(skin))
    if female:
        c.ellipse(cx, top + 44 * s, 23 * s, 28 * s, fill=rgba(hair))
        c.poly([(cx - 23 * s, top + 44 * s), (cx - 26 * s, top + 84 * s), (cx - 12 * s, top + 66 * s)],
               fill=rgba(hair))
        c.poly([(cx + 23 * s, top + 44 * s), (cx + 26 * s, top + 84 * s), (cx + 12 * s, top + 66 * s)],
               fill=rgba(hair))
    c.ellipse(cx, top + 38 * s, 16 * s, 20 * s, fill=rgba(skin))
    # Hair: a topknot for a man, side buns for a woman.
    if female:
        c.pieslice(cx, top + 34 * s, 18 * s, 180, 360, rgba(hair))
        c.circle(cx - 17 * s, top + 18 * s, 8 * s, fill=rgba(hair))
        c.circle(cx + 17 * s, top + 18 * s, 8 * s, fill=rgba(hair))
    else:
        c.pieslice(cx, top + 34 * s, 17.5 * s, 180, 360, rgba(hair))
        c.circle(cx, top + 12 * s, 7 * s, fill=rgba(hair))
        c.rect(cx - 2 * s, top + 4 * s, cx + 2 * s, top + 16 * s, fill=rgba(GOLD))
    if ornament:
        c.circle(cx + 14 * s, top + 20 * s, 3.2 * s, fill=rgba(ornament))
        c.circle(cx - 14 * s, top + 20 * s, 3.2 * s, fill=rgba(ornament))
    # Eyes closed in calm, a faint mouth.
    c.arc(cx - 6 * s, top + 38 * s, 3.5 * s, 20, 160, rgba(INK), 1.1 * s)
    c.arc(cx + 6 * s, top + 38 * s, 3.5 * s, 20, 160, rgba(INK), 1.1 * s)
    c.arc(cx, top + 47 * s, 3 * s, 30, 150, rgba(CINNABAR), 1 * s)


PORTRAIT_LOOKS = [  # robe, hair, background, female
    (JADE_D, INK, JADE_L, False),
    (AZURE, INK, ICE, True),
    (CINNABAR, INK2, (240, 206, 190), False),
    (PLUM, INK, (222, 204, 232), True),
    (GOLD_D, INK, (240, 226, 186), False),
    ((70, 90, 120), (90, 90, 100), (200, 212, 228), False),
    ((200, 120, 150), INK, (246, 214, 224), True),
    ((60, 120, 80), INK2, (200, 230, 200), False),
    ((236, 236, 240), (200, 200, 210), (180, 196, 214), True),
]


def draw_portrait(name, caption):
    """A look: the figure in a rounded jade frame over a mountain backdrop."""
    k = int(re.sub(r'\D', '', name) or 1)
    robe, hair, bg, female = PORTRAIT_LOOKS[(k - 1) % len(PORTRAIT_LOOKS)]
    c = Canvas(128, 128)
    c.rect(1, 1, 127, 127, fill=rgba(INK), radius=16)
    c.rect(4, 4, 124, 124, fill=rgba(JADE), radius=14)
    c.rect(8, 8, 120, 120, fill=rgba(bg), radius=11)
    # Distant peaks in ink wash.
    c.poly([(8, 96), (30, 60), (46, 80), (70, 44), (96, 78), (120, 58), (120, 120), (8, 120)],
           fill=rgba(mix(bg, INK, 0.18)))
    c.poly([(8, 106), (40, 84), (64, 100), (92, 82), (120, 98), (120, 120), (8, 120)],
           fill=rgba(mix(bg, INK, 0.3)))
    c.circle(96, 32, 10, fill=rgba(mix(bg, (255, 255, 255), 0.6)))
    figure(c, 64, 12, 1.0, robe, hair, female=female, ornament=CINNABAR if female else None)
    c.rect(8, 8, 120, 120, outline=rgba(JADE_L), width=1.2, radius=11)
    c.save(name)


COMPANION_LOOKS = {
    "chuyao": ((236, 170, 190), INK, (250, 228, 232)),
    "hongyu": (CINNABAR, (120, 40, 40), (246, 214, 200)),
    "jialin": (PLUM, INK, (226, 206, 236)),
    "jiaying": ((110, 80, 160), INK2, (214, 204, 240)),
    "linyun": (JADE, INK, (214, 236, 226)),
    "shuiyan": (AZURE, (30, 50, 80), (206, 226, 246)),
    "wanshu": (GOLD_D, INK, (242, 228, 196)),
    "wanyi": ((230, 200, 120), INK2, (248, 238, 210)),
    "xiangling": ((110, 170, 90), INK, (222, 240, 206)),
    "yueyan": ((220, 226, 240), (140, 150, 170), (196, 206, 230)),
}


def draw_companion(name, caption):
    """A dao companion: a woman in a round frame of jade with a gold line, a moon behind."""
    robe, hair, bg = COMPANION_LOOKS.get(name, (JADE, INK, PAPER))
    c = Canvas(128, 128)
    c.circle(64, 64, 63, fill=rgba(INK))
    c.circle(64, 64, 60, fill=rgba(JADE))
    c.circle(64, 64, 56, fill=rgba(bg))
    c.circle(88, 36, 14, fill=rgba(mix(bg, (255, 255, 255), 0.7)))
    for k in range(3):
        c.arc(40 + 22 * k, 104, 14, 180, 360, rgba(mix(bg, INK, 0.15)), 2)
    figure(c, 64, 14, 0.98, robe, hair, female=True, ornament=GOLD)
    # The frame goes over the figure's shoulders: outside its inner edge only the frame shows.
    mask = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(mask).ellipse([8 * SS, 8 * SS, 120 * SS, 120 * SS], fill=255)
    frame = Canvas(128, 128)
    frame.circle(64, 64, 63, fill=rgba(INK))
    frame.circle(64, 64, 60, fill=rgba(JADE))
    frame.circle(64, 64, 56.5, outline=rgba(GOLD), width=1.5)
    c.img = Image.composite(c.img, frame.img, mask)
    c.d = ImageDraw.Draw(c.img)
    c.circle(64, 64, 56.5, outline=rgba(GOLD), width=1.5)
    c.save(name)


def draw_control(name, caption):
    if name in ("zd_shoudon", "zd_shoudon_2"):
        on = name.endswith("_2")
        c = Canvas(144, 48)
        c.rect(1, 1, 143, 47, fill=rgba(INK), radius=23)
        c.rect(3, 3, 141, 45, fill=rgba(JADE if on else INK2), radius=21)
        knob = 118 if on else 26
        c.circle(knob, 24, 17, fill=rgba(PAPER), outline=rgba(INK), width=1.2)
        c.circle(knob, 24, 7, fill=rgba(JADE_D if on else (120, 120, 120)))
        c.text(58 if on else 86, 24, "自动" if on else "手动", 22,
               rgba(PAPER if on else (200, 200, 196)))
        c.save(name)
    elif name in ("lock", "unlock"):
        locked = name == "lock"
        c = Canvas(64, 64)
        c.circle(32, 32, 31, fill=rgba(INK))
        c.circle(32, 32, 28.5, fill=rgba(GOLD if locked else INK2))
        shackle = rgba(PAPER)
        if locked:
            c.arc(32, 28, 10, 180, 360, shackle, 4)
            c.line([(22, 28), (22, 32)], shackle, 4)
            c.line([(42, 28), (42, 32)], shackle, 4)
        else:
            c.arc(40, 22, 9, 180, 360, shackle, 4)
            c.line([(49, 22), (49, 27)], shackle, 4)
        c.rect(18, 31, 46, 50, fill=rgba(PAPER), outline=rgba(INK), width=1, radius=4)
        c.circle(32, 39, 3.2, fill=rgba(INK))
        c.line([(32, 40), (32, 45)], rgba(INK), 2.4)
        c.save(name)
    elif name == "shuangxiu":
        c = Canvas(128, 128)
        c.circle(64, 64, 63, fill=rgba(INK))
        c.circle(64, 64, 60, fill=rgba(JADE))
        c.radial(64, 64, 56, (250, 236, 228), (214, 196, 220))
        # A taiji of jade and ink between two seated figures.
        c.glow(64, 56, 30, GOLD, 120)
        c.pieslice(64, 56, 20, 90, 270, rgba(INK))
        c.pieslice(64, 56, 20, 270, 450, rgba(PAPER))
        c.circle(64, 46, 10, fill=rgba(INK))
        c.circle(64, 66, 10, fill=rgba(PAPER))
        c.circle(64, 46, 3.5, fill=rgba(PAPER))
        c.circle(64, 66, 3.5, fill=rgba(INK))
        c.circle(64, 56, 20, outline=rgba(GOLD), width=1.2)
        figure(c, 30, 52, 0.5, JADE_D, INK)
        figure(c, 98, 52, 0.5, (220, 130, 160), INK, female=True, ornament=GOLD)
        c.save(name)
    else:
        draw_item(name, caption)


ENEMY_LOOKS = {  # frame, backdrop (inner, outer), robe, hair or hide, eyes, horns, female
    "guai_xinmo": ((90, 40, 110), ((70, 30, 80), (20, 14, 28)), (40, 24, 52), (24, 16, 30),
                   (230, 90, 255), False, False),
    "guai_shouwei": ((70, 80, 96), ((96, 104, 116), (36, 40, 48)), (80, 88, 104), INK,
                     (240, 200, 90), False, False),
    "guai_yaonv": ((130, 40, 60), ((150, 50, 70), (40, 14, 22)), (150, 30, 60), (40, 10, 20),
                   (255, 120, 120), True, True),
    "mojie_boss": ((120, 30, 24), ((170, 60, 30), (40, 10, 8)), (70, 20, 16), (30, 8, 6),
                   (255, 200, 60), True, False),
}


def draw_enemy(name, caption):
    """A foe: the portrait's frame in dark lacquer over smoke or flame, a figure with burning
    eyes (horns for the demons, a helmet for the guard)."""
    frame, (bg_in, bg_out), robe, hair, eyes, horns, female = ENEMY_LOOKS.get(
        name, ENEMY_LOOKS["guai_xinmo"])
    c = Canvas(128, 128)
    c.rect(1, 1, 127, 127, fill=rgba(INK), radius=16)
    c.rect(4, 4, 124, 124, fill=rgba(frame), radius=14)
    c.rect(8, 8, 120, 120, fill=rgba(bg_out), radius=11)
    c.radial(64, 70, 60, bg_in, bg_out)
    # Flames or smoke rising behind the figure.
    for k, x in enumerate((22, 44, 84, 106)):
        h = 34 + 10 * (k % 2)
        c.poly([(x - 12, 120), (x, 120 - h), (x + 12, 120)], fill=rgba(mix(bg_in, eyes, 0.35), 150))
    grey_skin = mix(robe, (200, 190, 200), 0.45)
    figure(c, 64, 14, 1.0, robe, hair, skin=grey_skin, female=female)
    if name == "guai_shouwei":
        # A helmet with a crest, and a spear beside the guard.
        c.pieslice(64, 48, 20, 180, 360, rgba((120, 128, 140)))
        c.rect(44, 46, 84, 52, fill=rgba((150, 156, 166)))
        c.poly([(60, 30), (64, 12), (68, 30)], fill=rgba(CINNABAR))
        c.line([(104, 20), (104, 120)], rgba(EARTH), 3)
        c.poly([(99, 24), (104, 8), (109, 24)], fill=rgba((210, 214, 220)))
    if horns:
        c.poly([(48, 34), (36, 8), (54, 28)], fill=rgba(mix(hair, (230, 220, 200), 0.7)))
        c.poly([(80, 34), (92, 8), (74, 28)], fill=rgba(mix(hair, (230, 220, 200), 0.7)))
    if name == "mojie_boss":
        # A crown of fire above the horns.
        c.glow(64, 20, 18, eyes, 160)
        for x in (52, 64, 76):
            c.poly([(x - 5, 26), (x, 8 if x == 64 else 14), (x + 5, 26)], fill=rgba(eyes))
    # Open, burning eyes instead of the calm closed ones.
    for dx in (-6, 6):
        c.glow(64 + dx, 52, 6, eyes, 200)
        c.ellipse(64 + dx, 52, 3.6, 2.2, fill=rgba(eyes))
    c.arc(64, 63, 4, 200, 340, rgba(INK), 1.2)
    c.rect(8, 8, 120, 120, outline=rgba(mix(frame, (255, 255, 255), 0.3)), width=1.2, radius=11)
    c.save(name)


def draw_backdrop(name, caption):
    """The battle board's ground: night mountains in ink wash over a dim jade sky, a moon."""
    w, h = 270, 480
    c = Canvas(w, h)
    for k in range(24):  # the sky, darker upwards
        t = k / 23
        c.rect(0, h * t, w, h, fill=rgba(mix((30, 44, 42), (12, 18, 18), 1 - t)))
    c.glow(200, 80, 40, (220, 226, 200), 90)
    c.circle(200, 80, 18, fill=rgba((226, 228, 210)))
    ridges = [
        (150, (44, 60, 58), [(0, 40), (40, 0), (70, 30), (120, -10), (170, 35), (220, 5), (270, 30)]),
        (250, (32, 46, 44), [(0, 30), (50, -10), (100, 20), (150, -20), (200, 15), (270, -5)]),
        (360, (22, 32, 30), [(0, 10), (60, -30), (110, 0), (170, -25), (230, 5), (270, -15)]),
    ]
    for base, colour, pts in ridges:
        c.poly([(x, base + y) for x, y in pts] + [(w, h), (0, h)], fill=rgba(colour))
    # Mist along the foot of each ridge, blended over it.
    layer = Image.new("RGBA", c.img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for y in (196, 296, 400):
        d.ellipse([-40 * SS, y * SS, (w + 40) * SS, (y + 26) * SS], fill=(130, 160, 150, 40))
    c.img.alpha_composite(layer.filter(ImageFilter.GaussianBlur(8 * SS)))
    c.d = ImageDraw.Draw(c.img)
    c.rect(0, 430, w, h, fill=rgba((16, 24, 22)))
    c.save(name)


def draw_slot(name, caption):
    c = Canvas(96, 96)
    c.circle(48, 48, 47, fill=rgba(INK))
    c.circle(48, 48, 44, fill=rgba(INK2))
    c.circle(48, 48, 40, outline=rgba(JADE_D), width=2)
    c.line([(48, 30), (48, 66)], rgba(JADE_L), 5)
    c.line([(30, 48), (66, 48)], rgba(JADE_L), 5)
    c.save(name)


CONTROLS = {"zd_shoudon", "zd_shoudon_2", "lock", "unlock", "shuangxiu"}
BACKDROPS = {"zhandou_bg"}  # the battle board's ground
ICON_OUT = os.path.join(ROOT, "packaging", "icons")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def draw_icons():
    """The desktop icon: the skills' gold octagon around a jade disc with 仙 in ink, drawn
    once large and reduced to each size, so that every size is the same picture."""
    c = Canvas(256, 256)
    m = 128
    gold_octagon(c, m, 124, 0.9)
    c.circle(m, m, 98, fill=rgba(INK))
    c.radial(m, m, 92, JADE_L, JADE_D)
    c.glow(m, m, 70, PAPER, 90)
    c.text(m, m - 4, "仙", 128, rgba(INK), 3, rgba(PAPER))
    big = c.img.resize((256, 256), Image.LANCZOS)
    os.makedirs(ICON_OUT, exist_ok=True)
    for size in ICON_SIZES:
        big.resize((size, size), Image.LANCZOS).save(os.path.join(ICON_OUT, "%d.png" % size),
                                                     optimize=True)


DRAW = {"item": draw_item, "skill": draw_skill, "portrait": draw_portrait,
        "companion": draw_companion, "control": draw_control, "herb": draw_herb,
        "slot": draw_slot, "scene": draw_item, "enemy": draw_enemy, "backdrop": draw_backdrop}


def main():
    names = collect()
    if "--list" in sys.argv:
        for n in sorted(names):
            print(n, names[n][0], names[n][1])
        return 0
    if "--check" in sys.argv:
        missing = [n for n in sorted(names) if not os.path.isfile(os.path.join(OUT, n + ".png"))]
        for n in missing:
            print("no artwork for sprite '%s' (run scripts/make_art.py)" % n)
        return 1 if missing else 0
    for n in sorted(names):
        if n in HAND_MADE:
            continue
        kind, caption = names[n]
        DRAW.get(kind, draw_item)(n, caption)
    print("drew %d sprites into %s" % (len(names) - len(HAND_MADE & set(names)), OUT))
    draw_icons()
    print("drew the icon in %d sizes into %s" % (len(ICON_SIZES), ICON_OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
