#!/usr/bin/env python3
"""The product's interface on a real X display (run it on a display of its own: xdotool's
input goes to whatever window is under the pointer).

quor-host runs in its interactive mode with the editor at (0, 0):
- the idle editor matches the reviewed golden image (ImageMagick compare, fuzz 2%);
- every visible control is drawn; with the host's -6 dBFS sine playing, two screenshots
  show the meters and the stage traces changed from the idle editor, and the loudness and
  traces changed between the two (the output is stepped down after the first);
- an Alt-click (xdotool) on each of the ten knobs resets it to its default in one gesture,
  a plain click changes nothing;
- host automation of a knob, a button and each selector changes their pixels.
Every state the run needs (a picture drawn, a click handled, a value reached) is waited for
by asking the host again, up to a generous limit that fails the run naming the state.
Exits 0 when every check holds, 1 with the failures listed. --update-golden rewrites the
golden image from this run (review it before committing).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from interactive_round_trip import APART, Host, check, differ, failures, is_drawn, region_pixels, xdo  # noqa: E402
from own_app_data import use_own_app_data  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "idle_editor.png")

# Host name, position in the editor, normalised default.
KNOBS = [
    ("Clipper 1 Drive", 220, 200, 0.0), ("Clipper 2 Ceiling", 560, 280, 1.0), ("Input Gain", 40, 240, 0.5),
    ("Clipper 1 Ceiling", 220, 280, 1.0), ("Clipper 2 Drive", 560, 200, 0.0), ("Clipper 2 Knee", 560, 360, 0.0),
    ("Harmonic Character", 760, 200, 0.0), ("Dry Wet Mix", 760, 280, 1.0), ("Output Trim", 952, 240, 0.5),
    ("Clipper 1 Knee", 220, 360, 0.0),
]

BUTTONS = [(40, 660), (952, 20), (180, 660), (320, 660), (460, 660), (600, 660), (220, 120), (560, 120)]

# Selector host name, its panel's area.
SELECTORS = [
    ("Clipper 1 Mode", (370, 120, 140, 32), 0.5), ("Clipper 2 Mode", (560, 160, 160, 32), 0.25),
    ("Oversampling", (760, 120, 160, 32), 1.0), ("Ceiling Guard", (760, 160, 160, 32), 0.0),
]

METERS = {"input meter": (40, 330, 128, 296), "output meter": (952, 330, 128, 150), "loudness": (952, 516, 128, 110),
          "input readout": (40, 130, 128, 30)}
TRACES = (214, 484, 702, 146)


def quoted(name):
    return '"%s"' % name


def differing_pixels(a, b):
    result = subprocess.run(["compare", "-fuzz", "2%", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    text = (result.stderr or result.stdout).strip().split(" ")[0]
    try:
        return int(float(text))
    except ValueError:
        return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--update-golden", action="store_true")
    args = parser.parse_args()

    work = use_own_app_data("quor-product-interface-")  # the presets and settings of this run only

    host = Host(args.host, args.bundle)
    host.expect(("ready",))
    parts = host.send("window", ("window",)).split(" ")
    x, y, w, h = (int(v) for v in parts[2:6])
    check((w, h) == (1120, 740), "the editor is 1120 x 740 (got %d x %d)" % (w, h))

    idle = os.path.join(work, "idle.png")

    def every_control_drawn():
        host.send("screenshot " + idle, ("screenshot",))
        return all(is_drawn(idle, (kx, ky, 128, 72)) for _, kx, ky, _ in KNOBS) \
            and all(is_drawn(idle, (bx, by, 128, 28)) for bx, by in BUTTONS) \
            and all(is_drawn(idle, area) for _, area, _ in SELECTORS)

    if args.update_golden:
        host.wait_until(every_control_drawn, "every control is drawn in the idle picture")
        os.makedirs(os.path.dirname(GOLDEN), exist_ok=True)
        shutil.copyfile(idle, GOLDEN)
    else:
        # On a loaded machine the first paint can still be on its way: take the picture again
        # until it matches or 20 s have passed.
        host.send("screenshot " + idle, ("screenshot",))
        differing = differing_pixels(idle, GOLDEN)
        deadline = time.monotonic() + 20.0
        while not 0 <= differing <= 200 and time.monotonic() < deadline:
            host.send("wait 300")
            host.send("screenshot " + idle, ("screenshot",))
            differing = differing_pixels(idle, GOLDEN)
        if not 0 <= differing <= 200:
            # Keep the picture that did not match beside the test's other output, to be looked at.
            kept = os.path.join(os.getcwd(), "idle_editor_mismatch.png")
            shutil.copyfile(idle, kept)
            print("the idle picture that did not match: " + kept)
        check(0 <= differing <= 200, "the idle editor matches the golden image (%d pixels differ)" % differing)

    for name, kx, ky, _ in KNOBS:
        check(is_drawn(idle, (kx, ky, 128, 72)), "the knob %s is drawn" % name)
    for bx, by in BUTTONS:
        check(is_drawn(idle, (bx, by, 128, 28)), "the button at (%d, %d) is drawn" % (bx, by))
    for name, area, _ in SELECTORS:
        check(is_drawn(idle, area), "the selector %s is drawn" % name)

    # The host's sine (-6 dBFS) plays. The first picture is taken as soon as every meter and
    # the traces show the signal. The short-term reading of a steady sine stops moving once its
    # 3 s window is full, which a loaded machine may reach before that picture: so the host
    # then steps the output down (Output Trim, which the knobs' checks below set anew), and the
    # second picture is taken as soon as the reading and the traces have moved on from the first.
    host.send("play on", ("playing",))
    idle_areas = [region_pixels(idle, *area) for area in list(METERS.values()) + [TRACES]]
    first = os.path.join(work, "playing1.png")
    host.wait_until(lambda: host.send("screenshot " + first, ("screenshot",))
                    and all(region_pixels(first, *area) != shown for area, shown in zip(list(METERS.values()) + [TRACES], idle_areas)),
                    "the meters and the stage traces show the signal")
    loudness_first, traces_first = region_pixels(first, *METERS["loudness"]), region_pixels(first, *TRACES)
    host.send("set %s 0.4" % quoted("Output Trim"))
    second = os.path.join(work, "playing2.png")
    host.wait_until(lambda: host.send("screenshot " + second, ("screenshot",)) and region_pixels(second, *METERS["loudness"]) != loudness_first
                    and region_pixels(second, *TRACES) != traces_first,
                    "the loudness reading and the stage traces move on while playing")
    host.send("play off", ("stopped",))

    # Later, the loudness reading and the stage traces have moved on.
    check(region_pixels(first, *METERS["loudness"]) != region_pixels(second, *METERS["loudness"]),
          "the loudness reading moves between the two playing screenshots")
    check(region_pixels(first, *TRACES) != region_pixels(second, *TRACES),
          "the stage traces move between the two playing screenshots")

    # Both screenshots show every visible control, and the meters and traces moved away from
    # the idle picture.
    for shot in (first, second):
        for name, kx, ky, _ in KNOBS:
            check(is_drawn(shot, (kx, ky, 128, 72)), "the knob %s is drawn in %s" % (name, os.path.basename(shot)))
        for name, area in METERS.items():
            check(region_pixels(idle, *area) != region_pixels(shot, *area), "the %s shows the signal in %s" % (name, os.path.basename(shot)))
        check(region_pixels(idle, *TRACES) != region_pixels(shot, *TRACES), "the stage traces show the signal in %s" % os.path.basename(shot))

    # Alt-click on each knob: the default, in one gesture; a plain click changes nothing. Each
    # knob is clicked once it is drawn at the value the host set. A plain click gives the host
    # nothing to wait for, so the Alt-click follows it: the plug-in handles the two in order,
    # and once the Alt-click's gesture has ended, anything the plain click did is counted (a
    # change outside a gesture, or a gesture of its own).
    for name, kx, ky, default in KNOBS:
        moved = 0.25 if abs(default - 0.25) > 0.01 else 0.75
        area = (kx, ky, 128, 72)
        shown = os.path.join(work, "knob_before.png")
        host.send("screenshot " + shown, ("screenshot",))
        host.send("set %s %f" % (quoted(name), moved))
        host.wait_until(lambda: differ(host, os.path.join(work, "knob_moved.png"), area, shown),
                        "%s is drawn at the value the host set" % name)
        before = host.gesture(name)

        xdo("mousemove", "--sync", x + kx + 28, y + ky + 36, "click", 1, *APART, "keydown", "alt", "click", 1, "keyup", "alt")
        host.wait_until(lambda: host.gesture(name)["ends"] > before["ends"] and abs(host.value(quoted(name))[0] - default) < 1e-4,
                        "Alt-click resets %s to its default in a gesture the host hears" % name)
        after = host.gesture(name)
        check(after["outside"] == before["outside"], "a plain click leaves %s alone (%s -> %s)" % (name, before, after))
        value, _ = host.value(quoted(name))
        check(abs(value - default) < 1e-4, "Alt-click resets %s to its default (%f, expected %f)" % (name, value, default))
        check(after["begins"] - before["begins"] == 1 and after["ends"] - before["ends"] == 1,
              "the Alt-click on %s is one gesture, the plain click none (%s -> %s)" % (name, before, after))

    # Host automation reaches the widgets: each is drawn anew after the host's change. The run
    # prints when the first picture that shows it was taken, counted from the change (a figure
    # of the run; a picture and its comparison take a while, so it is an upper bound).
    automated = [("Clipper 1 Drive", (220, 200, 128, 72), 0.75), ("Delta Listen", (460, 660, 128, 28), 1.0)]
    automated += [(name, area, value) for name, area, value in SELECTORS]

    for name, area, value in automated:
        before = os.path.join(work, "before.png")
        host.send("screenshot " + before, ("screenshot",))
        host.send("set %s %f" % (quoted(name), value))
        started = time.monotonic()
        taken = []

        def follows():
            taken.append(time.monotonic())
            return differ(host, os.path.join(work, "after.png"), area, before)

        if host.wait_until(follows, "%s follows host automation" % name):
            print("%s drawn anew: shown by the picture taken %.0f ms after the host's change" % (name, 1000.0 * (taken[-1] - started)),
                  flush=True)

    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host ends cleanly")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1

    print("product interface: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
