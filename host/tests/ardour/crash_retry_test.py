#!/usr/bin/env python3
"""The Ardour test runs its first process again only when Ardour crashed before loading the
plug-in, at most twice, and fails on every other crash: ardour_session_test.py driven through
crashing_ardour_lua.py, which dies from SIGSEGV where each case's plan says."""

import argparse
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
RETRIED = "before it loaded the plug-in, in its own code; running it again on a new session folder"
CRASHED = "Ardour session (create): it ended (died from signal 11 (SIGSEGV)) before reporting done"

# (plan, creating runs, runs again reported, whether the test passes). The last case runs the real
# Ardour after its planned crash, which may itself crash in Ardour's own code now and then, as the
# test allows: there each such crash adds one creating run and one report of it.
CASES = [
    ("before,after", 2, 1, False),          # Ardour's own crash is run again; one after loading fails
    ("before,before,before", 3, 2, False),  # never more than twice again
    ("after", 1, 0, False),                 # a crash once the plug-in may be loaded is the plug-in's
    ("before", 2, 1, True),                 # and the run again goes on to pass on a new folder
]
REAL_RUNS = {"before"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True)
    args = parser.parse_args()
    failures = []
    for plan, runs, retried, passes in CASES:
        with tempfile.TemporaryDirectory(prefix="quor-crash-retry-") as work:
            count = os.path.join(work, "count")
            # The session test keeps the files of a failed run for a look, in the temporary
            # folder: the failures meant here keep them in this case's folder, which goes.
            env = dict(os.environ, QUOR_CRASH_PLAN=plan, QUOR_CRASH_COUNT=count, TMPDIR=work)
            done = subprocess.run([sys.executable, os.path.join(here, "ardour_session_test.py"),
                                   "--bundle", args.bundle,
                                   "--ardour-lua", os.path.join(here, "crashing_ardour_lua.py")],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, errors="replace", timeout=600)
            out = done.stdout
            seen_runs = int(open(count).read()) if os.path.exists(count) else 0
            reported = out.count(RETRIED)
            if plan in REAL_RUNS and reported > retried and seen_runs - runs == reported - retried:
                runs, retried = seen_runs, reported   # the real Ardour's own crash, run again
                print(f"plan {plan}: the real Ardour crashed in its own code {reported - retried} time(s) more")
            seen = {
                "creating runs": (seen_runs, runs),
                "runs again reported": (reported, retried),
                "passed": (done.returncode == 0, passes),
                "failed on the crash": (CRASHED in out, not passes),
            }
            wrong = {k: v for k, v in seen.items() if v[0] != v[1]}
            status = "ok" if not wrong else "WRONG " + ", ".join(f"{k}: {a} (expected {b})" for k, (a, b) in wrong.items())
            print(f"plan {plan}: {status}")
            if wrong:
                failures.append(f"plan {plan}: {wrong}\n{out}")
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
