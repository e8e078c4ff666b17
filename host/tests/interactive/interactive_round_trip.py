#!/usr/bin/env python3
"""Real X input on the hosted editor (run on a display of its own: xdotool's input goes to
whatever window is under the pointer).

quor-host runs in its interactive mode with the editor at (0, 0); xdotool drags a knob,
double-clicks it and clicks a button; the host's view of the parameters, the gestures it
heard and screenshots of the editor must show each change, and a host automation move must
reach the knob without an echo. Exits 0 when every check holds, 1 with the failures listed.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

failures = []

# The controls by the names the host sees.
DRIVE = '"Clipper 1 Drive"'
DELTA = '"Delta Listen"'


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "test_support", "python"))
from line_protocol import LineProgram  # noqa: E402


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message, flush=True)


class Host(LineProgram):
    def __init__(self, program, bundle, options=()):
        super().__init__([program, "interactive", bundle] + list(options))

    def value(self, name):
        parts = self.send("get " + name, ("value",)).split(" ")
        return float(parts[2]), parts[3] if len(parts) > 3 else ""

    def gestures(self):
        result = {}
        for line in self.send_list("gestures", "gesture"):
            parts = line.split(" ")
            result[parts[0]] = {"begins": int(parts[2]), "ends": int(parts[4]), "changes": int(parts[6])}
        return result


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)
    time.sleep(0.15)


def region_pixels(png, x, y, w, h):
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    args = parser.parse_args()

    host = Host(args.host, args.bundle)
    host.expect(("ready",))
    parts = host.send("window", ("window",)).split(" ")
    x, y, w, h = (int(v) for v in parts[2:6])
    check((w, h) == (1120, 740), "the editor is 1120 x 740 (got %d x %d)" % (w, h))
    host.send("wait 500")

    work = tempfile.mkdtemp()
    before = os.path.join(work, "before.png")
    host.send("screenshot " + before, ("screenshot",))
    check(subprocess.run(["pngcheck", before], capture_output=True).returncode == 0, "pngcheck accepts the screenshot")

    # The knob "Clipper 1 Drive" sits at (220, 200): press on it and drag right.
    kx, ky = x + 244, y + 224
    value0, _ = host.value(DRIVE)
    xdo("mousemove", "--sync", kx, ky)
    xdo("mousedown", 1)
    for dx in (10, 20, 30, 40):
        xdo("mousemove", "--sync", kx + dx, ky)
    xdo("mouseup", 1)
    host.send("wait 500")

    dragged, text = host.value(DRIVE)
    check(dragged > value0, "the drag moves the host parameter (%f -> %f)" % (value0, dragged))
    g = host.gestures().get("Clipper_1_Drive", {"begins": 0, "ends": 0, "changes": 0})
    check(g["begins"] == 1 and g["ends"] == 1, "one gesture for the drag (%s)" % g)
    check(g["changes"] >= 1, "the drag's changes reach the host (%s)" % g)

    after = os.path.join(work, "after.png")
    host.send("screenshot " + after, ("screenshot",))
    check(region_pixels(before, 220, 200, 48, 48) != region_pixels(after, 220, 200, 48, 48), "the knob is drawn at its new value")

    # A double click restores the default (0).
    xdo("mousemove", "--sync", kx, ky)
    xdo("click", "--repeat", 2, "--delay", 60, 1)
    host.send("wait 500")
    reset, _ = host.value(DRIVE)
    check(abs(reset - 0.0) < 1e-6, "a double click restores the default (got %f)" % reset)

    # Host automation moves the knob, and nothing comes back as a gesture or a change.
    counts = host.gestures().get("Clipper_1_Drive", {"begins": 0, "ends": 0, "changes": 0})
    host.send("set %s 0.5" % DRIVE)
    host.send("wait 500")
    automated, text = host.value(DRIVE)
    check(abs(automated - 0.5) < 1e-4, "host automation sets the parameter (got %f)" % automated)
    check(text.startswith("6"), "the plug-in names the automated value 6 dB of drive (got %s)" % text)
    echoed = host.gestures().get("Clipper_1_Drive", {"begins": 0, "ends": 0, "changes": 0})
    check(echoed["begins"] == counts["begins"] and echoed["changes"] == counts["changes"],
          "no echo of the host's change (%s -> %s)" % (counts, echoed))
    moved = os.path.join(work, "moved.png")
    host.send("screenshot " + moved, ("screenshot",))
    check(region_pixels(before, 220, 200, 48, 48) != region_pixels(moved, 220, 200, 48, 48), "the knob follows the host")

    # A button toggles: "Delta Listen" at (460, 660).
    delta0, _ = host.value(DELTA)
    xdo("mousemove", "--sync", x + 480, y + 672)
    xdo("click", 1)
    host.send("wait 500")
    delta1, _ = host.value(DELTA)
    check(delta0 == 0.0 and delta1 == 1.0, "a click toggles the button (%f -> %f)" % (delta0, delta1))

    # Audio in real time while the editor is open.
    host.send("play on", ("playing",))
    host.send("wait 500")
    stopped = host.send("play off", ("stopped",)).split(" ")
    check(int(stopped[1]) > 10, "audio ran in real time (%s blocks)" % stopped[1])

    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host ends cleanly")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1

    print("interactive round trip: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
