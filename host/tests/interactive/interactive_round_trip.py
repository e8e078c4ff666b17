#!/usr/bin/env python3
"""Real X input on the hosted editor (run on a display of its own: xdotool's input goes to
whatever window is under the pointer).

quor-host runs in its interactive mode with the editor at (0, 0); xdotool drags a knob,
double-clicks it and clicks a button; the host's view of the parameters, the gestures it
heard and screenshots of the editor must show each change, and a host automation move must
reach the knob without an echo. Exits 0 when every check holds, 1 with the failures listed.
"""

import argparse
import atexit
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

failures = []

# The longest wait for a state the host must reach (a change drawn, a click handled): far
# beyond what a loaded machine needs; a run that gets there fails naming the state.
WAIT_SECONDS = 30.0

# Two presses on one spot closer than JUCE's double-click time (400 ms, by the X server's event
# times) are one double click: input that means two single clicks keeps this gap inside
# xdotool's own sequence. It shapes the input; it waits for nothing.
APART = ("sleep", 0.6)

# The controls by the names the host sees.
DRIVE = '"Clipper 1 Drive"'
DELTA = '"Delta Listen"'


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "test_support", "python"))
from line_protocol import LineProgram  # noqa: E402
from own_app_data import use_own_app_data  # noqa: E402


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message, flush=True)


class Host(LineProgram):
    def __init__(self, program, bundle, options=(), launcher=()):
        super().__init__(list(launcher) + [program, "interactive", bundle] + list(options))

    def value(self, name):
        parts = self.send("get " + name, ("value",)).split(" ")
        return float(parts[2]), parts[3] if len(parts) > 3 else ""

    def gestures(self):
        result = {}
        for line in self.send_list("gestures", "gesture"):
            parts = line.split(" ")
            result[parts[0]] = {"begins": int(parts[2]), "ends": int(parts[4]), "changes": int(parts[6]), "outside": int(parts[8])}
        return result

    def gesture(self, name):
        """The counts of one parameter by its host name (zero when it was never touched)."""
        return self.gestures().get(name.strip('"').replace(" ", "_"), {"begins": 0, "ends": 0, "changes": 0, "outside": 0})

    def blocks(self):
        parts = self.send("blocks", ("blocks",)).split(" ")
        return int(parts[1])

    def wait_until(self, condition, message, timeout=WAIT_SECONDS):
        """Asks condition() again (a short run of the host's message loop between asks) until
        it gives something true, and returns that; when timeout seconds pass first, the check
        of message fails (saying how long it waited) and the last answer is returned."""
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                check(False, "%s (not within %d s)" % (message, timeout))
                return result
            self.send("wait 20")



def xdo(*args):
    """Real input through xdotool, in one call so that its steps reach the X server in order.
    The editor is the plug-in's own window: what the input did is read from the host after."""
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def is_drawn(png, area):
    """Not one flat colour: something is drawn in the area."""
    x, y, w, h = area
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-format", "%[fx:standard_deviation]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return float(out) > 0.002


def differ(host, shot, area, reference):
    """Takes the screenshot shot; true when its area differs from that of the picture reference."""
    host.send("screenshot " + shot, ("screenshot",))
    return region_pixels(reference, *area) != region_pixels(shot, *area)


def region_pixels(png, x, y, w, h):
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return out


def full_disk_screenshot_checks(args, work, knob):
    """A screenshot that runs out of room half way (the editor's PNG is far larger than the
    4 KB left, as on a full disk) is an error naming the file and leaves the old file byte for
    byte with nothing beside it; with room again the same screenshot is written whole. The
    shell ignores the signal a write past the limit would end the host with (ignored signals
    stay so across exec), so that the write fails as it does on a full disk."""
    host = Host(args.host, args.bundle, launcher=["bash", "-c", 'trap "" XFSZ; exec "$@"', "bash"])
    host.expect(("ready",))
    shots = os.path.join(work, "full-disk")
    os.makedirs(shots)
    shot = os.path.join(shots, "shot.png")
    drawn = os.path.join(work, "drawn.png")
    host.wait_until(lambda: host.send("screenshot " + drawn, ("screenshot",)) and is_drawn(drawn, knob),
                    "the second host's editor draws the knob")
    with open(shot, "wb") as f:
        f.write(b"the old screenshot, whole")
    _, hard = resource.prlimit(host.proc.pid, resource.RLIMIT_FSIZE)
    resource.prlimit(host.proc.pid, resource.RLIMIT_FSIZE, (4096, hard))
    answer = host.send("screenshot " + shot, ("screenshot",))
    check(answer.startswith("error") and shot in answer, "a screenshot on a full disk is an error naming the file (got %r)" % answer)
    with open(shot, "rb") as f:
        check(f.read() == b"the old screenshot, whole", "a screenshot on a full disk keeps the old file whole")
    check(os.listdir(shots) == ["shot.png"], "a screenshot on a full disk leaves nothing beside the file (%s)" % os.listdir(shots))
    resource.prlimit(host.proc.pid, resource.RLIMIT_FSIZE, (hard, hard))
    answer = host.send("screenshot " + shot, ("screenshot",))
    check(answer == "screenshot " + shot, "with room again the screenshot is written (got %r)" % answer)
    check(subprocess.run(["pngcheck", shot], capture_output=True).returncode == 0 and os.path.getsize(shot) > 4096,
          "with room again pngcheck accepts the whole screenshot")
    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host after a screenshot on a full disk ends cleanly")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    args = parser.parse_args()
    use_own_app_data("quor-interactive-appdata-")

    host = Host(args.host, args.bundle)
    host.expect(("ready",))
    parts = host.send("window", ("window",)).split(" ")
    x, y, w, h = (int(v) for v in parts[2:6])
    check((w, h) == (1120, 740), "the editor is 1120 x 740 (got %d x %d)" % (w, h))

    # The pointer waits outside the editor whenever a picture is compared: no control shows
    # a hover. The first picture is taken once the editor has drawn the knob. The input's
    # events reach the plug-in in the order they were sent: each step waits only for what
    # its last event must cause.
    work = tempfile.mkdtemp(prefix="quor-interactive-")  # this run's own, removed when it ends
    atexit.register(shutil.rmtree, work, True)
    knob = (220, 200, 48, 48)
    outside = (1200, 1000)
    xdo("mousemove", "--sync", *outside)
    before = os.path.join(work, "before.png")
    host.wait_until(lambda: host.send("screenshot " + before, ("screenshot",)) and is_drawn(before, knob),
                    "the editor draws the knob")
    check(subprocess.run(["pngcheck", before], capture_output=True).returncode == 0, "pngcheck accepts the screenshot")

    # The knob "Clipper 1 Drive" sits at (220, 200): press on it and drag right.
    kx, ky = x + 244, y + 224
    value0, _ = host.value(DRIVE)
    drag = ["mousemove", "--sync", kx, ky, "mousedown", 1]
    for dx in (10, 20, 30, 40):
        drag += ["mousemove", "--sync", kx + dx, ky]
    xdo(*drag, "mouseup", 1)

    host.wait_until(lambda: host.value(DRIVE)[0] > value0 and host.gesture(DRIVE)["ends"] >= 1,
                    "the drag's change and the end of its gesture reach the host")
    dragged, text = host.value(DRIVE)
    check(dragged > value0, "the drag moves the host parameter (%f -> %f)" % (value0, dragged))
    g = host.gesture(DRIVE)
    check(g["begins"] == 1 and g["ends"] == 1, "one gesture for the drag (%s)" % g)
    check(g["changes"] >= 1, "the drag's changes reach the host (%s)" % g)

    xdo("mousemove", "--sync", *outside)
    after = os.path.join(work, "after.png")
    host.wait_until(lambda: differ(host, after, knob, before), "the knob is drawn at its new value")

    # A double click restores the default (0).
    xdo("mousemove", "--sync", kx, ky, *APART, "click", "--repeat", 2, "--delay", 60, 1)
    host.wait_until(lambda: abs(host.value(DRIVE)[0]) < 1e-6, "the double click's reset reaches the host")
    reset, _ = host.value(DRIVE)
    check(abs(reset - 0.0) < 1e-6, "a double click restores the default (got %f)" % reset)

    # Host automation moves the knob, and nothing comes back as a gesture or a change: once
    # the knob is drawn at the host's value, its update has run and any echo would be counted.
    # It starts from the knob drawn at its default again, as in the first picture.
    xdo("mousemove", "--sync", *outside)
    reset_shot = os.path.join(work, "reset.png")
    host.wait_until(lambda: not differ(host, reset_shot, knob, before), "the knob is drawn at its default again")
    counts = host.gesture(DRIVE)
    host.send("set %s 0.5" % DRIVE)
    moved = os.path.join(work, "moved.png")
    host.wait_until(lambda: differ(host, moved, knob, before), "the knob follows the host")
    automated, text = host.value(DRIVE)
    check(abs(automated - 0.5) < 1e-4, "host automation sets the parameter (got %f)" % automated)
    check(text.startswith("6"), "the plug-in names the automated value 6 dB of drive (got %s)" % text)
    echoed = host.gesture(DRIVE)
    check(echoed["begins"] == counts["begins"] and echoed["changes"] == counts["changes"],
          "no echo of the host's change (%s -> %s)" % (counts, echoed))

    # A button toggles: "Delta Listen" at (460, 660).
    delta0, _ = host.value(DELTA)
    xdo("mousemove", "--sync", x + 480, y + 672, "click", 1)
    host.wait_until(lambda: host.value(DELTA)[0] != delta0, "the button's toggle reaches the host")
    delta1, _ = host.value(DELTA)
    check(delta0 == 0.0 and delta1 == 1.0, "a click toggles the button (%f -> %f)" % (delta0, delta1))

    # Audio in real time while the editor is open.
    host.send("play on", ("playing",))
    host.wait_until(lambda: host.blocks() > 10, "the real-time audio runs more than 10 blocks")
    stopped = host.send("play off", ("stopped",)).split(" ")
    check(int(stopped[1]) > 10, "audio ran in real time (%s blocks)" % stopped[1])

    # Commands with arguments they do not take, or arguments that are not numbers, are refused
    # with an error line and change nothing.
    for bad in ("gestures now", "wait soon", "wait -5", "window 1", "blocks 2"):
        answer = host.send(bad, ("ok", "window", "blocks", "gesture", "end"))
        check(answer.startswith("error"), "'%s' is refused (got %s)" % (bad, answer))

    host.send("quit", ("bye",))
    check(host.proc.wait(timeout=60) == 0, "quor-host ends cleanly")

    full_disk_screenshot_checks(args, work, knob)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1

    print("interactive round trip: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
