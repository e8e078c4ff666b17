#!/usr/bin/env python3
"""Checks that no test, fuzz harness, bench or test script names a fixed path in the
temporary folder.

CTest runs test programs side by side (a fuzz target's replay and libFuzzer programs at the
same time), and two copies of the test command may run on one machine: two programs that use
one fixed name there, or pick the same free name before either creates it, delete each
other's files. Scratch space comes from quor::claimUniqueFolder / ScopedUniqueFolder
(tools/platform/UniqueFolder.h), quor::test::createUniqueTemporaryFolder, juce::TemporaryFile,
Python's tempfile.mkdtemp / TemporaryDirectory, or mktemp -d.

Looked at: the sources and scripts below every tests/, input_tests/, fuzz/, bench/ and
test_support/ folder, and scripts/ (comments are skipped). Found:
  - getNonexistentChildFile: a free name taken without claiming it;
  - getSpecialLocation (tempDirectory).getChildFile: a fixed name in the temporary folder;
  - a "/tmp" or "/tmp/..." text in code, a shell line naming /tmp without mktemp, and
    os.path.join (tempfile.gettempdir(), ...).

  check_scratch_folders.py <source dir>   the check
  check_scratch_folders.py --self-test    the check finds each kind of fixed path
"""
import os
import re
import sys
import tempfile

SCANNED_FOLDERS = {"tests", "input_tests", "fuzz", "bench", "test_support", "scripts"}
SKIPPED = {".git", "node_modules"}
CPP = (".cpp", ".cc", ".h")
PYTHON = (".py",)
SHELL = (".sh",)

# Fixed names in the temporary folder that are shared on purpose, with the reason.
SHARED_ON_PURPOSE = {
    "test_support/quor_test/ClipboardLock.cpp":
        "the lock file every test program takes, so that one at a time uses the X clipboard",
    "scripts/check_scratch_folders.py": "this check's own patterns and self-test",
}

CPP_RULES = [
    (re.compile(r"getNonexistentChildFile\s*\("), "getNonexistentChildFile takes a free name without claiming it"),
    (re.compile(r"tempDirectory\s*\)\s*\.\s*getChildFile\s*\("), "a fixed name in the temporary folder"),
    (re.compile(r"[\"']/tmp(?=[/\"'\\])"), "a fixed path in /tmp"),
]
PYTHON_RULES = [
    (re.compile(r"[\"']/tmp(?=[/\"'\\])"), "a fixed path in /tmp"),
    (re.compile(r"os\.path\.join\s*\(\s*tempfile\.gettempdir\s*\(\s*\)"), "a fixed name in the temporary folder"),
]


def without_cpp_comments(text):
    """The text with // and /* */ comments blanked out (line ends kept); strings are kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(text[i:end])
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings_in(relative, text):
    """(line number, reason) of each fixed path in one file's text."""
    found = []
    if relative.endswith(CPP):
        code = without_cpp_comments(text)
        for pattern, reason in CPP_RULES:
            found += [(code.count("\n", 0, m.start()) + 1, reason) for m in pattern.finditer(code)]
    elif relative.endswith(PYTHON):
        for number, line in enumerate(text.splitlines(), 1):
            if line.lstrip().startswith("#"):
                continue
            found += [(number, reason) for pattern, reason in PYTHON_RULES if pattern.search(line)]
    elif relative.endswith(SHELL):
        for number, line in enumerate(text.splitlines(), 1):
            code = line.lstrip()
            if code.startswith("#"):
                continue
            if re.search(r"/tmp\b", code) and "mktemp" not in code:
                found.append((number, "a path in /tmp not made by mktemp"))
    return sorted(found)


def scanned_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith("build"))
        parts = os.path.relpath(folder, root).split(os.sep)
        if not SCANNED_FOLDERS.intersection(parts):
            continue
        for f in sorted(files):
            if f.endswith(CPP + PYTHON + SHELL):
                yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def check(root):
    problems = []
    count = 0
    for relative in scanned_files(root):
        count += 1
        if relative in SHARED_ON_PURPOSE:
            continue
        with open(os.path.join(root, relative), errors="replace") as f:
            text = f.read()
        problems += ["%s:%d: %s" % (relative, line, reason) for line, reason in findings_in(relative, text)]
    return count, problems


SELF_TEST_FILES = {
    # Each names a fixed path in the temporary folder once.
    "area/tests/Free.cpp": 'auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("x", "");\n',
    "area/fuzz/Fixed.cc": 'const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)\n    .getChildFile ("fuzz-root");\n',
    "area/bench/Literal.cpp": 'int main() { juce::File ("/tmp/bench").createDirectory(); }\n',
    "area/tests/Folder.cpp": 'EXPECT_TRUE (setFolder ("/tmp"));\n',
    "area/tests/Script.cpp": 'run ("W.setFolder(\\"/tmp\\"); z.writestr(zipfile.ZipInfo(\'/tmp/x\'), \'\')");\n',
    "area/tests/run_test.py": 'import os\nwork = "/tmp/quor-run"\n',
    "area/tests/joined.py": 'import os, tempfile\nwork = os.path.join(tempfile.gettempdir(), "quor")\n',
    "scripts/bad.sh": '#!/bin/sh\nwork="${TMPDIR:-/tmp}/quor-work"\n',
    # None of these does.
    "area/tests/Good.cpp": '// Writes to /tmp/nothing: a comment\n/* "/tmp/x" in a comment */\n'
                           'const auto f = quor::test::createUniqueTemporaryFolder ("good");\n'
                           'const auto url = "http://host/tmp/x"; auto raw = R"(a "quoted" text)";\n'
                           'const char q = \'"\'; const auto t = juce::File::getSpecialLocation (juce::File::tempDirectory);\n',
    "area/tests/good.py": '# work = "/tmp/x"\nimport tempfile\nwork = tempfile.mkdtemp(prefix="quor-")\n',
    "scripts/good.sh": '#!/bin/sh\n# not /tmp/x\nwork="$(mktemp -d "${TMPDIR:-/tmp}/quor.XXXXXX")"\n',
    "area/src/Library.cpp": 'juce::File ("/tmp/not-a-test");\n',  # not a test, harness or bench
    "test_support/quor_test/ClipboardLock.cpp": 'return "/tmp/quor-test-clipboard.lock";\n',
}

SELF_TEST_EXPECTED = [
    "area/bench/Literal.cpp:1: a fixed path in /tmp",
    "area/fuzz/Fixed.cc:1: a fixed name in the temporary folder",
    "area/tests/Folder.cpp:1: a fixed path in /tmp",
    "area/tests/Free.cpp:1: getNonexistentChildFile takes a free name without claiming it",
    "area/tests/Script.cpp:1: a fixed path in /tmp",
    "area/tests/Script.cpp:1: a fixed path in /tmp",
    "area/tests/joined.py:2: a fixed name in the temporary folder",
    "area/tests/run_test.py:2: a fixed path in /tmp",
    "scripts/bad.sh:2: a path in /tmp not made by mktemp",
]


def run_self_test(files, expected, check_tree):
    """Writes the files (relative path -> text) below a new temporary folder, runs check_tree on
    it (giving a count and the problems) and compares the sorted problems with the expected
    ones; 0 when they agree. Shared by the source checks of scripts/."""
    with tempfile.TemporaryDirectory() as root:
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        _, problems = check_tree(root)
    ok = sorted(problems) == expected
    print("self-test", "passed" if ok else "FAILED:\n  found    %s\n  expected %s" % (sorted(problems), expected))
    return 0 if ok else 1


def self_test():
    return run_self_test(SELF_TEST_FILES, SELF_TEST_EXPECTED, check)


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    count, problems = check(os.path.realpath(argv[1]))
    print("%d test, fuzz, bench and script files checked for fixed paths in the temporary folder" % count)
    for p in problems:
        print("fixed path in the temporary folder (make a folder of its own, see tools/platform/UniqueFolder.h): " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
