#!/usr/bin/env python3
"""Writes the SFZ files the importer's scale tests read.

Usage: sfz_fixtures.py FOLDER
Writes into FOLDER:
  groups_one_line.sfz    100000 "<group>" headers with an opcode each and one region after
                         the last of them, all on one line
  groups_lines.sfz       the same headers and region, one a line
  regions_100k.sfz       one group, then 100000 regions of distinct samples
  regions_200k.sfz       the same with 200000 regions (past the importer's region limit)
and prints each file's name and size.
"""

import os
import sys


def group_headers(count):
    return ["<group> hivel=%d" % (1 + i % 127) for i in range(count)] + ["<region> sample=last.wav"]


def regions(count):
    lines = ["<group> lovel=1 hivel=127"]
    for i in range(count):
        key = i % 128
        lines.append("<region> sample=samples/note_%06d.wav lokey=%d hikey=%d pitch_keycenter=%d volume=-%d"
                     % (i, key, key, key, i % 12))
    return lines


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(name, os.path.getsize(path))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    headers = group_headers(100000)
    write(folder, "groups_one_line.sfz", " ".join(headers) + "\n")
    write(folder, "groups_lines.sfz", "\n".join(headers) + "\n")
    write(folder, "regions_100k.sfz", "\n".join(regions(100000)) + "\n")
    write(folder, "regions_200k.sfz", "\n".join(regions(200000)) + "\n")


if __name__ == "__main__":
    main()
