#!/usr/bin/env python3
"""Checks that every libFuzzer program sees the code its inputs reach.

A fuzz program whose reader was compiled without libFuzzer's coverage instrumentation still
runs, but blind: every input looks alike, so a long run explores nothing. This check runs each
libFuzzer program of a build folder (the fuzz.<name>.libfuzzer tests) once over its inputs
(-runs=0), reads what libFuzzer reports,

  INFO: Loaded 1 modules   (31337 inline 8-bit counters): ...
  #20     INITED cov: 4242 ft: 5120 corp: 20/3Kb ...

and fails a program whose coverage over its own seeds ("cov:", the code edges the seeds
reached) is below its floor in fuzz_coverage_floors.txt beside this script, a program without
a floor, and a floor of a program the build no longer has.

  check_fuzz_coverage.py <build dir>   the check (ctest lists the programs and their inputs)
  check_fuzz_coverage.py --self-test   the check fails a blind program and a missing floor
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

FLOORS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "fuzz_coverage_floors.txt")
SUFFIX = ".libfuzzer"
COUNTERS = re.compile(r"INFO: Loaded \d+ modules?\s+\((\d+) inline 8-bit counters\)")
COVERAGE = re.compile(r"#\d+\s+(?:INITED|DONE)\s+cov: (\d+)")


def read_floors(text):
    """The table: one program a line, its name and its floor; '#' starts a note."""
    floors = {}
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) != 2 or not line[1].isdigit():
            raise ValueError("line %d: expected '<program> <floor>', got %r" % (number, " ".join(line)))
        floors[line[0]] = int(line[1])
    return floors


def measure(output):
    """(inline 8-bit counters, coverage reached) from a libFuzzer program's output; None if absent."""
    counters = [int(c) for c in COUNTERS.findall(output)]
    coverage = [int(c) for c in COVERAGE.findall(output)]
    return (sum(counters) if counters else None, max(coverage) if coverage else None)


def verdicts(measured, floors):
    """One line per problem: a program below its floor, without a floor, unreadable, or gone."""
    problems = []
    for program in sorted(measured):
        counters, coverage, status = measured[program]
        if counters is None or coverage is None:
            problems.append("%s: no coverage report (exit status %s)" % (program, status))
        elif program not in floors:
            problems.append("%s: no floor in %s (measured cov: %d, %d counters)"
                            % (program, os.path.basename(FLOORS), coverage, counters))
        elif coverage < floors[program]:
            problems.append("%s: cov: %d over its seeds, below its floor %d (%d counters): is its "
                            "reader still compiled with the fuzzing instrumentation?"
                            % (program, coverage, floors[program], counters))
    for program in sorted(set(floors) - set(measured)):
        problems.append("%s: has a floor but no libFuzzer program in this build" % program)
    return problems


def libfuzzer_tests(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1", "-L", "fuzz"], cwd=build,
                             check=True, capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(listing).get("tests", []):
        if not test.get("name", "").endswith(SUFFIX):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(os.environ)
        for entry in properties.get("ENVIRONMENT", []):
            key, _, value = entry.partition("=")
            environment[key] = value
        name = test["name"][len("fuzz."):-len(SUFFIX)]
        # Artifacts go to the program's own prefix (its test's argument), never the source tree.
        # ctest leaves the command out when the program is not built.
        tests.append((name, test.get("command"), properties.get("WORKING_DIRECTORY", build), environment))
    return tests


def run(test):
    name, command, folder, environment = test
    if not command:
        return name, (None, None, "none: the program is not built")
    result = subprocess.run(command, cwd=folder, env=environment, capture_output=True, text=True,
                            errors="replace", timeout=600)
    counters, coverage = measure(result.stdout + result.stderr)
    return name, (counters, coverage, result.returncode)


def self_test():
    blind = ("INFO: Loaded 1 modules   (201 inline 8-bit counters): 201 [0x1, 0x2),\n"
             "#2\tINITED cov: 10 ft: 11 corp: 1/1b exec/s: 0 rss: 30Mb\n#2\tDONE   cov: 10 ft: 11\n")
    seeing = ("INFO: Loaded 2 modules   (90000 inline 8-bit counters): 60000 [0x1, 0x2), 30000 [0x3, 0x4),\n"
              "#9\tINITED cov: 1500 ft: 2100 corp: 9/2Kb exec/s: 0 rss: 60Mb\n#9\tDONE   cov: 1510 ft: 2101\n")
    floors = read_floors("# program floor\nquor-a-fuzzer 700\nquor-b-fuzzer 700  # reaches 1,510\n"
                         "quor-gone-fuzzer 5\n")
    measured = {"quor-a-fuzzer": measure(blind) + (0,), "quor-b-fuzzer": measure(seeing) + (0,),
                "quor-new-fuzzer": measure(seeing) + (0,), "quor-broken-fuzzer": measure("Segmentation fault\n") + (-11,)}
    problems = verdicts(measured, floors)
    ok = measure(seeing) == (90000, 1510) and measure(blind) == (201, 10)
    ok = ok and [p.split(":")[0] for p in problems] == ["quor-a-fuzzer", "quor-broken-fuzzer", "quor-new-fuzzer",
                                                        "quor-gone-fuzzer"]
    try:
        read_floors("quor-a-fuzzer many\n")
        ok = False
    except ValueError:
        pass
    print("self-test", "passed" if ok else "FAILED: %s" % problems)
    return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    with open(FLOORS) as f:
        floors = read_floors(f.read())
    tests = libfuzzer_tests(argv[1])
    if not tests:
        print("no libFuzzer programs in %s (configured with -DQUOR_BUILD_FUZZERS=ON and clang?)" % argv[1])
        return 1
    workers = max(1, min(4, (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        measured = dict(pool.map(run, tests))
    for program in sorted(measured):
        counters, coverage, _ = measured[program]
        print("%-44s counters %8s  cov %6s  floor %s" % (program, counters, coverage, floors.get(program, "-")))
    problems = verdicts(measured, floors)
    for p in problems:
        print("FAILED " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
