#!/usr/bin/env python3
"""Stands in for ardour7-lua in crash_retry_test.py: runs the real program, and for the session
creating script (create_session.lua) dies from SIGSEGV where the plan says, as Ardour does when its
own code crashes.

QUOR_CRASH_PLAN is a comma-separated list, one entry per run of the creating script, in order:
  before  die once the script has created the session and found the plug-in (plugin_info),
          before the plug-in's library is loaded
  after   die once the script says it loads the plug-in (loading_plugin)
  run     let the real program run
Runs past the list's end are "run". QUOR_CRASH_COUNT names a file that counts the creating runs.
"""

import os
import resource
import signal
import subprocess
import sys

REAL = os.environ.get("QUOR_REAL_ARDOUR_LUA", "ardour7-lua")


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

    crash_at = {"before": "QUOR\tplugin_info", "after": "QUOR\tloading_plugin"}[action]
    child = subprocess.Popen([REAL] + sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, errors="replace")
    for line in child.stdout:
        sys.stdout.write(line)
        if line.startswith(crash_at):
            child.kill()
            child.wait()
            die_from_sigsegv()
    sys.exit(child.wait())


if __name__ == "__main__":
    main()
