#!/usr/bin/python3
"""Replays edit scripts on plain Python strings, independently of the C++ text model.

Input (JSON file): a list of scripts {"text": [code points], "steps": [{"caret": [line, col],
"anchor": [line, col], "content": [code points]}]}. A content ending in 8 (backspace) or
0x1002E (delete) first extends an empty selection by one character. Output (stdout): the
final text of every script as a list of code points.
"""
import json
import sys

BACKSPACE = 8
DELETE = 0x1002E


def line_count(text):
    # A code document has no line when empty, else one more line than line feeds.
    return 0 if text == "" else text.count("\n") + 1


def offset_of(text, point):
    lines = text.split("\n")
    line, column = point
    if line < 0:
        return 0
    if line >= len(lines):
        return len(text)
    return sum(len(l) + 1 for l in lines[:line]) + max(0, min(column, len(lines[line])))


def line_length(text, line):
    lines = text.split("\n")
    return len(lines[line]) if 0 <= line < len(lines) else 0


def resolve(text, caret, anchor, content):
    if content and ord(content[-1]) == BACKSPACE:
        if caret == anchor:
            line, column = caret
            if column > 0:
                caret = (line, column - 1)
            elif line > 0:
                caret = (line - 1, line_length(text, line - 1))
        return caret, anchor, ""
    if content and ord(content[-1]) == DELETE:
        if caret == anchor:
            line, column = caret
            if column < line_length(text, line):
                caret = (line, column + 1)
            elif line < line_count(text):
                caret = (line + 1, 0)
        return caret, anchor, ""
    return caret, anchor, content


def replay(script):
    text = "".join(map(chr, script["text"]))
    for step in script["steps"]:
        content = "".join(map(chr, step["content"]))
        caret, anchor, content = resolve(text, tuple(step["caret"]), tuple(step["anchor"]), content)
        start, end = sorted([caret, anchor])
        a, b = offset_of(text, start), offset_of(text, end)
        text = text[:a] + content + text[b:]
    return [ord(c) for c in text]


with open(sys.argv[1], encoding="utf-8") as f:
    scripts = json.load(f)

json.dump([replay(s) for s in scripts], sys.stdout)
