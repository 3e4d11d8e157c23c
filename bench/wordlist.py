#!/usr/bin/env python3
"""The word list of one file, the plain Python way: a set and a sort.

usage: wordlist.py FILE > list  (the same rules as ORVANTIL, for comparison)
"""
import sys

# What cleaning makes of each byte: letters lowered, NUL and bytes from 128
# kept, everything else a space.
CLEAN = bytes(
    b + 32 if 65 <= b <= 90 else b if (97 <= b <= 122 or b == 0 or b >= 128) else 32
    for b in range(256)
)


def main():
    words = set()
    dropnext = False
    first = True
    with open(sys.argv[1], "rb") as f:
        for line in f:
            if first and line.startswith(b"\xef\xbb\xbf"):
                line = line[3:]
            first = False
            dropnext = take(line, words, dropnext)
    out = sys.stdout.buffer
    for word in sorted(words):
        out.write(word + b"\n")


def take(line, words, dropnext):
    """Adds the words of one line's tokens; returns the hyphen rule's state."""
    for token in line.split():
        if dropnext:
            dropnext = False
            continue
        if token.endswith(b"-") and token.strip(b"-"):
            dropnext = True  # a word broken across lines; a dash alone is not
            continue
        word = token.translate(CLEAN)
        if word.endswith(b" "):
            word = word[:-1]
        if len(word) >= 4 and b" " not in word and word[0] != 0:
            words.add(word)
    return dropnext


main()
