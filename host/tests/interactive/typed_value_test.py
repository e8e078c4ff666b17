#!/usr/bin/env python3
"""Values typed into the product's knobs on a real X display (run it on a display of its own:
xdotool's input goes to whatever window is under the pointer).

quor-host runs in its interactive mode with the editor at (0, 0). For each case of the table a
Shift-click opens the knob's text box, xdotool types the text and Return, and:
- the host's parameter reaches the value the text names, in one gesture and with no change
  outside it; a number written with a decimal comma ("6,5", as a German or French keyboard
  user types it) names the same value as with a point;
- the knob is drawn as the host's own automation to that value draws it (the picture of the
  knob and its readout after the typing equals the one after the host sets the value).
Every state is waited for by asking the host again, up to a generous limit that fails the
run naming the state. Exits 0 when every check holds, 1 with the failures listed.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from interactive_round_trip import Host, check, differ, failures, region_pixels, xdo  # noqa: E402
from own_app_data import use_own_app_data  # noqa: E402

# Host name, the knob's place in the editor, the text typed, the normalised value it names
# (the knob's range min..max), and the normalised value the knob starts from.
# Each start is away from the knob's default, so the knob is drawn anew when it is set.
CASES = [
    ("Clipper 1 Drive", 220, 200, "6,5", 6.5 / 12.0, 0.25),
    ("Input Gain", 40, 240, "-0,5", (12.0 - 0.5) / 24.0, 1.0),
    ("Output Trim", 952, 240, "2,5 dB", (12.0 + 2.5) / 24.0, 0.25),
    ("Clipper 2 Drive", 560, 200, "3.5", 3.5 / 6.0, 0.25),
    ("Clipper 1 Ceiling", 220, 280, "-7,5dB", (12.0 - 7.5) / 12.0, 0.25),
]

OUTSIDE = (1100, 720)  # no control there: the pointer waits here while pictures are compared


def drawn_alike(host, shot, area, away_from):
    """Takes the screenshot shot twice; true when the area is the same in both and differs from
    that of the picture away_from (the area has settled on something new)."""
    host.send("screenshot " + shot, ("screenshot",))
    first = region_pixels(shot, *area)
    host.send("screenshot " + shot, ("screenshot",))
    second = region_pixels(shot, *area)
    return first == second and second != region_pixels(away_from, *area)


def drawn_as(shot, reference, area):
    """True when the area of the two pictures shows the same thing: no pixel differs by more than
    2% (the knob's arc and pointer drawn from 6.5 and from the host's nearest float 6.5000005
    differ in a few edge pixels by less; a readout of another number differs by far more)."""
    crops = []
    for png in (shot, reference):
        crop = png + ".area.png"
        subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (area[2], area[3], area[0], area[1]), "+repage", crop], check=True)
        crops.append(crop)
    result = subprocess.run(["compare", "-fuzz", "2%", "-metric", "AE"] + crops + ["null:"], capture_output=True, text=True)
    return (result.stderr or result.stdout).strip().split(" ")[0] == "0"


def quoted(name):
    return '"%s"' % name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    args = parser.parse_args()
    work = use_own_app_data("quor-typed-value-")

    host = Host(args.host, args.bundle)
    host.expect(("ready",))
    parts = host.send("window", ("window",)).split(" ")
    x, y = int(parts[2]), int(parts[3])

    for name, kx, ky, text, expected, start in CASES:
        area = (kx, ky, 128, 72)
        xdo("mousemove", "--sync", x + OUTSIDE[0], y + OUTSIDE[1])
        at_default = os.path.join(work, "default.png")
        host.send("screenshot " + at_default, ("screenshot",))
        host.send("set %s %f" % (quoted(name), start))
        started = os.path.join(work, "started.png")
        host.wait_until(lambda: differ(host, started, area, at_default), "%s is drawn at its start %f" % (name, start))
        counts = host.gesture(name)

        # The text box covers the knob once it is open; then the text and Return.
        xdo("mousemove", "--sync", x + kx + 28, y + ky + 36, "keydown", "shift", "click", 1, "keyup", "shift")
        host.wait_until(lambda: differ(host, os.path.join(work, "open.png"), area, started), "the text box of %s opens" % name)
        xdo("key", "ctrl+a", "type", "--delay", 20, "--", text)
        xdo("key", "Return", "mousemove", "--sync", x + OUTSIDE[0], y + OUTSIDE[1])

        reached = host.wait_until(lambda: abs(host.value(quoted(name))[0] - expected) < 1e-4,
                                  "typing \"%s\" into %s sets it to %f" % (text, name, expected))
        value, shown = host.value(quoted(name))
        check(reached and abs(value - expected) < 1e-4,
              "\"%s\" typed into %s names %f (the host has %f, %s)" % (text, name, expected, value, shown))
        after = host.gesture(name)
        check(after["begins"] - counts["begins"] == 1 and after["ends"] - counts["ends"] == 1 and after["outside"] == counts["outside"],
              "the typed value of %s is one gesture the host hears (%s -> %s)" % (name, counts, after))

        # Once the box has gone, the knob and its readout are drawn as the host's own
        # automation to that value draws them. The box goes first and the readout follows the
        # value after it: the picture is taken once two in a row show the same knob.
        typed = os.path.join(work, "typed.png")
        host.wait_until(lambda: drawn_alike(host, typed, area, os.path.join(work, "open.png")), "the text box of %s closes" % name)
        host.send("set %s %f" % (quoted(name), start))
        host.wait_until(lambda: differ(host, os.path.join(work, "back.png"), area, typed), "%s is drawn away from the typed value" % name)
        host.send("set %s %.9f" % (quoted(name), expected))
        automated = os.path.join(work, "automated.png")
        if not host.wait_until(lambda: host.send("screenshot " + automated, ("screenshot",)) and drawn_as(automated, typed, area),
                               "%s typed as \"%s\" is drawn as the host's %f draws it" % (name, text, expected)):
            # Keep the two pictures beside the test's other output, to be looked at.
            for shot in (typed, automated):
                kept = os.path.join(os.getcwd(), "typed_value_mismatch_%s_%s" % (name.replace(" ", "_"), os.path.basename(shot)))
                shutil.copyfile(shot, kept)
                print("kept " + kept)
        check(region_pixels(typed, *area) != region_pixels(started, *area), "%s is drawn anew after typing \"%s\"" % (name, text))

    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host ends cleanly")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1

    print("typed knob values: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
