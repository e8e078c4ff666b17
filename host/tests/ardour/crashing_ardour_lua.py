#!/usr/bin/env python3
"""Stands in for ardour7-lua in crash_retry_test.py: for the session creating script
(create_session.lua) it prints the lines the real script prints up to a place and dies from SIGSEGV
there, as Ardour does when its own code crashes, where the plan says; every other run is the real
program's.

QUOR_CRASH_PLAN is a comma-separated list, one entry per run of the creating script, in order:
  before  make the session's folder and file, print the lines up to plugin_info and die, before
          the plug-in's library would be loaded
  after   the same, dying after the script's "loading_plugin"
  run     run the real program
Runs past the list's end are "run". The crashes start no Ardour, so that only the runs the plan
lets through meet Ardour's own rare crashes. QUOR_CRASH_COUNT names a file that counts the
creating runs.
"""

import os
import resource
import signal
import sys

REAL = "ardour7-lua"


def die_from_sigsegv():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))   # no core file of this stand-in
    sys.stdout.flush()
    signal.signal(signal.SIGSEGV, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGSEGV)


def main():
    script = sys.argv[1] if len(sys.argv) > 1 else ""
    if os.path.basename(script) != "create_session.lua":
        os.execvp(REAL, [REAL] + sys.argv[1:])

    count_file = os.environ["QUOR_CRASH_COUNT"]
    runs = int(open(count_file).read()) if os.path.exists(count_file) else 0
    with open(count_file, "w") as f:
        f.write(str(runs + 1))
    plan = [p for p in os.environ.get("QUOR_CRASH_PLAN", "").split(",") if p]
    action = plan[runs] if runs < len(plan) else "run"
    if action == "run":
        os.execvp(REAL, [REAL] + sys.argv[1:])

    # As the real script leaves it: the session's folder and file made (argv: script, script
    # folder, session folder, session name, ...).
    session_dir, session_name = sys.argv[3], sys.argv[4]
    os.makedirs(session_dir, exist_ok=True)
    with open(os.path.join(session_dir, session_name + ".ardour"), "w") as f:
        f.write("<Session/>\n")
    lines = ["QUOR\tsession_rate\t48000",
             "QUOR\tplugin_info\tKLV ORVO VIVA\tKELVOR\tFx\tABCDEF019182FAEB4B766C724B6F7663\t-"]
    if action == "after":
        lines += ["QUOR\ttake\tdry\t-\t-", "QUOR\tloading_plugin"]
    print("\n".join(lines))
    die_from_sigsegv()


if __name__ == "__main__":
    main()
