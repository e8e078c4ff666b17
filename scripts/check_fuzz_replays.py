#!/usr/bin/env python3
"""Checks that the test command replays every fuzz folder of the source tree.

Every folder below a fuzz/ folder that holds inputs (any file but sources and notes) must be
a folder, or lie inside a folder, that one of the registered fuzz.* replay tests is given;
every fuzz program's source sets the per-input time-out (tools/fuzz/FuzzTimeout.h,
directly or through a header that includes it); and no fuzz program's source reads JUCE's
binary value-tree or var form with JUCE's own readers, which believe every count they meet
(a few bytes keep them looping for minutes): the product reads that form from outside only
through quor::BoundedValueTreeReader, so a program that uses JUCE's readers fuzzes a path no
caller takes.

  check_fuzz_replays.py <source dir> <build dir>   the check (ctest lists the replays)
  check_fuzz_replays.py --self-test                the check finds a folder left out
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_scratch_folders import without_cpp_comments  # noqa: E402

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".md", ".txt", ".py", ".cmake")
SKIPPED_TOP = {"build", ".git", "node_modules"}


def input_folders(root):
    """Folders below any fuzz/ folder that hold at least one input file."""
    found = []
    for top in sorted(os.listdir(root)):
        if top in SKIPPED_TOP or top.startswith("build") or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            relative = os.path.relpath(folder, root)
            parts = relative.split(os.sep)
            if "fuzz" not in parts[:-1]:
                continue
            if any(not f.endswith(SOURCE_SUFFIXES) for f in files):
                found.append(os.path.realpath(folder))
    return found


def uncovered(folders, replayed):
    replayed = [os.path.realpath(r) for r in replayed]
    return [f for f in folders if not any(f == r or f.startswith(r + os.sep) for r in replayed)]


def replayed_folders(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1", "-L", "fuzz"], cwd=build,
                             check=True, capture_output=True, text=True).stdout
    folders = []
    for test in json.loads(listing).get("tests", []):
        if not test.get("name", "").startswith("fuzz."):
            continue
        folders += [a for a in test.get("command", [])[1:] if not a.startswith("-")]
    return folders


def fuzz_sources(root, suffixes):
    """(path relative to root, text) of every source with one of the suffixes below a fuzz/ folder."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_TOP and not d.startswith("build")]
        if "fuzz" not in os.path.relpath(folder, root).split(os.sep):
            continue
        for f in sorted(files):
            if f.endswith(suffixes):
                with open(os.path.join(folder, f), errors="replace") as s:
                    yield os.path.relpath(os.path.join(folder, f), root), s.read()


def sources_without_time_out(root):
    """Fuzz program sources (those with LLVMFuzzerTestOneInput) that never reach FuzzTimeout.h."""
    headers_with_time_out = {"tools/fuzz/FuzzTimeout.h"}
    changed = True
    all_headers = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_TOP and not d.startswith("build")]
        all_headers += [os.path.join(folder, f) for f in files if f.endswith(".h")]
    include = re.compile(r'#include\s+"([^"]+)"')
    while changed:
        changed = False
        for h in all_headers:
            name = os.path.relpath(h, root)
            if name in headers_with_time_out:
                continue
            with open(h, errors="replace") as f:
                if any(i in headers_with_time_out for i in include.findall(f.read())):
                    headers_with_time_out.add(name)
                    changed = True
    return sorted(name for name, text in fuzz_sources(root, (".cpp", ".cc"))
                  if os.path.basename(name) != "ReplayMain.cpp" and "LLVMFuzzerTestOneInput" in text
                  and not any(i in headers_with_time_out for i in include.findall(text)))


TRUSTING_READERS = re.compile(r"\b(?:ValueTree\s*::\s*readFrom(?:Data|Stream|GZIPData)|var\s*::\s*readFromStream)\s*\(")


def sources_with_trusting_readers(root):
    """Fuzz program sources that call JUCE's own value-tree or var readers (comments skipped)."""
    return sorted(name for name, text in fuzz_sources(root, (".cpp", ".cc", ".h"))
                  if TRUSTING_READERS.search(without_cpp_comments(text)))


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for sub in ("area/fuzz/seeds/a", "area/fuzz/findings/t", "area/fuzz/other-seeds", "area/src"):
            os.makedirs(os.path.join(root, sub))
        for sub in ("area/fuzz/seeds/a/x.bin", "area/fuzz/findings/t/crash-1", "area/fuzz/other-seeds/y",
                    "area/src/z.bin"):
            open(os.path.join(root, sub), "w").close()
        open(os.path.join(root, "area/fuzz/Good.cpp"), "w").write(
            '#include "tools/fuzz/FuzzTimeout.h"\nint LLVMFuzzerTestOneInput() {}\n')
        open(os.path.join(root, "area/fuzz/Bad.cpp"), "w").write('int LLVMFuzzerTestOneInput() {}\n')
        open(os.path.join(root, "area/fuzz/Trusting.cc"), "w").write(
            '#include "tools/fuzz/FuzzTimeout.h"\n// not juce::ValueTree::readFromData (d, n) in a note\n'
            'int LLVMFuzzerTestOneInput() { auto t = juce::ValueTree::readFromData (d, n); }\n')
        open(os.path.join(root, "area/fuzz/TrustingVar.h"), "w").write('auto v = juce::var::readFromStream (in);\n')
        open(os.path.join(root, "area/fuzz/Bounded.cc"), "w").write(
            '#include "tools/fuzz/FuzzTimeout.h"\n/* juce::ValueTree::readFromStream (in) */\n'
            'int LLVMFuzzerTestOneInput() { quor::BoundedValueTreeReader::read (d, n, t); }\n')
        folders = input_folders(root)
        left = uncovered(folders, [os.path.join(root, "area/fuzz/seeds"), os.path.join(root, "area/fuzz/findings/t")])
        ok = [os.path.relpath(f, os.path.realpath(root)) for f in left] == ["area/fuzz/other-seeds"]
        ok = ok and sources_without_time_out(root) == ["area/fuzz/Bad.cpp"]
        trusting = sources_with_trusting_readers(root)
        ok = ok and trusting == ["area/fuzz/Trusting.cc", "area/fuzz/TrustingVar.h"]
        print("self-test", "passed" if ok else "FAILED: %s %s" % (left, trusting))
        return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root, build = os.path.realpath(argv[1]), argv[2]
    replayed = replayed_folders(build)
    folders = input_folders(root)
    left = uncovered(folders, replayed)
    missing = sources_without_time_out(root)
    trusting = sources_with_trusting_readers(root)
    print("%d input folders under fuzz/ folders, %d replay folders registered" % (len(folders), len(replayed)))
    for f in left:
        print("not replayed by any fuzz.* test: %s" % os.path.relpath(f, root))
    for f in missing:
        print("fuzz source without the per-input time-out (tools/fuzz/FuzzTimeout.h): %s" % f)
    for f in trusting:
        print("fuzz source reading JUCE's binary value-tree or var form with JUCE's own reader "
              "(use quor::BoundedValueTreeReader, as every caller does): %s" % f)
    return 1 if left or missing or trusting else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
