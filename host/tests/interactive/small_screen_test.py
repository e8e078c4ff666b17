#!/usr/bin/env python3
"""The editor on a screen too low for it (run on a 1280 x 760 display of its own).

On a main display of scale 1 whose user area is less than 40 pixels higher than the
1120 x 740 editor, the editor opens at 0.85: 952 x 629. quor-host opens the editor in its
interactive mode; its window and a screenshot (which pngcheck must accept) must have that
size. The session runs at 96 kHz in blocks of 128 samples (not the defaults): the hosted
instance must be prepared with them before the first command and play at them. Exits 0
when every check holds, 1 with the failures listed.
"""

import argparse
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from interactive_round_trip import Host, check, failures  # noqa: E402
from own_app_data import use_own_app_data  # noqa: E402


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    args = parser.parse_args()
    use_own_app_data("quor-small-screen-appdata-")

    screen = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    check("1280x760 pixels" in screen, "the display is 1280 x 760")

    host = Host(args.host, args.bundle, ["--rate", "96000", "--block", "128"])
    ready = host.expect(("ready",))
    check(ready == "ready at 96000 Hz, 128 samples a block",
          "the instance is prepared at the command line's rate and block size (got %r)" % ready)
    parts = host.send("window", ("window",)).split(" ")
    w, h = int(parts[4]), int(parts[5])
    check((w, h) == (952, 629), "the editor opens at 0.85: 952 x 629 (got %d x %d)" % (w, h))

    work = tempfile.mkdtemp(prefix="quor-small-screen-")  # this run's own, removed when it ends
    atexit.register(shutil.rmtree, work, True)
    shot = os.path.join(work, "small.png")
    host.send("screenshot " + shot, ("screenshot",))
    check(subprocess.run(["pngcheck", shot], capture_output=True).returncode == 0, "pngcheck accepts the screenshot")
    check(png_size(shot) == (952, 629), "the screenshot is 952 x 629 (got %s)" % (png_size(shot),))

    playing = host.send("play on", ("playing",))
    check(playing == "playing at 96000 Hz, 128 samples a block", "it plays at 96 kHz in blocks of 128 (got %r)" % playing)
    host.send("play off", ("stopped",))

    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host ends cleanly")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1

    print("small screen: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
