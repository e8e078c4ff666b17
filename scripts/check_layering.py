#!/usr/bin/env python3
"""Checks that every area includes only its own headers and those of the areas below it.

The areas and their levels are the table LEVELS below (the order in the README's layout
section). Each #include "..." of a C++ source under an area folder is resolved to the area of
the included file (an area-rooted path such as "core/processors/Processor.h", or a path relative
to the including file); a file may include its own area and any area of a lower level, never
one of the same level or above. Tests and fuzzers (files below a tests/, input_tests/ or fuzz/ folder) may also
include the test support library (quor_test/...), which sits just above tools. Includes that
name no area (system and JUCE headers, generated files) are not checked.

The link lines are checked the same way: each quor_add_area(<name> DEPS ...) call may name
only the libraries of lower areas.

Every area is a top folder of its own; --graph prints the folder graph (each top folder and
the top folders it includes) and fails when an arrow of it runs up.

Usage: check_layering.py [source root] [--list | --graph | --self-test]
Exits 1 and prints each offending line when an include or a link goes upwards, 0 when none does.
"""

import os
import re
import sys

# Top folder (relative to the source root) -> level. Every area is a top folder of its own, so
# a picture of the folders and their includes shows the same floors as the libraries.
LEVELS = {
    "juce_lib": 0,
    "tools": 1.0,
    "test_support": 1.05,         # links tools; every area's tests and fuzzers may include it
    "compression": 1.1,
    "lossless_codec": 1.1,
    "streaming": 1.2,
    "dsp_library": 1.9,           # pure signal code, below the node base that uses it
    "nodeflow": 2,                # the node base and the node library
    "core": 3,
    "expansions": 3.5,            # expansion packs: above the main controller, below every script and interface area
    "scripting_base": 4,          # the script engine, builtins, debug information, support, API base
    "node_network": 5,
    "scripting": 6,               # script processors, API objects, content, display; tests of both scripting libraries
    "modules": 7,
    "components": 7,
    "frontend": 8,
    "project": 9.0,
    "plugin": 9.1,
    "host": 9.1,
    "studio": 9.1,
    "bench": 9.1,
}

# Areas whose include root is not the source root: "quor_test/X.h" is test_support/quor_test/X.h.
INCLUDE_ROOTS = {"quor_test/": "test_support/quor_test/"}

# Folders of any area that may include the test support library (it is linked by the test
# programs and the fuzzers only).
TEST_FOLDERS = ("tests", "input_tests", "fuzz")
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
    """The top folder of an area folder."""
    return folder.split("/")[0]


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


# Library name -> the folder whose level it has (quor_<area> is the area's folder otherwise).
LIBRARIES = {
    "quor_node_network": "node_network",
    "quor_test_support": "test_support",
}
AREA_CALL = re.compile(r"quor_add_area\s*\(\s*(\w+)([^)]*)\)", re.S)


def library_level(library):
    folder = LIBRARIES.get(library, library[len("quor_"):] if library.startswith("quor_") else None)
    return (folder, LEVELS[folder]) if folder in LEVELS else None


def check_link_lines(root):
    """Each quor_add_area(<name> DEPS ...) may name only libraries of lower areas."""
    problems = []
    for folder in sorted({f.split("/")[0] for f in LEVELS} | set(LEVELS)):
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in AREA_CALL.finditer(text):
            own = library_level("quor_" + m.group(1))
            if own is None:
                continue
            words = m.group(2).split()
            deps, taking = [], False
            for w in words:
                if w.isupper():
                    taking = w == "DEPS"
                elif taking:
                    deps.append(w)
            for d in deps:
                other = library_level(d)
                if other is not None and other[1] >= own[1]:
                    problems.append(f"{folder}/CMakeLists.txt: quor_{m.group(1)} (level {own[1]:g}) links "
                                    f"{d} (level {other[1]:g})")
    return problems


def folder_graph(root):
    """Top folder -> the set of other top folders its sources include."""
    graph = {}
    for path in sources(root):
        own = area_of(path)
        if own is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                target = resolve(root, path, m.group(1)) if m else None
                other = area_of(target) if target else None
                in_tests = any(part in TEST_FOLDERS for part in path.split("/")[:-1])
                if other and other[0] == "test_support" and in_tests:
                    continue  # tests and fuzzers of every area may use the test support library
                if other and top_area(other[0]) != top_area(own[0]):
                    graph.setdefault(top_area(own[0]), set()).add(top_area(other[0]))
    return graph


def check_folder_graph(root):
    """Every area is one top folder, and no arrow of the folder graph runs up or sideways."""
    problems = [f"area '{f}' is not a top folder of its own" for f in LEVELS if "/" in f]
    for folder, includes in sorted(folder_graph(root).items()):
        for other in sorted(includes):
            if LEVELS[other] >= LEVELS[folder]:
                problems.append(f"folder graph: {folder} (level {LEVELS[folder]:g}) -> {other} (level {LEVELS[other]:g})")
    return problems


def self_test():
    """The check itself: an upward include and an upward link fail, the same ones downward pass."""
    import shutil
    import tempfile

    def tree(files):
        root = tempfile.mkdtemp(prefix="layering-")
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    cases = [
        ("core includes the script processors", {"core/a.h": '#include "scripting/processors/B.h"\n',
                                                 "scripting/processors/B.h": ""}, 1),
        ("scripting base includes its level-6 half", {"scripting_base/api/A.h": '#include "scripting/content/B.h"\n',
                                                     "scripting/content/B.h": ""}, 1),
        ("nodeflow base includes the network", {"nodeflow/core/A.h": '#include "node_network/core/B.h"\n',
                                                "node_network/core/B.h": ""}, 1),
        ("same-level neighbours", {"modules/A.h": '#include "components/B.h"\n', "components/B.h": ""}, 1),
        ("relative include into a higher area", {"tools/x/A.h": '#include "../../core/B.h"\n', "core/B.h": ""}, 1),
        ("upward link line", {"core/CMakeLists.txt": "quor_add_area(core DEPS quor_tools quor_scripting)\n"}, 1),
        ("downward includes, own area, tests with test support",
         {"scripting/processors/A.h": '#include "scripting_base/api/B.h"\n#include "core/C.h"\n#include "A2.h"\n',
          "scripting/processors/A2.h": "", "scripting_base/api/B.h": "", "core/C.h": "",
          "node_network/A.h": '#include "scripting_base/engine/E.h"\n#include "nodeflow/data/D.h"\n',
          "scripting_base/engine/E.h": "", "nodeflow/data/D.h": "",
          "tools/tests/T.cpp": '#include "quor_test/MessagePump.h"\n#include <vector>\n',
          "tools/input_tests/I.cpp": '#include "quor_test/ExternalProgram.h"\n',
          "core/CMakeLists.txt": "quor_add_area(core DEPS quor_tools quor_compression) # quor_scripting\n"}, 0),
    ]
    failures = 0
    for name, files, expected in cases:
        root = tree(files)
        try:
            found = len(check(root)) + len(check_link_lines(root)) + len(check_folder_graph(root))
        finally:
            shutil.rmtree(root, ignore_errors=True)
        ok = (found > 0) == (expected > 0)
        failures += 0 if ok else 1
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {found} problem(s) found")
    return 1 if failures else 0


def main(argv):
    root = os.path.abspath(next((a for a in argv[1:] if not a.startswith("--")),
                                os.path.join(os.path.dirname(__file__), "..")))
    if "--list" in argv:
        for folder, level in sorted(LEVELS.items(), key=lambda kv: (kv[1], kv[0])):
            print(f"{level:>4g}  {folder}")
        return 0
    if "--self-test" in argv:
        return self_test()
    if "--graph" in argv:
        graph = folder_graph(root)
        for folder in sorted(graph, key=lambda f: (LEVELS[f], f)):
            print(f"{folder} ({LEVELS[folder]:g}) -> " + ", ".join(
                f"{o} ({LEVELS[o]:g})" for o in sorted(graph[folder], key=lambda o: (-LEVELS[o], o))))
        problems = check_folder_graph(root)
        for p in problems:
            print(p)
        return 1 if problems else 0
    problems = check(root) + check_link_lines(root) + check_folder_graph(root)
    for p in problems:
        print(p)
    count = sum(1 for _ in sources(root))
    if problems:
        print(f"layering: {len(problems)} upward include(s) or link(s) in {count} files")
        return 1
    print(f"layering: {count} files, every include and link points to the same area or below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
