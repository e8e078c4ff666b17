#!/usr/bin/env python3
"""The plug-in library and the host program store their relative relocations packed.

A position-independent file holds one relocation per address of its own that the loader must
fix (vtables, tables of pointers): tens of thousands, 24 bytes each as plain RELA entries, all
read into memory at every start. Packed (DT_RELR, a bitmap of the words to relocate) they take a
few kB. For each file: a DT_RELR table is present and the plain relocations left (the ones that
name a symbol, or a function the loader binds) are a small share of what the packed table holds,
and below 256 kB, where a file linked without packing holds 800 kB and more.
"""
import argparse
import os
import re
import subprocess
import sys

PLAIN_RELOCATIONS_LIMIT = 256 * 1024

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def dynamic_entries(path):
    out = subprocess.run(["readelf", "-W", "-d", path], check=True, capture_output=True, text=True).stdout
    entries = {}
    for tag, value in re.findall(r"^\s*0x[0-9a-f]+\s+\((\w+)\)\s+(0x[0-9a-f]+|\d+)\b", out, re.M):
        entries[tag] = int(value, 0)
    return entries


def packed_words(path):
    """The number of words the DT_RELR table relocates (readelf lists them one a line)."""
    out = subprocess.run(["readelf", "-W", "-r", path], check=True, capture_output=True, text=True).stdout
    section = out.split("Relocation section '.relr.dyn'", 1)
    if len(section) < 2:
        return 0
    body = section[1].split("Relocation section", 1)[0]
    return len(re.findall(r"^\s*[0-9a-f]{8,}\s", body, re.M))


def check_file(label, path):
    name = f"{label} ({os.path.basename(path)})"
    entries = dynamic_entries(path)
    check("RELR" in entries and entries.get("RELRSZ", 0) > 0, f"{name}: a packed relocation table (DT_RELR)")
    plain = entries.get("RELASZ", 0)
    check(plain < PLAIN_RELOCATIONS_LIMIT, f"{name}: {plain} bytes of plain relocations, under {PLAIN_RELOCATIONS_LIMIT}")
    words = packed_words(path)
    check(words > 0 and plain // 24 < words, f"{name}: {plain // 24} plain relocations, fewer than the {words} packed ones")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--host", required=True)
    a = parser.parse_args()

    bundle = os.path.realpath(a.bundle)
    plugin = os.path.join(bundle, "Contents", "x86_64-linux", os.path.basename(bundle)[: -len(".vst3")] + ".so")

    for label, path in (("the plug-in library", plugin), ("the host program", a.host)):
        check_file(label, path)

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
