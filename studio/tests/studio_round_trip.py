#!/usr/bin/env python3
"""quor-studio driven as a user would (run on a display of its own: xdotool's input goes to
whatever window is under the pointer).

On a copy of the fixture project: the interface shows the project's knob; in the script tab a
line typed into the editor and compiled with Ctrl+Return adds a control that the interface
shows (a screenshot taken from the X display, not by the program) and changes a value the
watch table shows; a line with an error puts the error in the console with its line and the
caret on that line; Ctrl+S writes the script to its file. In the network tab a drag on a
node's knob changes its parameter, Ctrl+S writes the network to its file, and
quor-network-run of that file gives a different output level. Without a folder the program opens
the product's own interface and network. Exits 0 when every check holds, 1 with the
failures listed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test_support", "python"))
from line_protocol import LineProgram  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message, flush=True)
    return condition


class Studio(LineProgram):
    def __init__(self, program, folder=None):
        super().__init__([program] + ([folder] if folder else []))

    def expect(self, prefixes, timeout=120.0):
        return super().expect(prefixes, timeout)

    def console(self):
        return self.send_list("console", "console")

    def wait_for_console(self, predicate, timeout=60.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            lines = self.console()
            if any(predicate(l) for l in lines):
                return lines
            self.send("wait 100")
        return self.console()

    def controls(self):
        return self.send("controls", ("controls",)).split(" ")[1:]

    def watch(self, name):
        line = self.send("watch " + name, ("watch",))
        return line.split(" ", 2)[2] if line.startswith("watch") else None


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def grab(path, x, y, w, h):
    """The window's pixels as the X display shows them, by ImageMagick's import."""
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path], check=True)


def region(png, x, y, w, h):
    return subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def distinct_colours(data):
    return len({data[i:i + 3] for i in range(0, len(data), 3)})


def type_line(text):
    # The editor closes brackets and quotes itself and types over the closing ones, so the
    # text is typed exactly as a user would.
    xdotool("type", "--delay", "20", text)


def network_rms(network_run, path):
    out = subprocess.run([network_run, "--network", path], capture_output=True, text=True).stdout
    fields = dict(f.split("=", 1) for f in out.splitlines()[0].split()[1:] if "=" in f)
    return float(fields["rms"])


def slider(studio, node, parameter):
    line = studio.send("slider %s %s" % (node, parameter), ("slider",))
    if not line.startswith("slider"):
        return None
    x, y, w, h, value = line.split(" ")[3:8]
    return int(x), int(y), int(w), int(h), float(value)


def save_network(studio, network_file):
    before = os.stat(network_file).st_mtime_ns
    xdotool("key", "ctrl+s")
    studio.wait_for_console(lambda l: l.startswith("Saved") and "gain_net.xml" in l and os.stat(network_file).st_mtime_ns != before)
    return ElementTree.parse(network_file)


def network_checks(studio, network_run, network_file):
    rms_before = network_rms(network_run, network_file)
    check(studio.send("tab Networks") == "ok", "the Networks tab opens")
    studio.send("wait 500")
    knob = slider(studio, "gain1", "Gain")
    if not check(knob is not None, "the graph shows the knob of gain1's Gain"):
        return
    x, y, w, h, value_before = knob
    cx, cy = x + w // 2, y + h // 2
    xdotool("mousemove", cx, cy)
    xdotool("mousedown", 1)
    for step in range(1, 11):
        xdotool("mousemove", cx, cy - 6 * step)
    xdotool("mouseup", 1)
    studio.send("wait 200")
    value_after = slider(studio, "gain1", "Gain")[4]
    check(value_after != value_before, "dragging the knob changes the gain (%s -> %s)" % (value_before, value_after))

    tree = save_network(studio, network_file)
    gains = [float(p.get("Value")) for p in tree.iter("Parameter") if p.get("ID") == "Gain"]
    check(len(gains) == 1 and abs(gains[0] - value_after) < 1e-3,
          "Ctrl+S wrote the new gain %s to the network file (got %s)" % (value_after, gains))
    rms_after = network_rms(network_run, network_file)
    check(abs(rms_after - rms_before) > 1e-4, "quor-network-run of the saved file gives another level (%f -> %f)" % (rms_before, rms_after))

    # A cable: the modulation node's output dragged onto the gain's knob.
    source = studio.send("dragsource pma1", ("dragsource",))
    if not check(source.startswith("dragsource"), "the graph shows the output of pma1 (%s)" % source):
        return
    sx, sy, sw, sh = [int(v) for v in source.split(" ")[2:6]]
    start, end = (sx + sw // 2, sy + sh // 2), (cx, cy)
    xdotool("mousemove", *start)
    xdotool("mousedown", 1)
    for step in range(1, 21):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * step // 20, start[1] + (end[1] - start[1]) * step // 20)
    studio.send("wait 100")
    xdotool("mouseup", 1)
    studio.send("wait 300")

    tree = save_network(studio, network_file)
    connections = [(c.get("NodeId"), c.get("ParameterId")) for n in tree.iter("Node") if n.get("ID") == "pma1" for c in n.iter("Connection")]
    check(("gain1", "Gain") in connections, "the cable from pma1 to gain1's Gain is in the saved file (got %s)" % connections)
    rms_cable = network_rms(network_run, network_file)
    check(abs(rms_cable - rms_after) > 1e-4, "with the cable quor-network-run gives another level (%f -> %f)" % (rms_after, rms_cable))


def link_pixels_box(png, area):
    """The box around the pixels drawn in the browser's link colour (#aaaaff and its
    anti-aliased shades on the dark page) inside the area."""
    x0, y0, w, h = area
    data = region(png, x0, y0, w, h)
    xs, ys = [], []
    for i in range(0, len(data), 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if b > 150 and b - r > 40 and b - g > 40:
            xs.append(x0 + (i // 3) % w)
            ys.append(y0 + (i // 3) // w)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def documentation_checks(studio, work, window):
    x, y, w, h = window
    check(studio.send("tab Documentation") == "ok", "the Documentation tab opens")
    studio.send("wait 500")
    page = studio.send("page", ("page",))
    check(page.startswith("page /"), "the browser shows the project's root page (got %r)" % page)
    shot = os.path.join(work, "documentation.png")
    grab(shot, x, y, w, h)
    # The link sits in the page column: right of the contents, above the console.
    box = link_pixels_box(shot, (300, 80, w - 320, h - 80 - 170))
    if not check(box is not None, "the root page draws its link in the link colour"):
        return
    bx, by, bw, bh = box
    xdotool("mousemove", x + bx + bw // 2, y + by + bh // 2)
    xdotool("click", 1)
    deadline = time.time() + 20
    while time.time() < deadline and "second" not in page:
        studio.send("wait 100")
        page = studio.send("page", ("page",))
    check("second" in page, "a click on the middle of the drawn link opens its page (got %r)" % page)


def dialog_checks(studio, project):
    """A dialog of Dialogs/ opens in a window of its own, named after its file; clicking it to
    its end runs its action, which writes the file it names."""
    written = os.path.join(project, "dialog-result.txt")
    os.makedirs(os.path.join(project, "Dialogs"), exist_ok=True)
    with open(os.path.join(project, "Dialogs", "finish.json"), "w") as f:
        f.write(json.dumps({
            "Properties": {"Header": "Finish", "Subtitle": "Writes a file when it is finished"},
            "Children": [{"Type": "List", "Children": [
                {"Type": "MarkdownText", "Text": "Press Finish."},
                {"Type": "FileAction", "ID": "write", "EventTrigger": "OnSubmit", "ActionType": "WriteString",
                 "Source": "written by the dialog", "Target": written}]}]}))
    studio.send("dialog finish")
    deadline = time.time() + 30
    button = None
    while time.time() < deadline and button is None:
        line = studio.send("button Finish", ("button",))
        button = [int(v) for v in line.split(" ")[2:6]] if line.startswith("button") else None
        if button is None:
            studio.send("wait 100")
    found = subprocess.run(["xdotool", "search", "--name", "^finish$"], capture_output=True, text=True).stdout.strip()
    check(found != "", "the dialog opens in a window of its own named after its file")
    if not check(button is not None, "the dialog shows its Finish button"):
        return
    bx, by, bw, bh = button
    xdotool("mousemove", bx + bw // 2, by + bh // 2)
    xdotool("click", 1)
    deadline = time.time() + 30
    while time.time() < deadline and not os.path.exists(written):
        studio.send("wait 100")
    check(os.path.exists(written) and open(written).read().strip() == "written by the dialog",
          "clicking Finish runs the dialog's action: its file exists with its text")


def fixture_project_checks(program, network_run, fixture, work):
    project = os.path.join(work, "project")
    shutil.copytree(fixture, project)
    script_file = os.path.join(project, "Scripts", "Interface.js")

    studio = Studio(program, project)
    studio.expect(("ready",))
    parts = studio.send("window", ("window",)).split(" ")
    wid, x, y, w, h = int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5])
    check(w >= 900 and h >= 600, "the window is at least 900 x 600 (got %d x %d)" % (w, h))

    controls = studio.controls()
    check("Knob1" in controls and "Knob2" not in controls, "the project's interface has Knob1 only (got %s)" % controls)
    check(studio.watch("counter") == "1", "the watch table shows counter = 1 (got %r)" % studio.watch("counter"))

    studio.send("wait 500")
    before = os.path.join(work, "interface-before.png")
    grab(before, x, y, w, h)

    # Knob2 goes at (300, 20) of the interface, which the Interface tab shows below the bar
    # and the tab buttons: its area must change once the control exists.
    studio.send("tab Script")
    studio.send("wait 300")
    xdotool("mousemove", x + 200, y + 200)
    xdotool("click", 1)
    xdotool("key", "ctrl+Home")
    for _ in range(6):
        xdotool("key", "Down")
    xdotool("key", "End")
    xdotool("key", "Return")
    type_line('const var Knob2 = Content.addKnob("Knob2", 300, 20);')
    xdotool("key", "Return")
    type_line("counter = 5;")
    xdotool("key", "ctrl+Return")

    lines = studio.wait_for_console(lambda l: l.startswith("Compiled OK"))
    check(any(l.startswith("Compiled OK") for l in lines), "Ctrl+Return compiles the edited script (console: %s)" % lines[-5:])
    check("Knob2" in studio.controls(), "the typed control exists after the compile (got %s)" % studio.controls())
    check(studio.watch("counter") == "5", "the watch table shows the new value of counter (got %r)" % studio.watch("counter"))

    shot = os.path.join(work, "script-tab.png")
    grab(shot, x, y, w, h)
    check(subprocess.run(["pngcheck", shot], capture_output=True).returncode == 0, "pngcheck accepts the script-tab screenshot")
    check(distinct_colours(region(shot, 20, 80, w - 500, 200)) > 4, "the script editor shows coloured text")

    studio.send("tab Interface")
    studio.send("wait 500")
    after = os.path.join(work, "interface-after.png")
    grab(after, x, y, w, h)
    top = 32 + 30  # the bar and the tab buttons above the interface
    knob_area = (300 + 2, top + 20, 48, 48)
    check(region(before, *knob_area) != region(after, *knob_area), "the interface tab shows the new knob where the script put it")

    # The on-screen keyboard: a click on a key while playing reaches the played blocks.
    studio.send("play on", ("playing",))
    kx, ky, kw, kh, notes = [int(v) for v in studio.send("keyboard", ("keyboard",)).split(" ")[1:6]]
    xdotool("mousemove", kx + kw // 2, ky + kh - 8)
    xdotool("click", 1)
    deadline = time.time() + 20
    while time.time() < deadline and notes == 0:
        studio.send("wait 50")
        notes = int(studio.send("keyboard", ("keyboard",)).split(" ")[5])
    check(notes >= 1, "a click on the on-screen keyboard plays a note into the engine")
    studio.send("play off", ("stopped",))

    # An error: the console names its line, and the caret goes there.
    studio.send("tab Script")
    studio.send("wait 200")
    xdotool("mousemove", x + 200, y + 200)
    xdotool("click", 1)
    xdotool("key", "ctrl+Home")
    for _ in range(8):
        xdotool("key", "Down")
    xdotool("key", "End")
    xdotool("key", "Return")
    type_line("undefinedThing(;")
    result = studio.send("compile", ("compiled",))
    check(result.startswith("compiled error"), "a broken line fails to compile (got %r)" % result)
    lines = studio.console()
    check(any("Line 10" in l for l in lines), "the console names the error's line 10 (console: %s)" % lines[-3:])
    caret = studio.send("caret", ("caret",)).split(" ")
    check(caret[1] == "10", "the caret is on the error's line 10 (got %s)" % caret)

    # Remove the broken line again and save with Ctrl+S.
    xdotool("key", "Home")
    xdotool("key", "shift+End")
    xdotool("key", "Delete")
    xdotool("key", "BackSpace")
    check(studio.send("compile", ("compiled",)) == "compiled ok", "the script compiles again without the broken line")
    xdotool("key", "ctrl+s")
    studio.wait_for_console(lambda l: l.startswith("Saved"))
    with open(script_file) as f:
        saved = f.read()
    check('Content.addKnob("Knob2", 300, 20);' in saved and "undefinedThing" not in saved,
          "Ctrl+S wrote the edited script to Scripts/Interface.js")

    network_checks(studio, network_run, os.path.join(project, "DspNetworks", "Networks", "gain_net.xml"))
    documentation_checks(studio, work, (x, y, w, h))

    dialog_checks(studio, project)

    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio ends cleanly")


def product_checks(program, work):
    studio = Studio(program)
    studio.expect(("ready",))
    # The previous session ended on the documentation tab: the layout file brings it back.
    check(studio.send("tab", ("tab",)) == "tab Documentation", "the tab of the last session is shown again")
    controls = studio.controls()
    check(len(controls) >= 22 and "knbDrive" in controls, "without a folder the product's interface is open (got %d controls)" % len(controls))
    check(studio.send("tab Networks") == "ok", "the product's network tab opens")
    networks = studio.send("networks", ("networks",)).split(" ")[1:]
    check(len(networks) >= 1, "the graph editor offers the product's network (got %s)" % networks)
    result = studio.send("save", ("saved", "error"))
    check(result.startswith("error"), "the product's built-in script is not saved over anything (got %r)" % result)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on the product's data ends cleanly")


def bad_folder_checks(program, work):
    """Folders a user may point the program at by mistake: it stays up, says what it refused,
    and writes nothing into them."""
    missing = os.path.join(work, "no-such-folder")
    studio = Studio(program, missing)
    studio.expect(("ready",))
    lines = studio.console()
    check(any("does not exist" in l for l in lines), "a missing folder is named in the console (%s)" % lines[-3:])
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a missing folder ends cleanly")
    check(not os.path.exists(missing), "nothing is created for a missing folder")

    broken = os.path.join(work, "broken")
    os.makedirs(os.path.join(broken, "XmlPresetBackups"))
    os.makedirs(os.path.join(broken, "DspNetworks", "Networks"))
    os.makedirs(os.path.join(broken, "Scripts"))
    files = {
        os.path.join(broken, "XmlPresetBackups", "broken.xml"): "<Processor Type=\"SynthChain\"><ChildProcessors>",
        os.path.join(broken, "DspNetworks", "Networks", "broken.xml"): "<Network ID=\"x\"><?x?></Network>",
        os.path.join(broken, "Scripts", "Interface.js"): "Content.makeFrontInterface(300, 200);\nthis is no script(;\n",
    }
    for path, text in files.items():
        with open(path, "w") as f:
            f.write(text)
    os.mkfifo(os.path.join(broken, "Scripts", "fifo.js"))
    before = {path: os.stat(path).st_mtime_ns for path in files}

    studio = Studio(program, broken)
    studio.expect(("ready",))
    lines = studio.console()
    check(any("broken.xml" in l and "module tree" in l for l in lines), "the broken module tree is named (%s)" % lines[-6:])
    check(any("broken.xml" in l and "network" in l for l in lines), "the broken network is named")
    check(any("fifo.js" in l for l in lines), "a FIFO among the scripts is refused, not read")
    check(any("can't be compiled" in l for l in lines), "the script's compile error is in the console")
    check(studio.send("tab Networks") == "ok" and studio.send("tab Script") == "ok", "the tabs open on a broken project")
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a broken project ends cleanly")
    check(all(os.stat(p).st_mtime_ns == t for p, t in before.items()), "no file the user did not edit is written")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--studio", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--network-run", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quor-studio-")
    os.environ["QUOR_APPDATA_DIR"] = os.path.join(work, "appdata")
    try:
        fixture_project_checks(args.studio, args.network_run, args.fixture, work)
        product_checks(args.studio, work)
        bad_folder_checks(args.studio, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("quor-studio: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
