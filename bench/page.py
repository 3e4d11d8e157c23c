#!/usr/bin/env python3
"""Makes BENCHMARKS.md's table out of the figures bench/run.sh wrote: one row
a text, ORVANTIL's median time beside the other commands', its peak memory
and the list's length, then how many times ORVANTIL's time each other
command takes, and where and on what it was measured. Python's standard
library alone.

usage: page.py RESULTS.tsv [PAGE.md]

Prints the Markdown. With PAGE.md, also puts it in that file in place of
what stands between the lines BEGIN and END below.
"""
import sys

BEGIN = "<!-- bench/release.sh writes the table from here -->"
END = "<!-- to here -->"

# The table's columns after the text, in order: the command as results.tsv
# names it, and its heading.
COLUMNS = [
    ("ORVANTIL", "ORVANTIL"),
    ("LC_ALL=C wc -w", "`wc -w`"),
    ("plain hash set", "plain hash set"),
    ("tr | tr | sort -u", "`tr \\| tr \\| sort -u`"),
    ("Python set", "Python set"),
    ("cat", "`cat`"),
]


def readresults(path):
    note, rows = "", []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                note = line.lstrip("# ")
                continue
            fields = line.split("\t")
            if fields[0] == "corpus":
                names = fields
                continue
            rows.append(dict(zip(names, fields)))
    return note, rows


def textname(corpus, size):
    """The row's text as a reader would name it."""
    def amount():
        if size % 1073741824 == 0:
            return f"{size // 1073741824} GiB"
        if size % 1048576 == 0:
            return f"{size // 1048576} MiB"
        if size % 1000000000 == 0:
            return f"{size // 1000000000} GB"
        return f"{size / 1e6:g} MB"
    if corpus == "bible":
        return f"the King James Bible, {size / 1e6:.1f} MB"
    kind = corpus.split("-")[0]
    names = {"real": "real books", "book": "a generated book", "vocab": "generated, vocabulary-heavy"}
    return f"{names.get(kind, 'generated')}, {amount()}"


def seconds(value):
    """Three significant digits, and never fewer than three decimals below
    a second."""
    if value < 1:
        return f"{value:.3f}"
    return f"{value:.{max(0, 2 - int(f'{value:e}'.split('e')[1]))}f}"


def table(note, rows):
    corpora = []
    for row in rows:
        if row["corpus"] not in corpora:
            corpora.append(row["corpus"])
    byname = {(row["corpus"], row["command"]): row for row in rows}
    out = ["| text | " + " | ".join(h for _, h in COLUMNS) + " | ORVANTIL's peak | distinct words |",
           "|---|" + "---:|" * (len(COLUMNS) + 2)]
    multiples = {command: [] for command, _ in COLUMNS[1:]}
    for corpus in corpora:
        ours = byname[(corpus, "ORVANTIL")]
        cells = [textname(corpus, int(ours["bytes"]))]
        for command, _ in COLUMNS:
            row = byname.get((corpus, command))
            cells.append(seconds(float(row["median_s"])) if row else "")
            if row and command != "ORVANTIL":
                multiples[command].append(float(row["median_s"]) / float(ours["median_s"]))
        cells.append(f"{float(ours['peak_mib']):.1f} MiB")
        cells.append(f"{int(ours['distinct']):,}" if "distinct" in ours else "")
        out.append("| " + " | ".join(cells) + " |")
    spans = []
    for command, heading in COLUMNS[1:]:
        values = multiples[command]
        if values:
            spans.append(f"{heading.replace(chr(92), '')} {min(values):.2f} to {max(values):.2f}")
    return "\n".join([
        f"Median wall time in seconds of the whole run; {note}",
        "",
        *out,
        "",
        "Each command's time as a multiple of ORVANTIL's, over these texts: "
        + "; ".join(spans) + ".",
    ]) + "\n"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    text = table(*readresults(sys.argv[1]))
    print(text, end="")
    if len(sys.argv) == 3:
        with open(sys.argv[2], encoding="utf-8") as f:
            page = f.read()
        start, end = page.index(BEGIN) + len(BEGIN), page.index(END)
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(page[:start] + "\n" + text + page[end:])


if __name__ == "__main__":
    main()
