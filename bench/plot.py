#!/usr/bin/env python3
"""Draws the benchmark's picture: time against the size of the text, one
line a command, on logarithmic axes, as an SVG file. Python's standard
library alone.

usage: plot.py RESULTS.tsv OUT.svg

RESULTS.tsv is what bench/run.sh writes to BENCH_DIR/results.tsv (its first
line, a comment, says where and when it was measured). The real text (the
Bible and real books repeated) makes the solid lines; the generated corpora
the dashed ones.
"""
import math
import re
import sys
import textwrap

import page  # bench/page.py: results.tsv read once, for the table and the picture

# The commands drawn, in the legend's order, with their colours; cat only
# copies the bytes and is left to the table.
COMMANDS = [
    ("ORVANTIL", "ORVANTIL", "#0b4f9c"),
    ("LC_ALL=C wc -w", "wc -w (counts words, no list)", "#6a6a6a"),
    ("plain hash set", "plain hash set (C++, one thread)", "#2e8b57"),
    ("tr | tr | sort -u", "tr | tr | sort -u", "#c76d00"),
    ("Python set", "Python set", "#b03060"),
]

WIDTH, HEIGHT = 780, 480
LEFT, RIGHT, TOP, BOTTOM = 70, 250, 76, 60


def readresults(path):
    """The note and, for each row, its corpus, size, command and median."""
    note, rows = page.readresults(path)
    return note, [(r["corpus"], int(r["bytes"]), r["command"], float(r["median_s"])) for r in rows]


def decades(low, high):
    """The powers of ten from below `low` to above `high`."""
    return list(range(math.floor(math.log10(low)), math.ceil(math.log10(high)) + 1))


def label(power, unit):
    value = 10.0 ** power
    if unit == "s":
        return f"{value:g} s" if value >= 1 else f"{value * 1000:g} ms"
    return f"{value / 1e9:g} GB" if value >= 1e9 else f"{value / 1e6:g} MB"


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def title(note):
    """The picture's title, naming the program's version when the note
    (results.tsv's first line) begins with it."""
    named = re.match(r"ORVANTIL \S+", note)
    what = "time to make the word list of a text, against its size"
    return f"{named.group(0)}: {what}" if named else what[0].upper() + what[1:]


def draw(note, rows):
    sizes = [r[1] for r in rows]
    times = [r[3] for r in rows if r[2] in dict((c[0], c) for c in COMMANDS)]
    xs, ys = decades(min(sizes), max(sizes)), decades(min(times), max(times))
    plotw, ploth = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def x(size):
        return LEFT + plotw * (math.log10(size) - xs[0]) / (xs[-1] - xs[0])

    def y(seconds):
        return TOP + ploth * (1 - (math.log10(seconds) - ys[0]) / (ys[-1] - ys[0]))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="12">',
           f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
           f'<text x="{LEFT}" y="22" font-size="15" font-weight="bold">'
           f'{escape(title(note))}</text>',
           ]
    for k, line in enumerate(textwrap.wrap(note, 118)):
        out.append(f'<text x="{LEFT}" y="{40 + 15 * k}" font-size="11" fill="#555">'
                   f'{escape(line)}</text>')
    for p in xs:
        out.append(f'<line x1="{x(10 ** p):.1f}" y1="{TOP}" x2="{x(10 ** p):.1f}" '
                   f'y2="{TOP + ploth}" stroke="#ddd"/>')
        out.append(f'<text x="{x(10 ** p):.1f}" y="{TOP + ploth + 18}" '
                   f'text-anchor="middle">{label(p, "B")}</text>')
    for p in ys:
        out.append(f'<line x1="{LEFT}" y1="{y(10 ** p):.1f}" x2="{LEFT + plotw}" '
                   f'y2="{y(10 ** p):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{y(10 ** p) + 4:.1f}" '
                   f'text-anchor="end">{label(p, "s")}</text>')
    out.append(f'<rect x="{LEFT}" y="{TOP}" width="{plotw}" height="{ploth}" '
               'fill="none" stroke="#888"/>')
    out.append(f'<text x="{LEFT + plotw / 2}" y="{HEIGHT - 18}" text-anchor="middle">'
               'size of the text (logarithmic)</text>')
    out.append(f'<text transform="translate(16 {TOP + ploth / 2}) rotate(-90)" '
               'text-anchor="middle">median time (logarithmic)</text>')

    for n, (command, name, colour) in enumerate(COMMANDS):
        width = 3 if command == "ORVANTIL" else 1.6
        for real, dash in ((True, ""), (False, ' stroke-dasharray="6 4"')):
            points = sorted((r[1], r[3]) for r in rows
                            if r[2] == command and (r[0] == "bible" or r[0].startswith("real-")) == real)
            if not points:
                continue
            path = " ".join(f"{x(s):.1f},{y(t):.1f}" for s, t in points)
            out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" '
                       f'stroke-width="{width}"{dash}/>')
            for s, t in points:
                fill = colour if real else "white"
                out.append(f'<circle cx="{x(s):.1f}" cy="{y(t):.1f}" r="3.5" fill="{fill}" '
                           f'stroke="{colour}" stroke-width="1.5"/>')
        ly = TOP + 10 + 22 * n
        lx = LEFT + plotw + 16
        out.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 24}" y2="{ly}" stroke="{colour}" '
                   f'stroke-width="{width}"/>')
        out.append(f'<text x="{lx + 30}" y="{ly + 4}">{escape(name)}</text>')
    ly = TOP + 10 + 22 * len(COMMANDS) + 14
    lx = LEFT + plotw + 16
    out.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 24}" y2="{ly}" stroke="#333"/>')
    out.append(f'<circle cx="{lx + 12}" cy="{ly}" r="3.5" fill="#333"/>')
    out.append(f'<text x="{lx + 30}" y="{ly + 4}">real books (the Bible, 4.4 MB,</text>')
    out.append(f'<text x="{lx + 30}" y="{ly + 18}">then books repeated)</text>')
    ly += 40
    out.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 24}" y2="{ly}" stroke="#333" '
               'stroke-dasharray="6 4"/>')
    out.append(f'<circle cx="{lx + 12}" cy="{ly}" r="3.5" fill="white" stroke="#333" '
               'stroke-width="1.5"/>')
    out.append(f'<text x="{lx + 30}" y="{ly + 4}">generated text, 1.4 million</text>')
    out.append(f'<text x="{lx + 30}" y="{ly + 18}">distinct words</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    note, rows = readresults(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(draw(note, rows))


if __name__ == "__main__":
    main()
