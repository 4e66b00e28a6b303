#!/usr/bin/env python3
"""Writes the sample program folder's images, library file and slide decks.

Everything is drawn here from simple geometry, with python3's standard
library alone: PNG files through zlib and struct, SVG files as text, and the
infographics' PPTX files as zip archives of hand-written OOXML parts. The
output is deterministic (fixed zip timestamps, no randomness), so running the
script again over a clean checkout changes no file.

    sample/assets/icon-{16,32,64,80}.png   the add-in's own icon
    sample/icons/library.json              the shipped records
    sample/icons/<id>.png                  one PNG per icon
    sample/icons-svg/<id>.svg              SVG versions of some icons
    sample/infographs/<id>.png, <id>.pptx  infographic previews and slides

Usage: gen_sample.py [--out DIR] [--check]
  --out DIR  write into DIR instead of sample/
  --check    write into a temporary folder, compare it with sample/ and
             check the PPTX packages' structure; exit status 1 on a mismatch
"""

import argparse
import filecmp
import json
import math
import os
import struct
import sys
import tempfile
import zipfile
import zlib
from xml.dom import minidom

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "sample"))

# ---------------------------------------------------------------- colours

TEAL = (0x1F, 0x6F, 0x8B, 255)
TEAL_LIGHT = (0x8F, 0xC6, 0xD6, 255)
AMBER = (0xE0, 0x9A, 0x10, 255)
WHITE = (255, 255, 255, 255)
NAVY = (0x23, 0x3A, 0x6E, 255)
CORAL = (0xE2, 0x5C, 0x4B, 255)
GREEN = (0x2E, 0x9A, 0x5C, 255)
SLATE = (0x46, 0x55, 0x66, 255)
PAPER = (0xF7, 0xF8, 0xFA, 255)


def hexcolor(c):
    return "#%02x%02x%02x" % c[:3]


# ---------------------------------------------------------------- shapes
#
# A shape is a tuple; the same tuple gives the raster (inside test) and the
# SVG element, so the PNG and the SVG of an icon always agree.
#   ("poly", [(x, y), ...])            even-odd filled polygon
#   ("circle", cx, cy, r)
#   ("rect", x, y, w, h, rx)           rectangle with rounded corners


def star(cx, cy, outer, inner, points=5):
    pts = []
    for k in range(points * 2):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + k * math.pi / points
        pts.append((round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)))
    return ("poly", pts)


def regular(cx, cy, r, n, start=-math.pi / 2):
    return ("poly", [(round(cx + r * math.cos(start + 2 * math.pi * k / n), 2),
                      round(cy + r * math.sin(start + 2 * math.pi * k / n), 2))
                     for k in range(n)])


def wedge(cx, cy, r, a0, a1, steps=24):
    pts = [(cx, cy)]
    for k in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * k / steps)
        pts.append((round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)))
    return ("poly", pts)


def inside(shape, x, y):
    kind = shape[0]
    if kind == "circle":
        _, cx, cy, r = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "rect":
        _, rx0, ry0, w, h, rad = shape
        if not (rx0 <= x <= rx0 + w and ry0 <= y <= ry0 + h):
            return False
        # Distance to the nearest corner centre decides inside the corners.
        qx = min(max(x, rx0 + rad), rx0 + w - rad)
        qy = min(max(y, ry0 + rad), ry0 + h - rad)
        return (x - qx) ** 2 + (y - qy) ** 2 <= rad * rad
    pts = shape[1]
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def bounds(shape):
    kind = shape[0]
    if kind == "circle":
        _, cx, cy, r = shape
        return cx - r, cy - r, cx + r, cy + r
    if kind == "rect":
        _, x, y, w, h, _ = shape
        return x, y, x + w, y + h
    xs = [p[0] for p in shape[1]]
    ys = [p[1] for p in shape[1]]
    return min(xs), min(ys), max(xs), max(ys)


def svg_element(shape, color):
    fill = hexcolor(color)
    kind = shape[0]
    if kind == "circle":
        _, cx, cy, r = shape
        return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{fill}"/>'
    if kind == "rect":
        _, x, y, w, h, rad = shape
        return (f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" '
                f'rx="{fmt(rad)}" fill="{fill}"/>')
    pts = " ".join(f"{fmt(px)},{fmt(py)}" for px, py in shape[1])
    return f'<polygon points="{pts}" fill="{fill}" fill-rule="evenodd"/>'


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------- raster

def render(layers, size, width, height, samples=4):
    """Rasterises (shape, colour) layers drawn in a size x size (or
    width x height) design space into RGBA rows of width x height pixels."""
    sx = width / size[0]
    sy = height / size[1]
    buf = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]  # premultiplied
    offs = [(i + 0.5) / samples for i in range(samples)]
    n = samples * samples
    for shape, color in layers:
        bx0, by0, bx1, by1 = bounds(shape)
        px0 = max(0, int(bx0 * sx) - 1)
        py0 = max(0, int(by0 * sy) - 1)
        px1 = min(width, int(bx1 * sx) + 2)
        py1 = min(height, int(by1 * sy) + 2)
        r, g, b, a = (c / 255 for c in color)
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = 0
                for oy in offs:
                    y = (py + oy) / sy
                    for ox in offs:
                        if inside(shape, (px + ox) / sx, y):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / n
                p = buf[py * width + px]
                k = 1 - cov
                p[0] = r * cov + p[0] * k
                p[1] = g * cov + p[1] * k
                p[2] = b * cov + p[2] * k
                p[3] = cov + p[3] * k
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            pr, pg, pb, pa = buf[py * width + px]
            if pa <= 0:
                row += b"\0\0\0\0"
            else:
                row += bytes((round(pr / pa * 255), round(pg / pa * 255),
                              round(pb / pa * 255), round(pa * 255)))
        rows.append(bytes(row))
    return rows


def png_bytes(rows, width, height):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + r for r in rows)  # filter type 0 on every row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg_text(layers, w, h):
    body = "\n  ".join(svg_element(s, c) for s, c in layers)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {w} {h}" '
            f'width="{w}" height="{h}">\n  {body}\n</svg>\n')


# ---------------------------------------------------------------- library

def brand_mark():
    """The Brixom mark: a rounded navy tile holding four white blocks."""
    return [
        (("rect", 8, 8, 112, 112, 24), NAVY),
        (("rect", 30, 30, 30, 30, 6), WHITE),
        (("rect", 68, 30, 30, 30, 6), WHITE),
        (("rect", 30, 68, 30, 30, 6), WHITE),
        (("rect", 68, 68, 30, 30, 6), TEAL_LIGHT),
    ]


# id, name, keywords, layers, with an SVG version?
ICONS = [
    ("i0001", "Arrow right", ["arrow", "right", "next", "forward"],
     [(("poly", [(16, 52), (72, 52), (72, 26), (112, 64), (72, 102), (72, 76), (16, 76)]), TEAL)], True),
    ("i0002", "Arrow up", ["arrow", "up", "increase", "growth"],
     [(("poly", [(52, 112), (52, 56), (26, 56), (64, 16), (102, 56), (76, 56), (76, 112)]), TEAL)], True),
    ("i0003", "Check mark", ["check", "done", "ok", "yes", "tick"],
     [(("poly", [(18, 68), (34, 52), (54, 72), (96, 28), (112, 44), (54, 104)]), GREEN)], True),
    ("i0004", "Cross", ["cross", "close", "no", "cancel"],
     [(("poly", [(28, 40), (40, 28), (64, 52), (88, 28), (100, 40), (76, 64),
                 (100, 88), (88, 100), (64, 76), (40, 100), (28, 88), (52, 64)]), CORAL)], True),
    ("i0005", "Plus", ["plus", "add", "new"],
     [(("poly", [(52, 20), (76, 20), (76, 52), (108, 52), (108, 76), (76, 76),
                 (76, 108), (52, 108), (52, 76), (20, 76), (20, 52), (52, 52)]), TEAL)], True),
    ("i0006", "Circle", ["circle", "dot", "round"],
     [(("circle", 64, 64, 46), TEAL)], True),
    ("i0007", "Square", ["square", "box", "block"],
     [(("rect", 22, 22, 84, 84, 10), TEAL)], False),
    ("i0008", "Warning", ["warning", "triangle", "caution", "alert"],
     [(("poly", [(64, 12), (118, 108), (10, 108)]), AMBER),
      (("rect", 57, 42, 14, 38, 5), WHITE),
      (("circle", 64, 93, 8), WHITE)], True),
    ("i0009", "Star", ["star", "favourite", "rating"],
     [(star(64, 68, 56, 23), AMBER)], True),
    ("i0010", "Hexagon", ["hexagon", "shape", "cell"],
     [(regular(64, 64, 52, 6), SLATE)], False),
    ("i0011", "Diamond", ["diamond", "rhombus", "decision"],
     [(("poly", [(64, 10), (118, 64), (64, 118), (10, 64)]), NAVY)], False),
    ("i0012", "Éclair", ["lightning", "bolt", "power", "énergie"],
     [(("poly", [(76, 6), (26, 72), (58, 72), (46, 122), (102, 50), (70, 50), (88, 6)]), AMBER)], True),
    ("i0013", "Pie chart", ["chart", "pie", "share", "percent"],
     [(("circle", 64, 64, 50), TEAL_LIGHT),
      (wedge(64, 64, 50, -90, 30), TEAL)], False),
    ("i0014", "Bar chart", ["chart", "bars", "statistics", "growth"],
     [(("rect", 20, 70, 22, 40, 3), TEAL_LIGHT),
      (("rect", 53, 44, 22, 66, 3), TEAL),
      (("rect", 86, 20, 22, 90, 3), NAVY),
      (("rect", 12, 110, 104, 6, 2), SLATE)], False),
]

LOGOS = [
    ("l0001", "Brixom mark", ["brixom", "logo", "brand"], brand_mark(), True,
     {"cat": "logo", "box": [8, 8, 112, 112]}),
]

# Infographics: a 16:9 preview and a one-slide deck built from the same
# boxes. Each box: (x, y, w, h, fill, label), in a 320 x 180 design space.
INFOS = [
    ("g0001", "Three-step process", ["process", "steps", "flow", "timeline"], [
        ("box", 14, 62, 76, 56, TEAL, "Plan"),
        ("arrow", 96, 80, 22, 20, SLATE, ""),
        ("box", 122, 62, 76, 56, NAVY, "Build"),
        ("arrow", 204, 80, 22, 20, SLATE, ""),
        ("box", 230, 62, 76, 56, GREEN, "Ship"),
    ]),
    ("g0002", "Bar comparison", ["chart", "bars", "comparison", "statistics"], [
        ("box", 40, 100, 50, 56, TEAL_LIGHT, "A"),
        ("box", 110, 64, 50, 92, TEAL, "B"),
        ("box", 180, 40, 50, 116, NAVY, "C"),
        ("box", 250, 84, 50, 72, CORAL, "D"),
        ("box", 24, 156, 290, 4, SLATE, ""),
    ]),
    ("g0003", "Four quadrants", ["matrix", "quadrant", "grid", "swot"], [
        ("box", 40, 12, 116, 74, TEAL, "Strengths"),
        ("box", 164, 12, 116, 74, AMBER, "Weaknesses"),
        ("box", 40, 94, 116, 74, GREEN, "Chances"),
        ("box", 164, 94, 116, 74, CORAL, "Risks"),
    ]),
]

INFO_W, INFO_H = 320, 180


def info_layers(parts):
    layers = [(("rect", 0, 0, INFO_W, INFO_H, 0), PAPER)]
    for kind, x, y, w, h, color, _label in parts:
        if kind == "arrow":
            layers.append((("poly", [(x, y + h * 0.3), (x + w * 0.55, y + h * 0.3), (x + w * 0.55, y),
                                      (x + w, y + h / 2), (x + w * 0.55, y + h), (x + w * 0.55, y + h * 0.7),
                                      (x, y + h * 0.7)]), color))
        else:
            layers.append((("rect", x, y, w, h, min(6, w / 4, h / 4)), color))
    return layers


# ---------------------------------------------------------------- PPTX

NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = "application/vnd.openxmlformats-officedocument.presentationml."
CORE_REL = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SLIDE_CX, SLIDE_CY = 12192000, 6858000
EMU = SLIDE_CX / INFO_W  # EMU per design unit (16:9 both ways)


def rels(items):
    body = "".join(f'<Relationship Id="{rid}" Type="{kind if "://" in kind else REL + kind}" '
                   f'Target="{target}"/>' for rid, kind, target in items)
    return f'{XML_HEAD}<Relationships xmlns="{NS_REL}">{body}</Relationships>'


def sp_tree(shapes):
    return ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
            f'<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>{shapes}</p:spTree>')


def slide_shape(n, kind, x, y, w, h, color, label):
    geom = "rightArrow" if kind == "arrow" else ("roundRect" if label else "rect")
    text = ""
    if label:
        text = ('<p:txBody><a:bodyPr anchor="ctr" rtlCol="0"/><a:lstStyle/><a:p><a:pPr algn="ctr"/>'
                f'<a:r><a:rPr lang="en-US" sz="2000" b="1"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'
                f'</a:rPr><a:t>{label}</a:t></a:r></a:p></p:txBody>')
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{n}" name="{kind.title()} {n}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr><a:xfrm><a:off x="{round(x * EMU)}" y="{round(y * EMU)}"/>'
            f'<a:ext cx="{round(w * EMU)}" cy="{round(h * EMU)}"/></a:xfrm>'
            f'<a:prstGeom prst="{geom}"><a:avLst/></a:prstGeom>'
            f'<a:solidFill><a:srgbClr val="{hexcolor(color)[1:].upper()}"/></a:solidFill><a:ln><a:noFill/></a:ln>'
            f'</p:spPr>{text}</p:sp>')


def theme_xml():
    def fills():
        return ('<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3)

    def lines():
        return "".join(f'<a:ln w="{w}"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
                       for w in (6350, 12700, 19050))

    def color(name, rgb):
        return f'<a:{name}><a:srgbClr val="{rgb}"/></a:{name}>'

    scheme = (color("dk1", "000000") + color("lt1", "FFFFFF") + color("dk2", "233A6E")
              + color("lt2", "F7F8FA") + color("accent1", "1F6F8B") + color("accent2", "E09A10")
              + color("accent3", "2E9A5C") + color("accent4", "E25C4B") + color("accent5", "8FC6D6")
              + color("accent6", "465566") + color("hlink", "1F6F8B") + color("folHlink", "233A6E"))
    font = '<a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>'
    return (f'{XML_HEAD}<a:theme xmlns:a="{NS_A}" name="Brixom"><a:themeElements>'
            f'<a:clrScheme name="Brixom">{scheme}</a:clrScheme>'
            f'<a:fontScheme name="Brixom"><a:majorFont>{font}</a:majorFont><a:minorFont>{font}</a:minorFont></a:fontScheme>'
            f'<a:fmtScheme name="Brixom"><a:fillStyleLst>{fills()}</a:fillStyleLst>'
            f'<a:lnStyleLst>{lines()}</a:lnStyleLst>'
            '<a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 + '</a:effectStyleLst>'
            f'<a:bgFillStyleLst>{fills()}</a:bgFillStyleLst></a:fmtScheme>'
            '</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>')


def pptx_parts(title, parts):
    ns = f'xmlns:a="{NS_A}" xmlns:r="{NS_R}" xmlns:p="{NS_P}"'
    clrmap = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
              'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
              'folHlink="folHlink"/>')
    shapes = "".join(slide_shape(n + 2, *p) for n, p in enumerate(parts))
    overrides = [
        ("/ppt/presentation.xml", CT + "presentation.main+xml"),
        ("/ppt/slideMasters/slideMaster1.xml", CT + "slideMaster+xml"),
        ("/ppt/slideLayouts/slideLayout1.xml", CT + "slideLayout+xml"),
        ("/ppt/slides/slide1.xml", CT + "slide+xml"),
        ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
        ("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
    ]
    content_types = (
        f'{XML_HEAD}<Types xmlns="{NS_CT}">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        + "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides)
        + '</Types>')
    core = (f'{XML_HEAD}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/">'
            f'<dc:title>{title}</dc:title><dc:creator>Brixom Icon Library</dc:creator></cp:coreProperties>')
    return [
        ("[Content_Types].xml", content_types),
        ("_rels/.rels", rels([
            ("rId1", "officeDocument", "ppt/presentation.xml"),
            ("rId2", CORE_REL, "docProps/core.xml")])),
        ("docProps/core.xml", core),
        ("ppt/presentation.xml",
         f'{XML_HEAD}<p:presentation {ns}>'
         '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
         '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
         f'<p:sldSz cx="{SLIDE_CX}" cy="{SLIDE_CY}"/><p:notesSz cx="6858000" cy="9144000"/>'
         '</p:presentation>'),
        ("ppt/_rels/presentation.xml.rels", rels([
            ("rId1", "slideMaster", "slideMasters/slideMaster1.xml"),
            ("rId2", "slide", "slides/slide1.xml"),
            ("rId3", "theme", "theme/theme1.xml")])),
        ("ppt/slideMasters/slideMaster1.xml",
         f'{XML_HEAD}<p:sldMaster {ns}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
         f'{sp_tree("")}</p:cSld>{clrmap}'
         '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
            ("rId2", "theme", "../theme/theme1.xml")])),
        ("ppt/slideLayouts/slideLayout1.xml",
         f'{XML_HEAD}<p:sldLayout {ns} type="blank" preserve="1"><p:cSld name="Blank">{sp_tree("")}</p:cSld>'
         '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>'),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels([
            ("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])),
        ("ppt/slides/slide1.xml",
         f'{XML_HEAD}<p:sld {ns}><p:cSld name="{title}">{sp_tree(shapes)}</p:cSld>'
         '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>'),
        ("ppt/slides/_rels/slide1.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")])),
        ("ppt/theme/theme1.xml", theme_xml()),
    ]


def write_pptx(path, title, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in pptx_parts(title, parts):
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text.encode("utf-8"))


def check_pptx(path):
    """Returns a list of problems: every part must be well-formed XML, typed
    by [Content_Types].xml, and every relationship target must exist."""
    problems = []
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        docs = {}
        for name in names:
            try:
                docs[name] = minidom.parseString(z.read(name))
            except Exception as e:  # noqa: BLE001 - report any parse failure
                problems.append(f"{path}:{name}: {e}")
        types = docs.get("[Content_Types].xml")
        if types is None:
            return problems + [f"{path}: no [Content_Types].xml"]
        defaults = {d.getAttribute("Extension") for d in types.getElementsByTagName("Default")}
        overrides = {o.getAttribute("PartName") for o in types.getElementsByTagName("Override")}
        for name in names:
            if name == "[Content_Types].xml":
                continue
            if "/" + name not in overrides and name.rsplit(".", 1)[-1] not in defaults:
                problems.append(f"{path}:{name}: no content type")
        for name in names:
            if not name.endswith(".rels"):
                continue
            base = os.path.dirname(os.path.dirname(name))
            for rel in docs[name].getElementsByTagName("Relationship"):
                target = os.path.normpath(os.path.join(base, rel.getAttribute("Target"))).replace("\\", "/")
                if target not in names:
                    problems.append(f"{path}:{name}: missing target {target}")
    return problems


# ---------------------------------------------------------------- output

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode, **({"encoding": "utf-8", "newline": "\n"} if mode == "w" else {})) as f:
        f.write(data)


def generate(out):
    records = []
    for size in (16, 32, 64, 80):
        write(os.path.join(out, "assets", f"icon-{size}.png"),
              png_bytes(render(brand_mark(), (128, 128), size, size, 6), size, size))

    for ident, name, kw, layers, has_svg, *extra in ICONS + LOGOS:
        write(os.path.join(out, "icons", ident + ".png"),
              png_bytes(render(layers, (128, 128), 128, 128), 128, 128))
        if has_svg:
            write(os.path.join(out, "icons-svg", ident + ".svg"), svg_text(layers, 128, 128))
        rec = {"id": ident, "name": name, "kw": kw, "aspect": 1}
        rec.update(extra[0] if extra else {})
        records.append(rec)

    for ident, name, kw, parts in INFOS:
        write(os.path.join(out, "infographs", ident + ".png"),
              png_bytes(render(info_layers(parts), (INFO_W, INFO_H), INFO_W, INFO_H, 3), INFO_W, INFO_H))
        os.makedirs(os.path.join(out, "infographs"), exist_ok=True)
        write_pptx(os.path.join(out, "infographs", ident + ".pptx"), name, parts)
        records.append({"id": ident, "name": name, "kw": kw, "aspect": round(INFO_W / INFO_H, 4),
                        "cat": "info"})

    write(os.path.join(out, "icons", "library.json"),
          json.dumps(records, ensure_ascii=False, indent=1) + "\n")
    return records


def generated_files(root):
    keep = ("assets", "icons", "icons-svg", "infographs")
    found = set()
    for sub in keep:
        for dirpath, _, files in os.walk(os.path.join(root, sub)):
            for f in files:
                found.add(os.path.relpath(os.path.join(dirpath, f), root))
    return found


def check(out):
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        generate(tmp)
        fresh = generated_files(tmp)
        have = generated_files(out)
        for rel in sorted(fresh - have):
            problems.append(f"missing: {rel}")
        for rel in sorted(have - fresh):
            problems.append(f"not generated: {rel}")
        for rel in sorted(fresh & have):
            if not filecmp.cmp(os.path.join(tmp, rel), os.path.join(out, rel), shallow=False):
                problems.append(f"differs from generator output: {rel}")
    for ident, *_ in INFOS:
        problems += check_pptx(os.path.join(out, "infographs", ident + ".pptx"))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    if args.check:
        problems = check(args.out)
        for p in problems:
            print(p, file=sys.stderr)
        print("sample files: %s" % ("ok" if not problems else f"{len(problems)} problem(s)"))
        return 1 if problems else 0
    records = generate(args.out)
    print(f"wrote {len(records)} records into {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
