#!/usr/bin/env python3
"""Checks that the product's code turns bytes into text only through quor::utf8::toText
(tools/text/Utf8.h), which refuses what is not well-formed UTF-8.

juce::String::fromUTF8 keeps whatever bytes it is given (a release build does not check them),
and JUCE's own check, CharPointer_UTF8::isValidString, lets overlong forms and UTF-16
surrogates through and runs past a sequence cut at the end. A juce::String made from a
std::string (or from its c_str() or data()) takes the bytes unchecked as well, and so does one
made from a program's argv, directly or through CharPointer_UTF8, and any CharPointer_UTF8
made from a pointer rather than a literal. std::string values are told
from other names by their declarations in the file and in the header of the same name beside
it (a variable, a parameter, a member or a function returning one). A new read of any of these
kinds in the product's code fails this check, unless it is one of the sites below, where the bytes are the
program's own (a text the code wrote, a piece of a text already checked whole, a literal), each
with its reason and its number of calls.

Looked at: the C++ sources of the product (comments are skipped); the sources below every
tests/, input_tests/, fuzz/, bench/ and test_support/ folder are not, as test code builds the
malformed bytes it feeds the readers.

  check_utf8_reads.py <source dir>   the check
  check_utf8_reads.py --self-test    the check finds a new read of each kind and a changed count
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_scratch_folders import run_self_test, without_cpp_comments  # noqa: E402

SKIPPED_FOLDERS = {"tests", "input_tests", "fuzz", "bench", "test_support", ".git", "node_modules"}
CPP = (".cpp", ".cc", ".h")
RAW_CALL = re.compile(r"\b(fromUTF8|isValidString)\s*\(")
# A juce::String made from a std::string temporary: juce::String (std::string (p, n)).
FROM_STD_TEMPORARY = re.compile(r"\bString\s*(?:\w+\s*)?[({]\s*std::(?:string|string_view)\s*[({]")
# A program argument as text without the strict check.
FROM_ARGV = re.compile(r"\b(?:CharPointer_UTF8|String)\s*(?:\w+\s*)?[({]\s*(?:juce::)?(?:CharPointer_UTF8\s*\(\s*)?argv\b")
# Any other CharPointer_UTF8 made from a pointer (not from a literal): JUCE reads the bytes as
# UTF-8 unchecked.
FROM_POINTER = re.compile(r"\bCharPointer_UTF8\s*(?:\w+\s*)?[({](?!\s*(?:[\")}]|argv\b|nullptr\b))")
# A juce::String made from a name (a variable, a member chain's last name, a call, or the
# c_str() or data() of one): constructed with it, declared with it, or a one-line function
# returning a juce::String that returns it. The name decides.
NAME_VALUE = r"((?:\w+\s*(?:::|\.|->)\s*)*\w+)\s*(\(\s*\))?\s*(?:\.\s*(?:c_str|data)\s*\(\s*\)\s*)?"
FROM_NAME = [re.compile(r"\bString\s*(?:\w+\s*)?[({]\s*" + NAME_VALUE + r"[)},]"),
             re.compile(r"\bString\s+\w+\s*=\s*" + NAME_VALUE + r";"),
             re.compile(r"\bString\s+(?:\w+::)*\w+\s*\([^()]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{\s*return\s+" + NAME_VALUE + r";")]
# Names declared with a std::string type: variables, parameters, members, functions; the
# character after the name tells a function ("(") from the others.
STD_STRING_DECLARATION = re.compile(r"\bstd::(?:string|string_view)\b\s*(?:const\s*)?[&*]{0,2}\s*((?:\w+::)*\w+)\s*([;=({,)\[])")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# Sites where the bytes are the program's own: file -> (number of calls, reason).
ALLOWED = {
    "tools/text/Utf8.cpp": (1, "the strict helper itself, after its check"),
    "tools/text/StringBuilder.cpp": (1, "the builder's own buffer, filled from texts"),
    "tools/text/TextReplacements.cpp": (1, "a text with replacements made, built from a juce::String"),
    "tools/platform/ContainedPath.cpp": (3, "the parts of a name the path check has already checked"),
    "tools/platform/ApplicationDataFolder.cpp": (1, "the test programs' folder variable"),
    "tools/platform/KeptText.cpp": (1, "JUCE's check asked which reading JUCE's file reader makes; the text comes from the strict reader or the replacing one"),
    "tools/simple_css/StyleTypes.cpp": (3, "pieces of a style sheet's juce::String, cut at ASCII bytes"),
    "tools/dispatch/HashedCharPtr.cpp": (1, "ids written in the code or cut from a juce::String"),
    "tools/markdown/MarkdownReader.cpp": (2, "pieces of a page the reader checked whole at its start"),
    "tools/markdown/tool/MarkdownTool.cpp": (1, "the page goes to the parser, which checks it strictly and names the line"),
    "tools/valuetree/BoundedXmlReader.cpp": (5, "the document checked strictly just before; references and names cut from it; "
                                                "the reading and writing ends of a character reference's own encoding buffer"),
    "tools/code_editor/FaustLibraryTokenProvider.cpp": (1, "the library table's literals"),
    "tools/code_editor/GlyphArrangementArray.cpp": (1, "a place inside a laid-out juce::String"),
    "components/node_editors/RangeComponent.cpp": (1, "the rest of a typed juce::String after its number"),
    "nodeflow/core/RuntimeTargetConnection.cpp": (1, "a hash of a name's code points, no text made"),
    "scripting/processors/AudioCallbackStops.cpp": (1, "a stop report's fixed-storage text, written by the engine"),
    "scripting_base/engine/ScriptErrorText.h": (1, "the error's fixed-storage text, copied whole characters only"),
    "scripting_base/engine/ScriptTokenReader.cpp": (3, "a comment cut from the script's juce::String at ASCII marks"),
    "nodeflow/core/ParameterDescription.h": (1, "a name that setName kept from a juce::String"),
    "modules/sampler/SfzImporter.cpp": (1, "pieces of a text checked whole when it was read"),
    "components/presets/PresetBrowser.cpp": (1, "a literal"),
    "scripting/api_objects/ScriptBroadcaster.cpp": (1, "a kept result text, copied whole characters only"),
    "scripting_base/builtins/StringClass.cpp": (2, "pieces of a script's text cut at character boundaries; a writer into the method's own buffer"),
    "scripting_base/builtins/ScriptValueGraph.cpp": (1, "JUCE's JSON writer's output"),
    "compression/embed_tool/EmbedFrameMain.cc": (1, "the build's generator, whose arguments CMake writes"),
}


def std_string_names(code):
    """The names the code declares with a std::string or std::string_view type."""
    return {m.group(1).split("::")[-1] for m in STD_STRING_DECLARATION.finditer(code)}


class HeaderNames:
    """The std::string names the headers a file includes declare: functions, and members
    (a name followed by ";", "=" or "{"). Parameter names of a header are not taken, and a
    member counts only when reached through an object (x.name, p->name), so that a local
    variable of the same name in the file is not mistaken for it."""

    def __init__(self):
        self.functions, self.members = set(), set()

    def add(self, code):
        for m in STD_STRING_DECLARATION.finditer(code):
            name = m.group(1).split("::")[-1]
            if m.group(2) == "(":
                self.functions.add(name)
            elif m.group(2) in ";={":
                self.members.add(name)


def reads_in(text, header_names=None):
    """The raw reads in one file's code as (line, kind), in order: "call" for fromUTF8 and
    isValidString, "std" for a juce::String made from a std::string, "argv" for a program
    argument, "pointer" for another CharPointer_UTF8 made from a pointer. header_names are those of the headers the file includes."""
    code = without_cpp_comments(text)
    names = std_string_names(code)
    header_names = header_names or HeaderNames()
    reads = {}
    for pattern, kind in ((RAW_CALL, "call"), (FROM_ARGV, "argv"), (FROM_STD_TEMPORARY, "std"), (FROM_POINTER, "pointer")):
        for m in pattern.finditer(code):
            reads.setdefault(m.start(), kind)
    for pattern in FROM_NAME:
        for m in pattern.finditer(code):
            chain = re.split(r"\s*(?:::|\.|->)\s*", m.group(1))
            called = m.group(2) is not None
            if called and len(chain) > 1 and chain[-1] in ("c_str", "data"):
                chain, called = chain[:-1], False  # the bytes of the value the chain names
            last = chain[-1]
            if (last in names or (called and last in header_names.functions)
                    or (not called and len(chain) > 1 and last in header_names.members)):
                reads.setdefault(m.start(), "std")
    return [(code.count("\n", 0, position) + 1, kind) for position, kind in sorted(reads.items())]


def scanned_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        for f in sorted(files):
            if f.endswith(CPP):
                yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


READ_KINDS = {
    "call": "a raw UTF-8 read; use quor::utf8::toText",
    "std": "a juce::String made from a std::string's bytes; use quor::utf8::toText",
    "argv": "a program argument read as text unchecked; use quor::utf8::readArguments",
    "pointer": "a raw UTF-8 read through CharPointer_UTF8; use quor::utf8::toText",
}


def included_names(root, relative, text):
    """HeaderNames of the project headers the file includes (by a path from the source root
    or from the file's own folder)."""
    names = HeaderNames()
    for include in INCLUDE.findall(text):
        for candidate in (os.path.join(root, include), os.path.join(root, os.path.dirname(relative), include)):
            if os.path.isfile(candidate):
                with open(candidate, errors="replace") as f:
                    names.add(without_cpp_comments(f.read()))
                break
    return names


def check(root, allowed):
    problems = []
    count = 0
    found = {}
    for relative in scanned_files(root):
        count += 1
        with open(os.path.join(root, relative), errors="replace") as f:
            text = f.read()
        reads = reads_in(text, included_names(root, relative, text))
        if reads:
            found[relative] = reads
    for relative, reads in sorted(found.items()):
        expected = allowed.get(relative, (0, ""))[0]
        if relative not in allowed:
            problems += ["%s:%d: %s" % (relative, line, READ_KINDS[kind]) for line, kind in reads]
        elif len(reads) != expected:
            problems.append("%s: %d raw UTF-8 reads where %d are allowed (%s); use quor::utf8::toText or mend the list"
                            % (relative, len(reads), expected, allowed[relative][1]))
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
    "area/FromTemporary.cpp": 'auto t = juce::String (std::string (p, n));\nconst juce::String u { std::string_view (p) };\n',
    "area/FromVariable.cpp": ('void f (const std::string& bytes)\n{\n    const juce::String t (bytes);\n'
                              '    auto u = juce::String (bytes.c_str());\n    juce::String v = bytes;\n}\n'),
    "area/Loader.h": ('struct Loader\n{\n    std::string errors;\n    static std::string failure();\n'
                      '    void use (const std::string& name);\n};\n'),
    "area/FromHeader.cpp": ('#include "area/Loader.h"\nauto a = juce::String (loaded.errors);\n'
                            'juce::String f() { return Loader::failure(); }\nauto b = juce::String (p->errors.data(), 3);\n'),
    "area/Quiet.cpp": ('#include "area/Loader.h"\njuce::String toString (std::string_view s);\n'
                       'juce::String copy (const juce::String& name) { return juce::String (name); }\n'
                       'auto e = juce::String (errors);\nauto w = juce::String (m.str().c_str());\n'),
    "area/Pointer.cpp": ('const auto* s = glString();\nauto t = juce::String (juce::CharPointer_UTF8 (s));\n'
                         'const juce::String u (juce::CharPointer_UTF8 ("\\xe2\\x80\\xa6"));\njuce::CharPointer_UTF8 none { nullptr };\n'),
    "area/Arguments.cpp": ('int main (int argc, char** argv)\n{\n    const auto first = juce::String (juce::CharPointer_UTF8 (argv[1]));\n'
                           '    const juce::String second (argv[2]);\n    juce::CharPointer_UTF8 third (argv[3]);\n}\n'),
}
SELF_TEST_ALLOWED = {
    "area/Own.cpp": (1, "a literal"),
    "area/Counted.cpp": (1, "one site"),
    "area/Gone.cpp": (1, "a site since mended"),
}
STD = "a juce::String made from a std::string's bytes; use quor::utf8::toText"
ARGUMENT = "a program argument read as text unchecked; use quor::utf8::readArguments"
SELF_TEST_EXPECTED = sorted([
    "area/Arguments.cpp:3: " + ARGUMENT,
    "area/Arguments.cpp:4: " + ARGUMENT,
    "area/Arguments.cpp:5: " + ARGUMENT,
    "area/Counted.cpp: 2 raw UTF-8 reads where 1 are allowed (one site); use quor::utf8::toText or mend the list",
    "area/FromHeader.cpp:2: " + STD,
    "area/FromHeader.cpp:3: " + STD,
    "area/FromHeader.cpp:4: " + STD,
    "area/FromTemporary.cpp:1: " + STD,
    "area/FromTemporary.cpp:2: " + STD,
    "area/FromVariable.cpp:3: " + STD,
    "area/FromVariable.cpp:4: " + STD,
    "area/FromVariable.cpp:5: " + STD,
    "area/Gone.cpp: allowed 1 raw UTF-8 reads (a site since mended) but has none: take it off the list",
    "area/Lenient.cpp:1: a raw UTF-8 read; use quor::utf8::toText",
    "area/Pointer.cpp:2: a raw UTF-8 read through CharPointer_UTF8; use quor::utf8::toText",
    "area/New.cpp:1: a raw UTF-8 read; use quor::utf8::toText",
])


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
