#!/usr/bin/env python3
"""Checks that every area includes only its own headers and those of the areas below it.

The areas and their levels are the table LEVELS below (the order in the README's layout
section). Each #include "..." of a C++ source under an area folder is resolved to the area of
the included file (an area-rooted path such as "core/processors/Processor.h", or a path relative
to the including file); a file may include its own area and any area of a lower level, never
one of the same level or above. Tests and fuzzers (files below a tests/ or fuzz/ folder) may also
include the test support library (quor_test/...), which sits just above tools. Includes that
name no area (system and JUCE headers, generated files) are not checked.

Usage: check_layering.py [source root] [--list]
Exits 1 and prints each offending line when an include goes upwards, 0 when none does.
"""

import os
import re
import sys

# Folder (relative to the source root) -> level. The longest matching folder wins, so
# nodeflow/network and the level-6 scripting folders override their parents.
LEVELS = {
    "juce_lib": 0,
    "tools": 1.0,
    "test_support": 1.05,         # links tools; every area's tests and fuzzers may include it
    "compression": 1.1,
    "lossless_codec": 1.1,
    "streaming": 1.2,
    "nodeflow": 2,
    "dsp_library": 2,
    "core": 3,
    "scripting": 4,               # the scripting base: engine, builtins, debug, support, api
    "nodeflow/network": 5,
    "scripting/processors": 6,
    "scripting/api_objects": 6,
    "scripting/content": 6,
    "scripting/display": 6,
    "scripting/tests": 6,         # one test program for both scripting libraries
    "scripting/fuzz": 6,
    "modules": 7,
    "components": 7,
    "expansions": 7,
    "frontend": 8,
    "project": 9.0,
    "plugin": 9.1,
    "host": 9.1,
    "bench": 9.1,
}

# Areas whose include root is not the source root: "quor_test/X.h" is test_support/quor_test/X.h.
INCLUDE_ROOTS = {"quor_test/": "test_support/quor_test/"}

# Folders of any area that may include the test support library (it is linked by the test
# programs and the fuzzers only).
TEST_FOLDERS = ("tests", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".c", ".mm")
SKIP_FOLDERS = {".git", "build"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def area_of(path):
    """(folder, level) of a source-root-relative path, or None when no area holds it."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:n])
        if folder in LEVELS:
            return folder, LEVELS[folder]
    return None


def top_area(folder):
    """The area a folder belongs to when two areas of the same level are compared:
    scripting's level-6 folders form one area."""
    return "scripting(6)" if folder.startswith("scripting/") else folder


def resolve(root, including_file, name):
    """The source-root-relative path of an included file, or None when it is not ours."""
    for prefix, target in INCLUDE_ROOTS.items():
        if name.startswith(prefix):
            return target + name[len(prefix):]

    relative = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
    if os.path.isfile(os.path.join(root, relative)):
        return relative

    if os.path.isfile(os.path.join(root, name)):
        return os.path.normpath(name)

    # A path naming an area that does not exist (yet): still judged by its folder.
    return os.path.normpath(name) if area_of(os.path.normpath(name)) else None


def sources(root):
    for folder in sorted({f.split("/")[0] for f in LEVELS}):
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_FOLDERS)
            for f in sorted(filenames):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")


def check(root):
    problems = []
    for path in sources(root):
        own = area_of(path)
        if own is None:
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            problems.append(f"{path}: cannot read ({e})")
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(root, path, m.group(1))
            if target is None:
                continue
            other = area_of(target)
            if other is None:
                continue
            same_area = top_area(own[0]) == top_area(other[0]) or own[0] == other[0]
            if same_area:
                continue
            in_tests = any(part in TEST_FOLDERS for part in path.split("/")[:-1])
            if other[0] == "test_support" and in_tests:
                continue
            if other[1] >= own[1]:
                problems.append(f"{path}:{number}: area '{own[0]}' (level {own[1]:g}) includes "
                                f"\"{m.group(1)}\" of area '{other[0]}' (level {other[1]:g})")
    return problems


def main(argv):
    root = os.path.abspath(next((a for a in argv[1:] if not a.startswith("--")),
                                os.path.join(os.path.dirname(__file__), "..")))
    if "--list" in argv:
        for folder, level in sorted(LEVELS.items(), key=lambda kv: (kv[1], kv[0])):
            print(f"{level:>4g}  {folder}")
        return 0
    problems = check(root)
    for p in problems:
        print(p)
    count = sum(1 for _ in sources(root))
    if problems:
        print(f"layering: {len(problems)} upward include(s) in {count} files")
        return 1
    print(f"layering: {count} files, every include points to the same area or below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
