#!/usr/bin/env python3
"""Lists the sections of the plug-in library's functions that run while a host loads it, scans
it, creates an instance, prepares it and renders a few blocks: the list the plug-in's link lays
out first (plugin/start_up_functions.txt, see plugin/CMakeLists.txt).

The library must keep its symbols: configure with -DQUOR_PLUGIN_KEEP_SYMBOLS=ON, build
KlvOrvoViva_VST3 and quor-host, then run

    plugin/list_start_up_functions.py build/host/quor-host <bundle.vst3> plugin/start_up_functions.txt

It runs `quor-host render` and `quor-host info` (which also asks the bus layouts and the
parameters' texts, as a host's scan and its first insert do) under valgrind's callgrind
(Debian's valgrind package), which records every function that runs, with its linker name.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HEADER = """\
# The sections of the plug-in library's functions that run while a host loads, scans, creates,
# prepares and first runs an instance (GCC's section per function). The link places them
# together at the start of the library's code (plugin/CMakeLists.txt), so those steps touch
# few pages of it. Written by plugin/list_start_up_functions.py; a section that no longer
# exists matches nothing, a function missing here only lies where the link puts it by default.
"""


def record_calls(host, bundle, folder, label, arguments):
    """Runs one host command under callgrind and returns the path of its output."""
    output = os.path.join(folder, label + ".callgrind.out")
    environment = dict(os.environ, QUOR_APPDATA_DIR=os.path.join(folder, "appdata"))
    os.makedirs(environment["QUOR_APPDATA_DIR"], exist_ok=True)
    command = ["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no", "--compress-pos=no",
               "--dump-instr=no", "--callgrind-out-file=" + output, host] + arguments
    result = subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    if result.returncode != 0:
        sys.exit("the " + label + " under callgrind failed:\n" + result.stderr[-4000:])

    return output


def host_commands(bundle, folder):
    """The recorded commands: a short render (load, scan, create, prepare, first blocks), then
    what a host asks besides (bus layouts, parameter texts) in `info`."""
    return [("render", ["render", bundle, "--output", os.path.join(folder, "render.wav"), "--seconds", "0.05"]),
            ("info", ["info", bundle])]


def functions_of_library(callgrind_output, library_name):
    """The library's functions in the order the recording names them. Code the recording
    cannot place in a mapped object's text (a library laid out by this list: its first output
    section is not .text) is under "???": its names are taken too, and a name that is not
    the library's matches no section."""
    names, seen, current_object = [], set(), ""

    with open(callgrind_output, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current_object = line[3:].strip()
            elif line.startswith("fn=") and (current_object.endswith(library_name) or current_object == "???"):
                # callgrind marks a recursion depth as name'2; unnamed code is an address.
                name = re.sub(r"'\d+$", "", line[3:].strip())

                if name.startswith("0x") or name in seen:
                    continue

                seen.add(name)
                names.append(name)

    return names


def sections_of(name):
    """The sections (GCC's -ffunction-sections names) that may hold the function: its own;
    for a this-adjusting thunk also the section of the function it calls (GCC puts the thunk
    of a function that is emitted in several objects there, other thunks in their own); for
    the complete-object constructor or destructor (C1, D1, an alias), the base-object one's
    (C2, D2), which names the section; for the cold part of a function, .text.unlikely."""
    if name.endswith(".cold"):
        return [".text.unlikely." + name[: -len(".cold")]]

    target = re.sub(r"^_ZT(?:h n?\d+_|v n?\d+_ n?\d+_)".replace(" ", ""), "_Z", name)
    candidates = [name] if target == name else [name, target]
    base_object = re.sub(r"([CD])1([EI])", r"\g<1>2\g<2>", target)

    if base_object != target:
        candidates.append(base_object)

    return [".text." + c for c in candidates]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host", help="the quor-host program")
    parser.add_argument("bundle", help="the plug-in bundle, its library built with symbols")
    parser.add_argument("output", help="the list to write")
    arguments = parser.parse_args()

    library = os.path.join(arguments.bundle, "Contents", "x86_64-linux")
    libraries = [f for f in os.listdir(library) if f.endswith(".so")] if os.path.isdir(library) else []

    if not libraries:
        sys.exit("no library in " + library)

    names = []

    with tempfile.TemporaryDirectory() as folder:
        for label, command in host_commands(arguments.bundle, folder):
            recorded = functions_of_library(record_calls(arguments.host, arguments.bundle, folder, label, command), libraries[0])
            known = set(names)
            names += [name for name in recorded if name not in known]

    if not names:
        sys.exit("the recording names no function of " + libraries[0] + ": was it built with its symbols?")

    sections = []

    for name in names:
        for section in sections_of(name):
            if section not in sections:
                sections.append(section)

    with open(arguments.output, "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write("\n".join(sections) + "\n")

    print("%d functions in %d sections written to %s" % (len(names), len(sections), arguments.output))


if __name__ == "__main__":
    main()
