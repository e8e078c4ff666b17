#!/usr/bin/env python3
"""Checks that the product's code turns bytes into text only through quor::utf8::toText
(tools/text/Utf8.h), which refuses what is not well-formed UTF-8.

juce::String::fromUTF8 keeps whatever bytes it is given (a release build does not check them),
and JUCE's own check, CharPointer_UTF8::isValidString, lets overlong forms and UTF-16
surrogates through and runs past a sequence cut at the end. A new call of either in the
product's code fails this check, unless it is one of the sites below, where the bytes are the
program's own (a text the code wrote, a piece of a text already checked whole, a literal), each
with its reason and its number of calls.

Looked at: the C++ sources of the product (comments are skipped); the sources below every
tests/, input_tests/, fuzz/, bench/ and test_support/ folder are not, as test code builds the
malformed bytes it feeds the readers.

  check_utf8_reads.py <source dir>   the check
  check_utf8_reads.py --self-test    the check finds a new call and a changed count
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_scratch_folders import run_self_test, without_cpp_comments  # noqa: E402

SKIPPED_FOLDERS = {"tests", "input_tests", "fuzz", "bench", "test_support", ".git", "node_modules"}
CPP = (".cpp", ".cc", ".h")
RAW_CALL = re.compile(r"\b(fromUTF8|isValidString)\s*\(")

# Sites where the bytes are the program's own: file -> (number of calls, reason).
ALLOWED = {
    "tools/text/Utf8.cpp": (1, "the strict helper itself, after its check"),
    "tools/text/StringBuilder.cpp": (1, "the builder's own buffer, filled from texts"),
    "tools/text/TextReplacements.cpp": (1, "a text with replacements made, built from a juce::String"),
    "tools/platform/ContainedPath.cpp": (1, "the parts of a name the path check has already checked"),
    "tools/platform/ApplicationDataFolder.cpp": (1, "the test programs' folder variable"),
    "tools/simple_css/StyleTypes.cpp": (2, "pieces of a style sheet's juce::String"),
    "tools/dispatch/HashedCharPtr.cpp": (1, "ids written in the code or cut from a juce::String"),
    "tools/markdown/MarkdownReader.cpp": (2, "pieces of a page the reader checked whole at its start"),
    "tools/markdown/tool/MarkdownTool.cpp": (1, "the page goes to the parser, which checks it strictly and names the line"),
    "tools/valuetree/BoundedXmlReader.cpp": (3, "the document checked strictly just before; references and names cut from it"),
    "nodeflow/core/ParameterDescription.h": (1, "a name that setName kept from a juce::String"),
    "modules/sampler/SfzImporter.cpp": (1, "pieces of a text checked whole when it was read"),
    "components/presets/PresetFavorites.cpp": (1, "the favourites writer's own text"),
    "components/presets/PresetBrowser.cpp": (1, "a literal"),
    "scripting/api_objects/ScriptBroadcaster.cpp": (1, "a kept result text, copied whole characters only"),
    "scripting_base/builtins/StringClass.cpp": (1, "pieces of a script's text cut at character boundaries"),
    "scripting_base/builtins/ScriptValueGraph.cpp": (1, "JUCE's JSON writer's output"),
    "compression/embed_tool/EmbedFrameMain.cc": (1, "the build's generator, whose arguments CMake writes"),
}


def calls_in(text):
    """Line numbers of the raw calls in one file's code."""
    code = without_cpp_comments(text)
    return [code.count("\n", 0, m.start()) + 1 for m in RAW_CALL.finditer(code)]


def scanned_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        for f in sorted(files):
            if f.endswith(CPP):
                yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def check(root, allowed):
    problems = []
    count = 0
    found = {}
    for relative in scanned_files(root):
        count += 1
        with open(os.path.join(root, relative), errors="replace") as f:
            lines = calls_in(f.read())
        if lines:
            found[relative] = lines
    for relative, lines in sorted(found.items()):
        expected = allowed.get(relative, (0, ""))[0]
        if relative not in allowed:
            problems += ["%s:%d: a raw UTF-8 read; use quor::utf8::toText" % (relative, line) for line in lines]
        elif len(lines) != expected:
            problems.append("%s: %d raw UTF-8 reads where %d are allowed (%s); use quor::utf8::toText or mend the list"
                            % (relative, len(lines), expected, allowed[relative][1]))
    for relative, (expected, reason) in sorted(allowed.items()):
        if relative not in found and os.path.exists(os.path.join(root, relative)):
            problems.append("%s: allowed %d raw UTF-8 reads (%s) but has none: take it off the list" % (relative, expected, reason))
    return count, problems


SELF_TEST_FILES = {
    "area/New.cpp": 'auto t = juce::String::fromUTF8 (data, (int) size);\n',
    "area/Lenient.cpp": 'if (juce::CharPointer_UTF8::isValidString (p, n)) {}\n',
    "area/Counted.cpp": 'a = juce::String::fromUTF8 (x);\nb = juce::String::fromUTF8 (y);\n',
    "area/Own.cpp": '// juce::String::fromUTF8 (x) in a comment\nconst auto s = juce::String::fromUTF8 ("literal");\n',
    "area/Gone.cpp": 'int nothing = 0;\n',
    "area/tests/Feeds.cpp": 'const auto s = juce::String::fromUTF8 (bytes, 3);\n',
    "area/Strict.cpp": 'quor::utf8::toText (data, size, text);\n',
}
SELF_TEST_ALLOWED = {
    "area/Own.cpp": (1, "a literal"),
    "area/Counted.cpp": (1, "one site"),
    "area/Gone.cpp": (1, "a site since mended"),
}
SELF_TEST_EXPECTED = [
    "area/Counted.cpp: 2 raw UTF-8 reads where 1 are allowed (one site); use quor::utf8::toText or mend the list",
    "area/Gone.cpp: allowed 1 raw UTF-8 reads (a site since mended) but has none: take it off the list",
    "area/Lenient.cpp:1: a raw UTF-8 read; use quor::utf8::toText",
    "area/New.cpp:1: a raw UTF-8 read; use quor::utf8::toText",
]


def self_test():
    return run_self_test(SELF_TEST_FILES, SELF_TEST_EXPECTED, lambda root: check(root, SELF_TEST_ALLOWED))


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    count, problems = check(os.path.realpath(argv[1]), ALLOWED)
    print("%d product sources checked for raw UTF-8 reads" % count)
    for p in problems:
        print("raw UTF-8 read (bytes from outside go through quor::utf8::toText, tools/text/Utf8.h): " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
