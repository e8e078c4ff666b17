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
import ctypes
import ctypes.util
import json
import os
import resource
import shutil
import struct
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
    def __init__(self, program, folder=None, trust=True, launcher=()):
        super().__init__(list(launcher) + [program] + (["--trust"] if folder and trust else []) + ([folder] if folder else []))

    def expect(self, prefixes, timeout=120.0):
        return super().expect(prefixes, timeout)

    def console(self):
        return self.send_list("console", "console")

    def send_list(self, command, prefix):
        """The texts of the "<prefix> ..." lines up to "end"; none when the command is refused."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.expect((prefix, "end"))
            if line == "end" or line.startswith("error"):
                return lines
            lines.append(line[len(prefix) + 1:])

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


def window_on_screen(title, timeout=20.0):
    """Whether a window of that title is mapped on the display within the timeout: a box shown
    in a window of its own is known to the program before the X server maps it, and a click
    sent before then lands on the window below."""
    try:
        return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                              capture_output=True, timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def grab(path, x, y, w, h):
    """The window's pixels as the X display shows them, by ImageMagick's import."""
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path], check=True)


def region(png, x, y, w, h):
    return subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def pixels(png, x, y, w, h):
    data = region(png, x, y, w, h)
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour."""
    def linear(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


# WCAG's minimum for text, and for the marks that are read by their shape (large-text minimum).
SHAPE_CLASSES = ("Bracket", "Punctuation")
SHOWN_CLASSES = ("Comment", "Keyword", "Identifier", "Operator", "Integer", "String", "Bracket", "Punctuation")


def token_contrast_checks(studio, shot, window_x, window_y):
    """Each token class the editor shows, measured on the X display's pixels: the run's most
    contrasting pixel against the editor's background, the worst run of the class counted."""
    runs = [l.split(" ") for l in studio.send_list("tokens", "token")]
    editor = [r for r in runs if r[0] == "editor"]
    if not check(len(editor) == 1, "the script editor is shown (%s)" % runs[:1]):
        return
    ex, ey, ew, eh = [int(v) for v in editor[0][1:5]]
    area = pixels(shot, ex - window_x, ey - window_y, ew, eh)
    background = max(set(area), key=area.count)
    check(luminance(background) < 0.05, "the script editor's background is dark (%s)" % (background,))
    worst = {}
    for name, x, y, w, h in (r[:5] for r in runs if r[0] != "editor"):
        best = max(contrast(p, background) for p in pixels(shot, int(x) - window_x, int(y) - window_y, int(w), int(h)))
        worst[name] = min(worst.get(name, best), best)
    print("token contrast against %s: %s" % (background, ", ".join("%s %.1f" % kv for kv in sorted(worst.items()))), flush=True)
    for name in SHOWN_CLASSES:
        check(name in worst, "the editor shows %s tokens (got %s)" % (name, sorted(worst)))
    for name, ratio in worst.items():
        needed = 3.0 if name in SHAPE_CLASSES else 4.5
        check(ratio >= needed, "%s tokens contrast %.2f:1 with the background (at least %.1f:1)" % (name, ratio, needed))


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


def graph_button(studio, name):
    line = studio.send("graphbutton " + name, ("graphbutton", "error"))
    if not line.startswith("graphbutton"):
        return None
    parts = line.split(" ")
    return [int(v) for v in parts[2:6]] + [parts[6] == "enabled"]


def node_shown(studio, node):
    return studio.send("nodeheader " + node, ("nodeheader", "error")).startswith("nodeheader")


def wait_until(studio, predicate, timeout=20.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        studio.send("wait 50")
    return predicate()


def opens_during(paths, action):
    """Runs the action; gives its result and how often any program opened each of the files
    meanwhile (inotify's IN_OPEN events on it), by path; None for the counts where inotify is
    not to be had."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        return action(), None
    # The closes are watched too: inotify merges an event into the one before it when they are
    # the same, so opens with nothing between them would count as one.
    in_open, in_close = 0x20, 0x08 | 0x10
    watches = {}
    try:
        for path in paths:
            wd = libc.inotify_add_watch(fd, path.encode(), in_open | in_close)
            if wd < 0:
                return action(), None
            watches[wd] = path
        result = action()
        # An open is queued as it happens: every open before the action's end is there.
        counts = {path: 0 for path in paths}
        while True:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, offset)
                offset += 16 + length
                if mask & in_open and wd in watches:
                    counts[watches[wd]] += 1
        return result, counts
    finally:
        os.close(fd)


def compile_until(studio, predicate, timeout=20.0, command="compile"):
    """Compiles (with the command: "compile" for the script tab, "compile ID" for a processor)
    until the answer satisfies the predicate: keys sent with xdotool travel on the X
    connection, the command on standard input, so the edit may reach the document after the
    first compile. The last answer is returned."""
    answers = []

    def compiled():
        answers.append(studio.send(command, ("compiled",)))
        return predicate(answers[-1])

    wait_until(studio, compiled, timeout)
    return answers[-1]


def knob_value(studio):
    knob = slider(studio, "gain1", "Gain")
    return knob[4] if knob else None


def network_checks(studio, network_run, network_file):
    rms_before = network_rms(network_run, network_file)
    check(studio.send("tab Networks") == "ok", "the Networks tab opens")
    studio.send("wait 500")
    arrows = graph_button(studio, "undo"), graph_button(studio, "redo")
    check(arrows[0] is not None and not arrows[0][4] and arrows[1] is not None and not arrows[1][4],
          "before any edit the graph's undo and redo arrows are disabled (got %s)" % (arrows,))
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

    # The drag is one undo step: Ctrl+Z puts the knob back, Ctrl+Shift+Z brings the drag again.
    undo = graph_button(studio, "undo")
    check(undo is not None and undo[4], "after the drag the undo arrow is enabled (got %s)" % (undo,))
    xdotool("key", "ctrl+z")
    check(wait_until(studio, lambda: knob_value(studio) == value_before),
          "Ctrl+Z undoes the whole knob drag (%s, before the drag %s)" % (knob_value(studio), value_before))
    redo = graph_button(studio, "redo")
    check(redo is not None and redo[4], "after the undo the redo arrow is enabled (got %s)" % (redo,))
    xdotool("key", "ctrl+shift+z")
    check(wait_until(studio, lambda: knob_value(studio) == value_after),
          "Ctrl+Shift+Z redoes the knob drag (%s, after the drag %s)" % (knob_value(studio), value_after))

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
    undo_checks(studio, network_file)


def saved_gain_and_cable(studio, network_file):
    tree = save_network(studio, network_file)
    has_node = any(n.get("ID") == "gain1" for n in tree.iter("Node"))
    cables = [(c.get("NodeId"), c.get("ParameterId")) for n in tree.iter("Node") if n.get("ID") == "pma1" for c in n.iter("Connection")]
    return has_node, ("gain1", "Gain") in cables


def undo_checks(studio, network_file):
    """A node deleted with the Delete key comes back with its cable by Ctrl+Z and by the
    toolbar's undo arrow, and goes again by Ctrl+Shift+Z: each step as the saved file shows."""
    header = studio.send("nodeheader gain1", ("nodeheader", "error"))
    if not check(header.startswith("nodeheader"), "the graph shows gain1's box (%s)" % header):
        return
    hx, hy, hw, hh = [int(v) for v in header.split(" ")[2:6]]
    xdotool("mousemove", hx + hw // 2, hy + hh // 2)
    xdotool("click", 1)
    studio.send("wait 200")
    xdotool("key", "Delete")
    check(wait_until(studio, lambda: not node_shown(studio, "gain1")), "the Delete key deletes the selected gain1")
    check(saved_gain_and_cable(studio, network_file) == (False, False), "the saved file has neither gain1 nor its cable")

    xdotool("key", "ctrl+z")
    check(wait_until(studio, lambda: node_shown(studio, "gain1")), "Ctrl+Z brings gain1 back into the graph")
    check(saved_gain_and_cable(studio, network_file) == (True, True), "after Ctrl+Z the saved file has gain1 and the cable from pma1")

    xdotool("key", "ctrl+shift+z")
    check(wait_until(studio, lambda: not node_shown(studio, "gain1")), "Ctrl+Shift+Z deletes gain1 again")
    check(saved_gain_and_cable(studio, network_file) == (False, False), "after Ctrl+Shift+Z the saved file has neither gain1 nor its cable")

    undo = graph_button(studio, "undo")
    if not check(undo is not None and undo[4], "the toolbar's undo arrow is enabled (got %s)" % (undo,)):
        return
    xdotool("mousemove", undo[0] + undo[2] // 2, undo[1] + undo[3] // 2)
    xdotool("click", 1)
    check(wait_until(studio, lambda: node_shown(studio, "gain1")), "a click on the undo arrow brings gain1 back")
    check(saved_gain_and_cable(studio, network_file) == (True, True), "after the undo arrow the saved file has gain1 and its cable")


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
    # The contents column left of the page lists the pages (by their "keywords" titles).
    listed = sum(1 for p in pixels(shot, 0, 140, 290, h - 140 - 170) if min(p) > 150)
    check(listed > 100, "the documentation's contents list the fixture's pages (%d light pixels)" % listed)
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
    its end runs its action, which writes the file it names (the action has no ID: one with an
    ID would run only once the dialog had set a value under it)."""
    written = os.path.join(project, "dialog-result.txt")
    os.makedirs(os.path.join(project, "Dialogs"), exist_ok=True)
    with open(os.path.join(project, "Dialogs", "finish.json"), "w") as f:
        f.write(json.dumps({
            "Properties": {"Header": "Finish", "Subtitle": "Writes a file when it is finished"},
            "Children": [{"Type": "List", "Children": [
                {"Type": "MarkdownText", "Text": "Press Finish."},
                {"Type": "FileAction", "EventTrigger": "OnSubmit", "ActionType": "WriteString",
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

    def started():
        s = Studio(program, project)
        s.expect(("ready",))
        return s

    # Each script is read from disk once: Interface.js, which makes the module tree and is one
    # of the included files, as the others.
    scripts = sorted(os.path.join(project, "Scripts", n) for n in os.listdir(os.path.join(project, "Scripts")))
    studio, opens = opens_during(scripts, started)
    check(opens is not None, "inotify watches the project's scripts")
    for path in scripts if opens is not None else []:
        check(opens[path] == 1, "the open reads %s from disk once (opened %d times)" % (os.path.basename(path), opens[path]))
    parts = studio.send("window", ("window",)).split(" ")
    wid, x, y, w, h = int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5])
    check(w >= 900 and h >= 600, "the window is at least 900 x 600 (got %d x %d)" % (w, h))

    check(studio.send("trust", ("trust",)) == "trust yes", "--trust opens the fixture trusted, without the question")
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
    token_contrast_checks(studio, shot, x, y)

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
    result = compile_until(studio, lambda r: r.startswith("compiled error"))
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
    check(compile_until(studio, lambda r: r == "compiled ok") == "compiled ok", "the script compiles again without the broken line")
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


CALLBACKS = ("function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
             "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\t\n}\n")


def script_file_checks(program, work):
    """Script files as users write them keep their bytes: one without the five callbacks opens
    as its own text (its error in the console), and a typed character saved with Ctrl+S
    is added to it; files saved without an edit are written back byte for byte."""
    callbacks = CALLBACKS
    first_script = ('Content.makeFrontInterface(600, 400);\n'
                    'const var Knob1 = Content.addKnob("Knob1", 10, 10);\n'
                    'Knob1.set("text", "Volume");\n')
    unedited = {
        "no callbacks": first_script,
        "CRLF, trailing blanks, no final newline": ("Content.makeFrontInterface(600, 400);  \n" + callbacks).replace("\n", "\r\n")[:-2],
        "all callbacks, blank lines at the end": "Content.makeFrontInterface(600, 400);\n" + callbacks + "\n \n",
    }
    for name, text in unedited.items():
        studio, script_file, _ = studio_on_a_script(program, work, "bytes-" + str(len(os.listdir(work))), text)
        result = studio.send("save", ("saved", "error"))
        with open(script_file, "rb") as f:
            check(result == "saved" and f.read() == text.encode(), "%s: saved without an edit, the file keeps its bytes (%r)" % (name, result))
        studio.send("quit", ("bye",))
        studio.proc.wait(timeout=60)

    project = os.path.join(work, "first-script")
    os.makedirs(os.path.join(project, "Scripts"))
    script_file = os.path.join(project, "Scripts", "Interface.js")
    with open(script_file, "w") as f:
        f.write(first_script)
    studio = Studio(program, project)
    studio.expect(("ready",))
    x, y = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:4]]
    lines = studio.console()
    check(any("onControl(" in l and "not defined" in l for l in lines), "the console says the script has no callbacks (%s)" % lines[-3:])
    studio.send("tab Script")
    studio.send("wait 300")
    xdotool("mousemove", x + 200, y + 200)
    xdotool("click", 1)
    xdotool("key", "ctrl+End")
    type_line("x")
    xdotool("key", "ctrl+s")
    studio.wait_for_console(lambda l: l.startswith("Saved"))
    with open(script_file) as f:
        saved = f.read()
    check(saved == first_script + "x", "Ctrl+S saves the callback-less script as edited, the typed x added (got %r)" % saved)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a callback-less script ends cleanly")


def product_checks(program, work):
    studio = Studio(program)
    studio.expect(("ready",))
    # The previous session ended on the documentation tab: the layout file brings it back.
    check(studio.send("tab", ("tab",)) == "tab Documentation", "the tab of the last session is shown again")
    check(studio.send("trust", ("trust",)) == "trust yes", "the product's own data needs no trust question")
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
        os.path.join(broken, "DspNetworks", "Networks", "rootless.xml"): "<Network ID=\"rootless\"/>",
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
    check(any("rootless.xml" in l and "has no root node" in l for l in lines), "a network without its root node is named with the reason (%s)" % lines[-6:])
    check(any("fifo.js" in l for l in lines), "a FIFO among the scripts is refused, not read")
    check(any("can't be compiled" in l for l in lines), "the script's compile error is in the console")
    check(studio.send("tab Networks") == "ok" and studio.send("tab Script") == "ok", "the tabs open on a broken project")
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a broken project ends cleanly")
    check(all(os.stat(p).st_mtime_ns == t for p, t in before.items()), "no file the user did not edit is written")


def failed_open_checks(program, work):
    """An interface script that fails as the project opens, here at an include of a script the
    project could not read, is still compiled from the script tab once the user mends it (the
    tab had no processor to compile into). An empty script is included as one, and the
    unreadable one is named once, by the reason the include gives too."""
    project = os.path.join(work, "failed-open")
    scripts = os.path.join(project, "Scripts")
    os.makedirs(scripts)
    files = {
        "Interface.js": ('Content.makeFrontInterface(300, 200);\ninclude("Empty.js");\ninclude("Bad.js");\n' + CALLBACKS).encode(),
        "Empty.js": b"",
        "Bad.js": b"var x = 1; // \x80\xff\n",
    }
    for name, data in files.items():
        with open(os.path.join(scripts, name), "wb") as f:
            f.write(data)
    before = {name: os.stat(os.path.join(scripts, name)).st_mtime_ns for name in files}

    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()
    reason = "can't be read: invalid UTF-8 at byte 14"
    named = [l for l in lines if "Bad.js " + reason in l]
    check(len(named) == 1, "the unreadable script is named once (console: %s)" % lines)
    check(any("include: Bad.js: " + reason in l for l in lines), "the include gives the file's reason (console: %s)" % lines)
    check(not any("Empty.js" in l for l in lines), "the empty script is included without a word (console: %s)" % lines)

    result = studio.send("compile", ("compiled",))
    check(result.startswith("compiled error") and "include: Bad.js: " + reason in result,
          "the script tab compiles the failed script again (got %r)" % result)

    # The include of the unreadable file taken out in the editor: line 3. The click goes into
    # the editor once it is on screen (the "tokens" answer names its bounds).
    studio.send("tab Script")

    def editor_bounds():
        editor = [l.split(" ")[1:5] for l in studio.send_list("tokens", "token") if l.startswith("editor ")]
        return [int(v) for v in editor[0]] if editor and int(editor[0][2]) > 0 else None

    if not check(wait_until(studio, lambda: editor_bounds() is not None), "the script editor is shown"):
        studio.send("quit", ("bye",))
        studio.proc.wait(timeout=60)
        return
    ex, ey, ew, eh = editor_bounds()
    xdotool("mousemove", ex + ew // 2, ey + eh // 2)
    xdotool("click", 1)
    xdotool("key", "ctrl+Home")
    xdotool("key", "Down")
    xdotool("key", "Down")
    xdotool("key", "Home")
    xdotool("key", "shift+End")
    xdotool("key", "Delete")
    result = compile_until(studio, lambda r: r == "compiled ok")
    check(result == "compiled ok", "mended in the editor, the script compiles (got %r)" % result)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a script that failed as it opened ends cleanly")
    check(all(os.stat(os.path.join(scripts, n)).st_mtime_ns == t for n, t in before.items()), "no script is written without a save")

    # The interface script itself could not be read: a compile names the file and why, where it
    # said the script can't be split into its callbacks, and neither a compile nor a save
    # writes anything over the file.
    project = os.path.join(work, "failed-open-interface")
    interface = os.path.join(project, "Scripts", "Interface.js")
    os.makedirs(os.path.dirname(interface))
    unreadable = b"Content.makeFrontInterface(300, 200); // caf\xe9\n" + CALLBACKS.encode()
    with open(interface, "wb") as f:
        f.write(unreadable)
    stamp = os.stat(interface).st_mtime_ns
    studio = Studio(program, project)
    studio.expect(("ready",))
    reason = "can't be read: invalid UTF-8 at byte 44"
    result = studio.send("compile", ("compiled",))
    check(result == "compiled error The interface script %s %s" % (interface, reason),
          "a compile of the unreadable interface script names the file and why (got %r)" % result)
    check(not any("split into its callbacks" in l for l in studio.console()), "the console does not blame the callbacks")
    result = studio.send("save", ("saved", "error"))
    check(result.startswith("error") and "could not be read" in result, "the unread interface script is not saved over (got %r)" % result)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on an unreadable interface script ends cleanly")
    with open(interface, "rb") as f:
        check(f.read() == unreadable and os.stat(interface).st_mtime_ns == stamp, "the unreadable interface script keeps its bytes")


def include_cycle_checks(program, work):
    """A script included by the interface script that includes the interface script back is an
    include cycle: the project's open and a compile from the script tab both say so, naming
    Interface.js, where the open said a constant was declared twice (the interface script read
    into itself once) and the compile said Interface.js was not found."""
    project = os.path.join(work, "include-cycle")
    scripts = os.path.join(project, "Scripts")
    os.makedirs(scripts)
    files = {
        "Interface.js": 'Content.makeFrontInterface(300, 200);\ninclude("Helpers.js");\n\nconst var Knob1 = Content.addKnob("Knob1", 20, 20);\n' + CALLBACKS,
        "Helpers.js": '// Included by the interface script.\ninclude("Interface.js");\n',
    }
    for name, text in files.items():
        with open(os.path.join(scripts, name), "w") as f:
            f.write(text)

    cycle = "Helpers.js (2): include: Interface.js: include cycle Interface.js -> Helpers.js -> Interface.js"
    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()
    check(any("The script Interface can't be compiled: " + cycle in l for l in lines),
          "the open names the include cycle (console: %s)" % lines)
    check(not any("Duplicate const var" in l for l in lines), "no constant is declared twice (console: %s)" % lines)

    result = studio.send("compile", ("compiled",))
    check(result.rstrip() == "compiled error " + cycle, "the compile names the include cycle (got %r)" % result)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on an include cycle through the interface script ends cleanly")


def shared_interface_checks(program, work):
    """A second script processor that includes Interface.js finds it after a compile from the
    script tab as it did when the project opened: each way the engine is handed the included
    files (the open, the trust of the folder, a compile from the tab by command or by F5 in the
    editor) hands over every script of Scripts/, Interface.js with the others, where the tab's
    compile left Interface.js out and the second processor's next compile said
    "include: Interface.js: not found". What the editor shows of Interface.js is what the
    second processor then includes, saved or not."""
    interface = 'Content.makeFrontInterface(300, 200);\nconst var Knob1 = Content.addKnob("Knob1", 20, 20);\n' + CALLBACKS
    files = {"Interface.js": interface, "Levels.js": "const var levelGain = 0.5;\n"}
    second = 'include("Levels.js");\ninclude("Interface.js");\n' + CALLBACKS

    def script_processor(processor_id, text):
        processor = ElementTree.Element("Processor", {"Type": "ScriptProcessor", "ID": processor_id, "Bypassed": "0", "Script": text})
        ElementTree.SubElement(processor, "ChildProcessors")
        return processor

    def make_project(name):
        project = os.path.join(work, name)
        os.makedirs(os.path.join(project, "Scripts"))
        os.makedirs(os.path.join(project, "XmlPresetBackups"))
        for file_name, text in files.items():
            with open(os.path.join(project, "Scripts", file_name), "w") as f:
                f.write(text)
        root = ElementTree.Element("Processor", {"Type": "SynthChain", "ID": name, "Bypassed": "0", "Gain": "1.0", "Balance": "0.0",
                                                 "VoiceLimit": "64.0", "KillFadeTime": "20.0", "IconColour": "0", "packageName": ""})
        children = ElementTree.SubElement(root, "ChildProcessors")
        midi = ElementTree.SubElement(children, "Processor", {"Type": "MidiProcessorChain", "ID": "Midi Processor", "Bypassed": "0"})
        midi_children = ElementTree.SubElement(midi, "ChildProcessors")
        midi_children.append(script_processor("Interface", interface))
        midi_children.append(script_processor("Second", second))
        for chain in ({"Type": "ModulatorChain", "ID": "GainModulation", "Bypassed": "0", "Intensity": "1.0"},
                      {"Type": "ModulatorChain", "ID": "PitchModulation", "Bypassed": "1", "Intensity": "0.0"},
                      {"Type": "EffectChain", "ID": "FX", "Bypassed": "0"}):
            ElementTree.SubElement(ElementTree.SubElement(children, "Processor", chain), "ChildProcessors")
        ElementTree.ElementTree(root).write(os.path.join(project, "XmlPresetBackups", name + ".xml"), encoding="UTF-8",
                                            xml_declaration=True)
        return project

    def quit(studio, name):
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "%s: quor-studio ends cleanly" % name)

    # The trust of a folder opened untrusted compiles every processor with the open's set.
    studio = Studio(program, make_project("shared-interface-untrusted"), trust=False)
    studio.expect(("ready",))
    studio.send("trust yes", ("trust",))
    lines = studio.wait_for_console(lambda l: l.startswith("Second: "))
    check("Second: Compiled OK" in lines, "the trust: the second processor finds Interface.js (console: %s)" % lines[-4:])
    quit(studio, "the trust")

    project = make_project("shared-interface")
    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()
    check(not any("not found" in l for l in lines), "the open finds Interface.js for the second processor (console: %s)" % lines)
    result = studio.send("compile Second", ("compiled",))
    check(result == "compiled ok", "after the open the second processor finds Interface.js (got %r)" % result)
    check(studio.send("compile", ("compiled",)) == "compiled ok", "the script tab compiles the interface script")
    result = studio.send("compile Second", ("compiled",))
    check(result == "compiled ok", "after the tab's compile the second processor still finds Interface.js (got %r)" % result)
    check(studio.send("compile Nobody", ("compiled", "error")) == "error no script processor Nobody",
          "a compile of a processor that is not there says so")

    # A call of what is no function typed into line 2 of Interface.js (not saved) and compiled
    # with F5: the second processor's next compile fails at that line of Interface.js, which
    # on disk holds a line that runs.
    studio.send("tab Script")
    editor = []
    if not check(wait_until(studio, lambda: editor.extend(l.split(" ")[1:5] for l in studio.send_list("tokens", "token")
                                                          if l.startswith("editor ") and int(l.split(" ")[3]) > 0) or editor),
                 "the script editor is shown"):
        quit(studio, "the editor")
        return
    ex, ey, ew, eh = [int(v) for v in editor[0]]
    xdotool("mousemove", ex + ew // 2, ey + eh // 2)
    xdotool("click", 1)
    xdotool("key", "ctrl+Home")
    xdotool("key", "Down")
    xdotool("key", "Home")
    type_line("typedInTheEditor();")
    xdotool("key", "Return")
    xdotool("key", "F5")
    lines = studio.wait_for_console(lambda l: "not a function" in l)
    check(any(l.startswith("Line 2, column 17: This expression is not a function!") for l in lines),
          "F5 compiles the typed call (console: %s)" % lines[-4:])
    result = studio.send("compile Second", ("compiled",))
    check(result.rstrip() == "compiled error Interface.js (2): This expression is not a function!",
          "the second processor includes Interface.js as the editor shows it (got %r)" % result)

    # Levels.js chosen in the file selector above the editor (a click opens it, the keys pick
    # the next file), a call typed into its first line and compiled with Ctrl+Return: the
    # second processor, which includes Levels.js first, now fails there.
    def menu_shown():
        # JUCE's pop-up menu is a window of its own named "menu".
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^menu$"], capture_output=True).returncode == 0

    xdotool("mousemove", ex + 60, ey - 14)
    xdotool("click", 1)
    check(wait_until(studio, menu_shown), "a click on the file selector opens its menu")
    xdotool("key", "Down")
    xdotool("key", "Return")
    check(wait_until(studio, lambda: not menu_shown()), "Return closes the file selector's menu")
    xdotool("mousemove", ex + ew // 2, ey + eh // 2)
    xdotool("click", 1)
    xdotool("key", "ctrl+Home")
    type_line("alsoTypedInTheEditor();")
    xdotool("key", "Return")
    xdotool("key", "ctrl+Return")
    # The second processor is compiled again until the keys have reached the editor.
    result = compile_until(studio, lambda r: r.rstrip() == "compiled error Levels.js (1): This expression is not a function!",
                           command="compile Second")
    check(result.rstrip() == "compiled error Levels.js (1): This expression is not a function!",
          "the second processor includes Levels.js as the editor shows it (got %r)" % result)
    for file_name, text in files.items():
        with open(os.path.join(project, "Scripts", file_name)) as f:
            check(f.read() == text, "%s on disk is not written by a compile" % file_name)
    quit(studio, "the editor")


# A DISPLAY no X client can open (XDisplayName::none): not a display number, so Xlib refuses it
# before it connects anywhere. A number is a socket some server may have, and a TCP port here.
NO_DISPLAY = ":none"


def display_opens(name):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(name.encode())
    if display:
        x11.XCloseDisplay(display)
    return bool(display)


def no_display_checks(program, work):
    """Without an X display (none named, or one that is not there) the program says so and ends
    at once, before it opens a folder, instead of answering commands for a window nobody sees."""
    folder = os.path.join(work, "no-display-folder")
    check(not display_opens(NO_DISPLAY), "no client can open the display %s" % NO_DISPLAY)
    for name, change in (("no DISPLAY", {"DISPLAY": None}), ("a display that is not there", {"DISPLAY": NO_DISPLAY})):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        if change["DISPLAY"] is not None:
            env["DISPLAY"] = change["DISPLAY"]
        try:
            run = subprocess.run([program, folder], env=env, input="quit\n", capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            check(False, "quor-studio with %s ends on its own" % name)
            continue
        check(run.returncode == 1, "quor-studio with %s ends with status 1 (got %d)" % (name, run.returncode))
        check("quor-studio: cannot open the X display" in run.stderr, "quor-studio with %s says why (%r)" % (name, run.stderr[-200:]))
        check("ready" not in run.stdout, "quor-studio with %s never says it is ready" % name)
    check(not os.path.exists(folder), "nothing is created without a display")


TRUST_BAR = (0x6a, 0x4a, 0x00)


def window_named(name):
    return subprocess.run(["xdotool", "search", "--name", "^%s$" % name], capture_output=True, text=True).stdout.strip() != ""


def trust_bar_checks(studio, work, name):
    """The question as the X display shows it: the bar across the window in its colour, with
    white text in it and the Trust (and, while asking, Don't trust) buttons drawn on it."""
    wx, wy, ww, wh = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:6]]
    studio.send("wait 300")
    shot = os.path.join(work, name + ".png")
    grab(shot, wx, wy, ww, wh)
    buttons = {}
    for text in ("Trust", "Don't trust"):
        line = studio.send('button "%s"' % text, ("button", "error"))
        buttons[text] = [int(v) for v in line.split(" ")[2:6]] if line.startswith("button") else None
    trust = buttons["Trust"]
    if not check(trust is not None, "%s: the window shows a Trust button" % name):
        return buttons
    # The bar: the row of the Trust button, left of the buttons.
    bar_y = trust[1] + trust[3] // 2 - wy
    bar = pixels(shot, 0, bar_y - 12, trust[0] - wx - 8, 24)
    check(bar.count(TRUST_BAR) > len(bar) // 2, "%s: the bar is drawn in its colour (%d of %d pixels)" % (name, bar.count(TRUST_BAR), len(bar)))
    check(sum(1 for p in bar if min(p) > 200) > 50, "%s: the bar holds white text" % name)
    for text, b in buttons.items():
        if b is not None:
            area = pixels(shot, b[0] - wx + 2, b[1] - wy + 2, b[2] - 4, b[3] - 4)
            check(area.count(TRUST_BAR) < len(area) // 2 and sum(1 for p in area if min(p) > 200) > 10,
                  "%s: the %s button is drawn with its text" % (name, text))
    return buttons


def trust_checks(program, work):
    """A folder from elsewhere whose interface script writes a file outside it as it compiles:
    it runs only once the user trusts the folder. Both answers are kept per folder: a refused
    folder is not asked about again (the bar still offers Trust), a trusted one opens at once."""
    project = os.path.join(work, "downloaded")
    marker = os.path.join(work, "written-by-the-script.txt")
    os.makedirs(os.path.join(project, "Scripts"))
    os.makedirs(os.path.join(project, "Dialogs"))
    with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
        f.write('Content.makeFrontInterface(600, 400);\n'
                'const var Knob1 = Content.addKnob("Knob1", 10, 10);\n'
                'FileSystem.fromAbsolutePath("%s").writeString("ran");\n'
                'function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n'
                'function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n' % marker)
    with open(os.path.join(project, "Dialogs", "hello.json"), "w") as f:
        f.write(json.dumps({"Properties": {"Header": "Hello"}, "Children": [{"Type": "MarkdownText", "Text": "Hello."}]}))

    def open_studio():
        studio = Studio(program, project, trust=False)
        studio.expect(("ready",))
        return studio

    def quit(studio):
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio on an untrusted folder ends cleanly")

    # A damaged answers file counts as no answer; the first answer writes it anew.
    answers = os.path.join(os.environ["QUOR_APPDATA_DIR"], "QUOR", "StudioTrust.json")
    os.makedirs(os.path.dirname(answers), exist_ok=True)
    with open(answers, "w") as f:
        f.write('{"folders": [{"folder": "%s", "trusted": true}, {"folder": 3' % project)

    studio = open_studio()
    check(studio.send("trust", ("trust",)) == "trust asked", "a folder not opened before is asked about")
    buttons = trust_bar_checks(studio, work, "trust-question")
    check(buttons.get("Don't trust") is not None, "the question offers Don't trust")
    studio.send("wait 500")
    check(not os.path.exists(marker), "before an answer the folder's script has not run (no marker)")
    lines = studio.console()
    check(any("not trusted" in l and "read-only" in l for l in lines), "the console says why the scripts do not run (%s)" % lines[-3:])
    check("Knob1" not in studio.controls(), "the untrusted interface is not built from the folder's script")
    # The Script tab shows the file's own text (its string: the placeholder that runs has
    # none), and typing changes nothing.
    script_file = os.path.join(project, "Scripts", "Interface.js")
    with open(script_file, "rb") as f:
        script_bytes = f.read()
    check(studio.send("tab Script") == "ok", "the Script tab opens on an untrusted folder")
    studio.send("wait 300")
    shown = [l.split(" ")[0] for l in studio.send_list("tokens", "token")]
    check("String" in shown and "Keyword" in shown, "the untrusted folder's script text is shown (token classes %s)" % sorted(set(shown)))
    wx, wy = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:4]]
    xdotool("mousemove", wx + 200, wy + 250)
    xdotool("click", 1)
    type_line("xyz")
    check(studio.send("save", ("saved", "error")) == "saved", "the shown text is saved as it is")
    with open(script_file, "rb") as f:
        check(f.read() == script_bytes, "the untrusted folder's script is read-only: typing changed nothing")
    result = studio.send("compile", ("compiled",))
    check(result.startswith("compiled error") and "not trusted" in result, "an untrusted folder's script is not compiled (got %r)" % result)
    studio.send("dialog hello")
    studio.send("wait 300")
    check(not window_named("hello") and any("hello.json" in l and "not trusted" in l for l in studio.console()),
          "an untrusted folder's dialog is not opened")
    check(studio.send("trust no", ("trust",)) == "trust no", "the question answered no")
    with open(answers) as f:
        kept = json.load(f)["folders"]
    check([e["trusted"] for e in kept if e["folder"] == os.path.realpath(project)] == [False],
          "the no is kept for the folder's resolved path (got %s)" % kept)
    studio.send("wait 300")
    check(not os.path.exists(marker), "answered no, the script has not run")
    check(studio.send("compile", ("compiled",)).startswith("compiled error"), "answered no, the script is not compiled")
    quit(studio)

    studio = open_studio()
    check(studio.send("trust", ("trust",)) == "trust no", "a refused folder is not asked about again: the no is kept")
    buttons = trust_bar_checks(studio, work, "trust-refused")
    check(buttons.get("Don't trust") is None, "after a refusal the bar only offers Trust")
    check(not os.path.exists(marker), "reopened after no, the script has not run")
    trust = buttons.get("Trust")
    if trust is not None:
        # The user's yes: a click on the bar's Trust button.
        xdotool("mousemove", trust[0] + trust[2] // 2, trust[1] + trust[3] // 2)
        xdotool("click", 1)
    check(wait_until(studio, lambda: os.path.exists(marker), 30), "once trusted, the folder's script compiles and runs (marker written)")
    check(studio.send("trust", ("trust",)) == "trust yes", "the Trust button trusts the folder")
    check(wait_until(studio, lambda: "Knob1" in studio.controls()), "once trusted, the interface is the folder's (got %s)" % studio.controls())
    check(studio.send("compile", ("compiled",)) == "compiled ok", "once trusted, the script compiles")
    studio.send("dialog hello")
    check(wait_until(studio, lambda: window_named("hello")), "once trusted, the folder's dialog opens")
    quit(studio)

    os.remove(marker)
    studio = open_studio()
    check(studio.send("trust", ("trust",)) == "trust yes", "a trusted folder is not asked about again")
    check(studio.send("button Trust", ("button", "error")).startswith("error"), "a trusted folder shows no trust bar")
    check(wait_until(studio, lambda: os.path.exists(marker), 30), "a trusted folder's script runs as it opens")
    quit(studio)


CALLBACKS = ("function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
             "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n")


def make_png(path, colour, size=40):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "%dx%d" % (size, size), "xc:" + colour, path], check=True)


def colour_count(png, area, rgb, tolerance=30):
    return sum(1 for p in pixels(png, *area) if all(abs(a - b) <= tolerance for a, b in zip(p, rgb)))


def settings_files(root):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(root) for f in files if f == "GeneralSettings.xml")


def click_into_editor(studio, name):
    """Shows the Script tab and clicks into the middle of the script editor once the "tokens"
    answer names it with a width; its bounds on screen, else None (a failed check named after
    the group)."""
    studio.send("tab Script")
    editor = []
    check(wait_until(studio, lambda: editor.extend(l.split(" ")[1:5] for l in studio.send_list("tokens", "token")
                                                   if l.startswith("editor ") and int(l.split(" ")[3]) > 0) or editor),
          "%s: the script editor is shown" % name)
    if not editor:
        return None
    ex, ey, ew, eh = [int(v) for v in editor[0]]
    xdotool("mousemove", ex + ew // 2, ey + eh // 2)
    xdotool("click", 1)
    return ex, ey, ew, eh


def studio_on_a_script(program, work, folder, text, name=None):
    """quor-studio (ready) on a new project of the work folder whose Scripts/Interface.js holds
    the text (its characters as given, line ends included): the program, the script's path
    and, given a name, the bounds of the script editor clicked into (None when it is not
    shown; without a name the editor is left alone)."""
    project = os.path.join(work, folder)
    os.makedirs(os.path.join(project, "Scripts"))
    script_file = os.path.join(project, "Scripts", "Interface.js")
    with open(script_file, "wb") as f:
        f.write(text.encode())
    studio = Studio(program, project)
    studio.expect(("ready",))
    return studio, script_file, click_into_editor(studio, name) if name is not None else None


def read_only_key_checks(program, fixture, work):
    """The script editor of an untrusted folder is read-only for every key that edits, not
    only for typed text: a closer typed over its closer, Backspace in an empty pair, F4,
    Ctrl+/ and Shift+7 on a selection, Tab on a selection and Ctrl+V of the copied text
    (a paste of the same text is an edit all the same) leave the text as it
    was, on the screen (the editor's pixels as the X display shows them) and in the model (the
    save writes the file's own bytes, and the close button quits without asking about unsaved
    changes)."""
    project = os.path.join(work, "read-only-keys")
    shutil.copytree(fixture, project)
    script_file = os.path.join(project, "Scripts", "Interface.js")
    with open(script_file, "rb") as f:
        script_bytes = f.read()
    studio = Studio(program, project, trust=False)
    studio.expect(("ready",))
    check(studio.send("trust", ("trust",)) == "trust asked", "read-only keys: the folder is not trusted")
    editor = click_into_editor(studio, "read-only keys")
    if not editor:
        return
    ex, ey, ew, eh = editor
    xdotool("key", "ctrl+Home")
    runs_before = studio.send_list("tokens", "token")
    before = os.path.join(work, "read-only-before.png")
    studio.send("wait 300")
    grab(before, ex, ey, ew, eh)

    # Line 3 is "Content.makeFrontInterface(600, 400);": the caret goes before its ")"; line 8
    # is "function onNoteOn()": the caret goes into its empty pair.
    keys = [["ctrl+Home", "Down", "Down", "End", "Left", "Left"], ["parenright"],
            ["ctrl+Home"] + ["Down"] * 7 + ["End", "Left", "BackSpace"],
            ["F4"], ["ctrl+a", "ctrl+slash"], ["ctrl+a", "shift+7"], ["ctrl+a", "Tab"], ["ctrl+a", "ctrl+c", "ctrl+v"], ["ctrl+Home"]]
    for group in keys:
        for key in group:
            xdotool("key", key)
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 1 1"), "read-only keys: the keys reached the editor")
    studio.send("wait 300")
    after = os.path.join(work, "read-only-after.png")
    grab(after, ex, ey, ew, eh)
    old, new = pixels(before, 0, 0, ew, eh), pixels(after, 0, 0, ew, eh)
    changed = sum(1 for a, b in zip(old, new) if a != b)
    # The caret's blink may differ between the two pictures: a line's height of a few pixels.
    check(changed <= 200, "read-only keys: the editor shows the text as it was (%d pixels changed)" % changed)
    check(studio.send_list("tokens", "token") == runs_before, "read-only keys: the editor paints the same coloured runs")
    check(studio.send("save", ("saved", "error")) == "saved", "read-only keys: the shown text is saved as it is")
    with open(script_file, "rb") as f:
        check(f.read() == script_bytes, "read-only keys: the untrusted folder's script keeps its bytes")
    close = studio.send('button "close"', ("button", "error"))
    if check(close.startswith("button"), "read-only keys: the close button is shown (%s)" % close):
        bx, by, bw, bh = [int(v) for v in close.split(" ")[2:6]]
        xdotool("mousemove", bx + bw // 2, by + bh // 2)
        xdotool("click", 1)
        try:
            code = studio.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = None
            studio.send("quit", ("bye",))
            studio.proc.wait(timeout=60)
        check(code == 0, "read-only keys: the close button quits without asking about unsaved changes (exit %s)" % code)


def caret_line_key_checks(program, work):
    """F4 and Ctrl+X without a selection take the caret's line as it is, also on an indented
    line with the caret where Home puts it (its first non-blank): F4 comments the line after
    its indent, which the editor shows (the comment's pixels start right of the indent, none
    left of it) and the save writes; Ctrl+X takes the whole line, its indent and break
    included, and nothing of the next line."""
    head = 'Content.makeFrontInterface(600, 400);\nfunction helper()\n{\n'
    tail = '\treturn a + b;\n}\n' + CALLBACKS
    studio, script_file, editor = studio_on_a_script(program, work, "caret-line", head + '\tvar a = 1;\n\tvar b = 2;\n' + tail,
                                                     "caret line keys")
    if not editor:
        return
    ex, ey, ew, eh = editor
    # Line 4 is "\tvar a = 1;": End, then Home to its first non-blank, then F4.
    for key in ["ctrl+Home", "Down", "Down", "Down", "End", "Home", "F4"]:
        xdotool("key", key)
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 4 4"),
          "caret line keys: after F4 the caret stays before the line's text (%s)" % studio.send("caret", ("caret",)))
    comments = []

    def commented_line_shown():
        del comments[:]
        comments.extend([int(v) for v in l.split(" ")[1:5]] for l in studio.send_list("tokens", "token") if l.startswith("Comment "))
        return len(comments) == 1

    check(wait_until(studio, commented_line_shown), "caret line keys: the editor shows one comment (%s)" % comments)
    if len(comments) == 1:
        cx, cy, cw, ch = comments[0]
        shot = os.path.join(work, "caret-line.png")
        grab(shot, ex, ey, ew, eh)
        area = pixels(shot, 0, 0, ew, eh)
        background = max(set(area), key=area.count)
        # The text's column 0 is at the gutter's right edge (35 pixels wide).
        text_left = ex + 35
        left_of = pixels(shot, text_left - ex, cy - ey, max(1, cx - text_left), ch)
        inside = pixels(shot, cx - ex, cy - ey, cw, ch)
        check(cx - text_left >= 10, "caret line keys: the comment starts after the indent (x %d, text from %d)" % (cx, text_left))
        check(all(contrast(p, background) < 1.5 for p in left_of), "caret line keys: nothing is drawn in the line's indent")
        check(max(contrast(p, background) for p in inside) >= 4.5, "caret line keys: the comment's text is drawn")
    # Down to "\tvar b = 2;" (the caret at its column 4), then Ctrl+X.
    xdotool("key", "Down")
    xdotool("key", "ctrl+x")
    check(wait_until(studio, lambda: studio.send("save", ("saved", "error")) == "saved"
                     and open(script_file).read() == head + '\t//var a = 1;\n' + tail),
          "caret line keys: the saved script has line 4 commented after its indent and line 5 cut whole (got %r)"
          % open(script_file).read()[:120])
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio after the caret line keys ends cleanly")


def callback_error_caret_checks(program, work):
    """F5 on a script whose error is in a callback puts the caret where the error is: the
    message counts the lines of the callback from its "function" header, also of a header
    indented as the product writes them. The caret (model and screen: its pixels drawn at
    the left of the ";" the error names) is on the error's line of the file, not the one below."""
    body = "function onNoteOn()\n{\n}\n function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
    timer, control = "function onTimer()\n{\n}\n", "function onControl(number, value)\n{\n}\n"
    bad = "\tvar q = 1;\n\tundefinedThing(;\n"
    # The script, and the 1-based line and column of the error's ";" in the file.
    cases = {
        "an error in the first part": ("Content.makeFrontInterface(600, 400);\nvar a = 1;\nundefinedThing(;\n" + body + timer + control, 3, 16),
        "an error in onTimer": ("Content.makeFrontInterface(600, 400);\n" + body + timer.replace("{\n}", "{\n" + bad + "}") + control, 14, 17),
        "an error in the last callback": ("Content.makeFrontInterface(600, 400);\n" + body + timer + control.replace("{\n}", "{\n" + bad + "}"), 17, 17),
        "an error under an indented header": ("Content.makeFrontInterface(600, 400);\n" + body.replace(" function onNoteOff()\n{\n}", " function onNoteOff()\n{\n" + bad + "}") + timer + control, 8, 17),
    }
    for name, (text, line, column) in cases.items():
        studio, _, editor = studio_on_a_script(program, work, "callback-error-" + str(len(os.listdir(work))), text, name)
        if not editor:
            studio.send("quit", ("bye",))
            studio.proc.wait(timeout=60)
            continue
        ex, ey, ew, eh = editor
        xdotool("key", "F5")
        expected = "caret %d %d" % (line, column)
        check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == expected),
              "%s: F5 puts the caret on the error at line %d, column %d (got %s)" % (name, line, column, studio.send("caret", ("caret",))))
        # The ";" of the error's line: the line's last punctuation run (runs are on lines of
        # the editor's line height from its top, the file short enough to show whole).
        runs = [l.split(" ") for l in studio.send_list("tokens", "token") if not l.startswith("editor ")]
        height = int(runs[0][4])
        on_line = [[int(v) for v in r[1:5]] for r in runs if r[0] == "Punctuation" and int(r[2]) == ey + (line - 1) * height]
        if check(on_line != [], "%s: the editor shows the error's line %d" % (name, line)):
            sx, sy = on_line[-1][0], on_line[-1][1]
            shot = os.path.join(work, "callback-error.png")

            def caret_drawn():
                # The caret blinks: a picture is taken until it shows, a column of its colour
                # (0xdddddd) at the left of the ";".
                grab(shot, sx - 3, sy, 5, height)
                strip = pixels(shot, 0, 0, 5, height)
                return any(sum(1 for y in range(height) if min(strip[y * 5 + x]) >= 0xc8) >= height // 2 for x in range(5))

            check(wait_until(studio, caret_drawn, timeout=5.0), "%s: the screen shows the caret before the error's \";\"" % name)
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "%s: quor-studio ends cleanly" % name)


def line_break_checks(program, work):
    """Return, the closing brace the editor adds after "{" and Shift+Return write the line
    break the file already has: a file of line feeds saved after them has no carriage
    return (the editor's document would add CRLF), and a CRLF file stays CRLF throughout."""
    head = "Content.makeFrontInterface(600, 400);\nfunction helper() {\n"
    for name, newline in (("line feeds", "\n"), ("CRLF", "\r\n")):
        studio, script_file, editor = studio_on_a_script(program, work, "line-breaks-" + str(len(os.listdir(work))),
                                                         (head + CALLBACKS).replace("\n", newline), name)
        if not editor:
            studio.send("quit", ("bye",))
            studio.proc.wait(timeout=60)
            continue
        # Line 2 ends with "{" and its block is not closed: Return adds the closing line.
        for key in ["ctrl+Home", "Down", "End", "Return"]:
            xdotool("key", key)
        type_line("foo(1")
        xdotool("key", "shift+Return")
        type_line("var b = 2;")
        check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 4 15"),
              "%s: the keys reached the editor (%s)" % (name, studio.send("caret", ("caret",))))
        check(studio.send("save", ("saved", "error")) == "saved", "%s: the script is saved" % name)
        with open(script_file, "rb") as f:
            data = f.read()
        # The studio's editor indents by four spaces.
        expected = (head + "    foo(1);\n    var b = 2;\n}\n" + CALLBACKS).replace("\n", newline).encode()
        check(data == expected, "%s: the new lines have the file's line break (got %r)" % (name, data[:120]))
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "%s: quor-studio ends cleanly" % name)


def selected_lines_comment_checks(program, work):
    """Lines taken with Shift+Down from column 0 (the selection ends at the start of the next
    line) are commented by Ctrl+/ alone: the line after them stays code, on the screen (no
    pixel of the comments' colour on it) and in the saved file."""
    lines = ["var a = 1;", "var b = 2;", "Content.makeFrontInterface(600, 400);"]
    studio, script_file, editor = studio_on_a_script(program, work, "selected-lines", "\n".join(lines) + "\n" + CALLBACKS,
                                                     "selected lines")
    if not editor:
        return
    ex, ey, ew, eh = editor
    for key in ["ctrl+Home", "shift+Down", "shift+Down", "ctrl+slash", "ctrl+End"]:
        xdotool("key", key)
    comments = []

    def commented():
        comments[:] = [[int(v) for v in l.split(" ")[1:5]] for l in studio.send_list("tokens", "token") if l.startswith("Comment ")]
        return len(comments) >= 2

    check(wait_until(studio, commented), "selected lines: the editor shows the comments")
    height = comments[0][3] if comments else 0
    check([c[1] for c in comments] == [ey, ey + height], "selected lines: the first two lines alone show as comments (%s)" % comments)
    if len(comments) >= 1:
        shot = os.path.join(work, "selected-lines.png")
        grab(shot, ex, ey, ew, eh)
        area = pixels(shot, 0, 0, ew, eh)
        background = max(set(area), key=area.count)
        cx, cy, cw, ch = comments[0]
        colour = max(pixels(shot, cx - ex, cy - ey, cw, ch), key=lambda p: contrast(p, background))
        third = pixels(shot, 0, 2 * height, ew, height)
        near = sum(1 for p in third if max(abs(a - b) for a, b in zip(p, colour)) <= 24)
        check(near == 0, "selected lines: the third line shows no pixel of the comments' colour %s (%d)" % (colour, near))
    check(studio.send("save", ("saved", "error")) == "saved", "selected lines: the script is saved")
    with open(script_file) as f:
        saved = f.read().split("\n")[:3]
    check(saved == ["//" + lines[0], "//" + lines[1], lines[2]], "selected lines: the file has the two lines commented (%s)" % saved)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "selected lines: quor-studio ends cleanly")


def next_occurrence_checks(program, work):
    """A word selected, Ctrl+D twice (the word, then its next occurrence): the editor marks both;
    letters typed at the words' start, a Backspace there, a letter at the first word's end, a
    paste of the word (copied with Ctrl+C before Ctrl+D) and a Delete land in both, and the save
    writes them into both and nowhere else (the third occurrence, not taken, keeps its text)."""
    lines = ["var level = 1;", "level = level * 2;"]
    studio, script_file, editor = studio_on_a_script(program, work, "next-occurrence", "\n".join(lines) + "\n" + CALLBACKS,
                                                     "next occurrence")
    if not editor:
        return
    ex, ey, ew, eh = editor
    xdotool("key", "ctrl+Home")
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 1 1"), "next occurrence: the caret is at the start")
    studio.send("wait 300")
    before = os.path.join(work, "next-occurrence-before.png")
    grab(before, ex, ey, ew, eh)
    # "level" is the first line's characters 4 to 9.
    for key in ["Right"] * 4 + ["shift+Right"] * 5 + ["ctrl+c", "ctrl+d", "ctrl+d"]:
        xdotool("key", key)
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 1 5"),
          "next occurrence: Ctrl+D puts the caret at the word's start (%s)" % studio.send("caret", ("caret",)))
    studio.send("wait 300")
    after = os.path.join(work, "next-occurrence-after.png")
    grab(after, ex, ey, ew, eh)
    # The coloured runs give each shown line's top and height.
    runs = [[int(v) for v in l.split(" ")[1:5]] for l in studio.send_list("tokens", "token") if not l.startswith("editor ")]
    tops = sorted(set(r[1] - ey for r in runs))
    if check(len(tops) >= 3, "next occurrence: the editor shows the lines (%s)" % runs):
        height = runs[0][3]
        # Each line's band less two rows at each edge (a box's outline reaches into the next line).
        changed = [sum(1 for a, b in zip(pixels(before, 0, top + 2, ew, height - 4), pixels(after, 0, top + 2, ew, height - 4))
                       if a != b) for top in tops[:3]]
        # The two marked words are boxed on their lines; the line below them shows what it did.
        check(changed[0] > 30 and changed[1] > 30 and changed[2] == 0,
              "next occurrence: both words are marked on the screen and nothing else (%s pixels changed a line)" % changed)
    # At the words' start (where Ctrl+D left the caret) two letters and Backspace, then a letter
    # at the first word's end.
    type_line("ab")
    xdotool("key", "BackSpace")
    for key in ["Right"] * 5:
        xdotool("key", key)
    type_line("X")
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 1 12"),
          "next occurrence: the caret follows the typing (%s)" % studio.send("caret", ("caret",)))
    # The copied "level" pasted after both "alevelX", then back before "Xlevel" a Delete takes
    # the "X" out of both.
    for key in ["ctrl+v"] + ["Left"] * 6 + ["Delete"]:
        xdotool("key", key)
    check(wait_until(studio, lambda: studio.send("caret", ("caret",)) == "caret 1 11"),
          "next occurrence: the caret follows the paste and Delete (%s)" % studio.send("caret", ("caret",)))
    check(studio.send("save", ("saved", "error")) == "saved", "next occurrence: the script is saved")
    with open(script_file, "rb") as f:
        saved = f.read()
    expected = ("var alevellevel = 1;\nalevellevel = level * 2;\n" + CALLBACKS).encode()
    check(saved == expected, "next occurrence: the file has the edit in both words (%r)" % saved[:50])
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "next occurrence: quor-studio ends cleanly")


def project_pool_checks(program, work):
    """A project's own pools: an interface image named "{PROJECT_FOLDER}small.png" is read from
    the folder's Images/, a documentation picture from its Documentation/, no missing pool is
    an error, and the settings go into the project, not into the product's data folder."""
    project = os.path.join(work, "pools")
    make_png(os.path.join(project, "Images", "small.png"), "#ff0000")
    make_png(os.path.join(project, "Documentation", "images", "pic.png"), "#00ff00", 120)
    os.makedirs(os.path.join(project, "Scripts"))
    with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
        f.write('Content.makeFrontInterface(600, 400);\n'
                'const var img = Content.addImage("img", 0, 0);\n'
                'img.set("width", 40);\nimg.set("height", 40);\n'
                'img.setImageFile("{PROJECT_FOLDER}small.png", true);\n' + CALLBACKS)
    with open(os.path.join(project, "Documentation", "Readme.md"), "w") as f:
        f.write("# Pictures\n\nA picture of the project:\n\n![pic](/images/pic.png)\n")
    appdata = os.environ["QUOR_APPDATA_DIR"]
    for f in settings_files(appdata):
        os.remove(f)

    studio = Studio(program, project)
    studio.expect(("ready",))
    x, y, w, h = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:6]]
    lines = studio.console()
    check(not any("pool stays empty" in l or "can't be found" in l for l in lines),
          "a project without pool folders prints no pool error (console: %s)" % [l for l in lines if "found" in l])
    check(not any("small.png" in l for l in lines), "the project's image is found (console: %s)" % [l for l in lines if "small.png" in l])

    check(studio.send("tab Interface") == "ok", "the Interface tab opens")
    studio.send("wait 500")
    shot = os.path.join(work, "pool-interface.png")
    grab(shot, x, y, w, h)
    # The image's 40 x 40 pixels at the interface's top left corner (below the title, the bar
    # and the tab buttons).
    red = colour_count(shot, (0, 0, 120, 160), (255, 0, 0))
    check(red >= 1500, "the interface draws Images/small.png where the script put it (%d red pixels of 1600)" % red)

    check(studio.send("tab Documentation") == "ok", "the Documentation tab opens")
    studio.send("wait 500")
    shot = os.path.join(work, "pool-documentation.png")
    grab(shot, x, y, w, h)
    green = colour_count(shot, (0, 0, w, h - 170), (0, 255, 0))
    check(green > 5000, "the documentation page draws its picture from Documentation/images (%d green pixels)" % green)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a project with pools ends cleanly")
    check(settings_files(appdata) == [], "a project's settings are not written into the product's data folder (%s)" % settings_files(appdata))
    check(settings_files(project) == [os.path.join(project, "GeneralSettings.xml")],
          "a project's settings are written into the project (%s)" % settings_files(project))


def hostile_pool_checks(program, work):
    """A damaged project folder as a user may have one: images of the interface that are a
    FIFO, a folder and a link to /dev/zero, a script and a network that are links to nothing
    and round in a loop, and a settings file cut short. The program opens (the FIFO holds
    nothing), the console names each image with why it can't be read (not that it "wasn't
    found") and each broken link, the entries stay as they were, and the settings file that
    could not be read is kept beside the one the program writes as it ends."""
    project = os.path.join(work, "hostile-pools")
    images = os.path.join(project, "Images")
    os.makedirs(images)
    os.makedirs(os.path.join(project, "Scripts"))
    os.mkfifo(os.path.join(images, "fifo.png"))
    os.makedirs(os.path.join(images, "folder.png"))
    os.symlink("/dev/zero", os.path.join(images, "zero.png"))
    names = ("fifo.png", "folder.png", "zero.png")
    with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
        f.write('Content.makeFrontInterface(300, 200);\nconst var p = Content.addPanel("p", 0, 0);\n'
                + "".join('p.loadImage("{PROJECT_FOLDER}%s", "%s");\n' % (n, n) for n in names) + CALLBACKS)
    networks = os.path.join(project, "DspNetworks", "Networks")
    os.makedirs(networks)
    os.symlink("moved.js", os.path.join(project, "Scripts", "gone.js"))
    os.symlink("loop.xml", os.path.join(networks, "loop.xml"))
    settings = os.path.join(project, "GeneralSettings.xml")
    damaged = b'<GLOBAL_SETTINGS DISK_MODE="1" SCALE_F'
    with open(settings, "wb") as f:
        f.write(damaged)
    entries = {n: os.lstat(os.path.join(images, n)).st_mode for n in names}

    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()
    reasons = {"fifo.png": "it is not a regular file", "folder.png": "it is not a regular file", "zero.png": "leads outside"}
    for name, reason in reasons.items():
        named = [l for l in lines if "{PROJECT_FOLDER}%s can't be read" % name in l]
        check(len(named) == 1 and reason in named[0], "%s is named once with why it can't be read (console: %s)" % (name, lines))
    check(not any("wasn't found" in l for l in lines), "no image is said not to be found (console: %s)" % lines)
    check(any(l.endswith("gone.js: it is a link to nothing") for l in lines), "a script that is a link to nothing is named (console: %s)" % lines)
    check(any(l.endswith("loop.xml: it is a link that leads round in a loop") for l in lines),
          "a network that is a link round in a loop is named (console: %s)" % lines)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a project with hostile images ends cleanly")
    check({n: os.lstat(os.path.join(images, n)).st_mode for n in names} == entries, "the images' entries stay as they were")
    kept = settings + ".corrupt"
    check(os.path.isfile(kept) and open(kept, "rb").read() == damaged, "the settings file that could not be read is kept with its bytes")
    check(os.path.isfile(settings) and b"GLOBAL_SETTINGS" in open(settings, "rb").read(), "the program's settings are written beside it")


def product_without_folder_checks(program, work):
    """Without a folder: the documentation tab says there is none without naming a root path,
    no dialog is looked for at the root, and the network tab shows the product's clipper
    node with its knobs."""
    studio = Studio(program)
    studio.expect(("ready",))
    x, y, w, h = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:6]]
    # The product's interface and script tabs as the display shows them.
    check(studio.send("tab Interface") == "ok", "the product's Interface tab opens")
    studio.send("wait 500")
    shot = os.path.join(work, "product-interface.png")
    grab(shot, x, y, w, h)
    shown = set(pixels(shot, 0, 100, w, h - 100 - 170 - 60))
    check(len(shown) > 200, "the product's Interface tab draws its interface (%d colours)" % len(shown))
    check(studio.send("tab Script") == "ok", "the product's Script tab opens")
    studio.send("wait 300")
    classes = set(l.split(" ")[0] for l in studio.send_list("tokens", "token"))
    check({"editor", "Keyword", "Identifier"} <= classes, "the product's Script tab shows its script (token classes %s)" % sorted(classes))
    check(studio.send("tab Documentation") == "ok", "the product's Documentation tab opens")
    page = studio.send("page", ("page", "error"))
    check("no documentation" in page and "/Documentation" not in page and "/ " not in page + " ",
          "the product's documentation tab says it has none, naming no root path (got %r)" % page)
    studio.send("wait 300")
    shot = os.path.join(work, "product-documentation.png")
    grab(shot, x, y, w, h)
    text = sum(1 for p in pixels(shot, 0, 80, w, h - 80 - 170) if min(p) > 150)
    check(text > 100, "the product's documentation tab draws its text (%d light pixels)" % text)

    studio.send("dialog finish")
    lines = studio.console()
    check(not any("/Dialogs" in l for l in lines), "no dialog is looked for in /Dialogs (%s)" % [l for l in lines if "Dialogs" in l])
    check(any("no dialogs" in l for l in lines), "the console says the product has no dialogs (%s)" % lines[-3:])

    check(studio.send("tab Networks") == "ok", "the product's Networks tab opens")
    studio.send("wait 500")
    check(node_shown(studio, "orvo_clip_dsp"), "the product's network shows its clipper node")
    knobs = {p: slider(studio, "orvo_clip_dsp", p) for p in ("Input", "Drive", "Ceiling", "Mix", "Output")}
    check(all(k is not None for k in knobs.values()), "the clipper node shows its knobs (%s)" % knobs)
    shot = os.path.join(work, "product-network.png")
    grab(shot, x, y, w, h)
    drawn = set(pixels(shot, 0, 100, w, h - 100 - 170))
    check(len(drawn) > 20, "the product's network tab draws the node (%d colours)" % len(drawn))
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on the product's data ends cleanly")


def not_a_project_checks(program, work):
    """A folder with none of a project's folders (a data folder opened by mistake) is named in
    the console as not being a project."""
    folder = os.path.join(work, "data-folder")
    os.makedirs(folder)
    with open(os.path.join(folder, "interface.js"), "w") as f:
        f.write("Content.makeFrontInterface(600, 400);\n")
    studio = Studio(program, folder)
    studio.expect(("ready",))
    lines = studio.console()
    check(any("is not a project folder" in l and "data-folder" in l for l in lines),
          "a folder that is not a project is named in the console (%s)" % lines[-3:])
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a folder that is not a project ends cleanly")


def unsaved_changes_checks(program, fixture, work):
    """Closing with an unsaved script asks in a box that leaves the command protocol running;
    Cancel keeps the program, Quit ends it."""
    project = os.path.join(work, "unsaved")
    shutil.copytree(fixture, project)
    studio = Studio(program, project)
    studio.expect(("ready",))
    x, y = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:4]]
    studio.send("tab Script")
    studio.send("wait 300")
    xdotool("mousemove", x + 200, y + 200)
    xdotool("click", 1)
    xdotool("key", "ctrl+End")
    type_line("// an edit")

    def click(text):
        line = studio.send('button "%s"' % text, ("button", "error"))
        if not check(line.startswith("button"), "the %s button is shown (%s)" % (text, line)):
            return False
        bx, by, bw, bh = [int(v) for v in line.split(" ")[2:6]]
        xdotool("mousemove", bx + bw // 2, by + bh // 2)
        xdotool("click", 1)
        return True

    if not click("close"):
        return
    check(wait_until(studio, lambda: studio.send('button "Cancel"', ("button", "error")).startswith("button")),
          "closing with an unsaved script asks first")
    check(studio.send("tab", ("tab",)) == "tab Script", "while the box asks, the command protocol answers")
    check(window_on_screen("Unsaved changes"), "the box is on the screen")
    click("Cancel")
    check(wait_until(studio, lambda: studio.send('button "Cancel"', ("button", "error")).startswith("error")),
          "Cancel closes the box")
    check(studio.proc.poll() is None, "after Cancel the program keeps running")
    click("close")
    check(wait_until(studio, lambda: studio.send('button "Quit"', ("button", "error")).startswith("button")),
          "the box asks again")
    check(window_on_screen("Unsaved changes"), "the box is on the screen again")
    click("Quit")
    try:
        code = studio.proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "Quit in the box ends the program (exit %s)" % code)


def closing_asks(studio, timeout=30.0):
    """After a click on the close button: True once the box about unsaved changes shows, False
    once the program has ended without it (None when neither happens in time)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if studio.proc.poll() is not None:
            return False
        try:
            if studio.send('button "Cancel"', ("button", "error")).startswith("button"):
                return True
        except (BrokenPipeError, OSError, RuntimeError):
            pass  # the program ended between the poll and its answer
        time.sleep(0.05)
    return None


def unedited_network_checks(program, fixture, work):
    """The graph editor fills in what it shows of a network as it opens it (each knob's
    default, the empty bookmark list): that is no edit. Closing quits without asking about
    unsaved changes after the first network opened, after a second one chosen in the
    selector and after an edit that was saved; an edit not saved is still asked about."""
    def knob_drag(studio):
        knob = slider(studio, "gain1", "Gain")
        if not check(knob is not None, "the graph shows the knob of gain1's Gain"):
            return
        x, y, w, h, _ = knob
        xdotool("mousemove", x + w // 2, y + h // 2)
        xdotool("mousedown", 1)
        for step in range(1, 11):
            xdotool("mousemove", x + w // 2, y + h // 2 - 6 * step)
        xdotool("mouseup", 1)
        check(wait_until(studio, lambda: knob_value(studio) != knob[4]), "the knob drag changes the gain")

    def second_network(studio):
        # The selector above the graph's toolbar: a click opens its list, Down and Return
        # take the second network.
        vx, vy, vw, _ = graph_area(studio, "graphview")
        xdotool("mousemove", vx + vw // 2, vy - 39)
        xdotool("click", 1)
        studio.send("wait 300")
        xdotool("key", "Down")
        xdotool("key", "Return")
        check(wait_until(studio, lambda: node_shown(studio, "other_gain")), "the selector shows the second network")

    def saved_edit(studio):
        knob_drag(studio)
        check(studio.send("save network", ("saved", "error")) == "saved", "the edited network is saved")

    # What is done in the Networks tab, and whether closing asks then.
    cases = {
        "the first network shown": (lambda studio: None, False),
        "a second network chosen in the selector": (second_network, False),
        "a knob drag saved": (saved_edit, False),
        "a knob drag not saved": (knob_drag, True),
    }
    for name, (act, asks) in cases.items():
        project = os.path.join(work, "unedited-" + str(len(os.listdir(work))))
        shutil.copytree(fixture, project)
        networks = os.path.join(project, "DspNetworks", "Networks")
        with open(os.path.join(networks, "gain_net.xml")) as f:
            other = f.read().replace('"gain_net"', '"other_net"').replace('"gain1"', '"other_gain"').replace('"pma1"', '"other_pma"')
        with open(os.path.join(networks, "other_net.xml"), "w") as f:
            f.write(other)
        before = {n: open(os.path.join(networks, n), "rb").read() for n in os.listdir(networks)}
        studio = Studio(program, project)
        studio.expect(("ready",))
        check(studio.send("tab Networks") == "ok", "%s: the Networks tab opens" % name)
        check(wait_until(studio, lambda: node_shown(studio, "gain1")), "%s: the first network is shown" % name)
        act(studio)
        # The graph's node boxes have close buttons of their own: the window's is asked for
        # from another tab.
        studio.send("tab Interface")
        close = studio.send('button "close"', ("button", "error"))
        if not check(close.startswith("button"), "%s: the close button is shown (%s)" % (name, close)):
            studio.send("quit", ("bye",))
            studio.proc.wait(timeout=60)
            continue
        bx, by, bw, bh = [int(v) for v in close.split(" ")[2:6]]
        xdotool("mousemove", bx + bw // 2, by + bh // 2)
        xdotool("click", 1)
        asked = closing_asks(studio)
        check(asked == asks, "%s: closing %s about unsaved changes (got %s)" % (name, "asks" if asks else "quits without asking", asked))
        if studio.proc.poll() is None:
            studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "%s: quor-studio ends cleanly" % name)
        if name != "a knob drag saved":
            check(all(open(os.path.join(networks, n), "rb").read() == b for n, b in before.items()),
                  "%s: no network file is written" % name)


def studio_on_a_full_disk(program, folder, trust, appdata):
    """quor-studio (ready) on the folder, its settings in appdata, and a function that takes
    its room on the disk away (files may then grow no further than 4 KB, as on a full disk)
    or gives it back. The shell ignores the signal a write past the limit would end the
    program with (ignored signals stay so across exec), so that the write fails as it does
    on a full disk."""
    studio = Studio(program, folder, trust, ["bash", "-c", 'trap "" XFSZ; export QUOR_APPDATA_DIR="$0"; exec "$@"', appdata])
    studio.expect(("ready",))
    _, hard = resource.prlimit(studio.proc.pid, resource.RLIMIT_FSIZE)

    def room(given):
        resource.prlimit(studio.proc.pid, resource.RLIMIT_FSIZE, (hard if given else 4096, hard))

    return studio, room


def full_disk_trust_checks(program, work):
    """An answer to the trust question that can't be kept on a full disk (an answers file of
    200 folders, more than the 4 KB room) is said in the console, holds for the session, and
    leaves the answers kept for the other folders byte for byte, with no sibling beside them."""
    for answer in ("trust yes", "trust no"):
        project = os.path.join(work, "full-disk-" + answer.replace(" ", "-"))
        os.makedirs(os.path.join(project, "Scripts"))
        with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
            f.write("Content.makeFrontInterface(600, 400);\n" + CALLBACKS)
        appdata = os.path.join(work, "full-disk-appdata-" + answer.replace(" ", "-"))
        answers = os.path.join(appdata, "QUOR", "StudioTrust.json")
        os.makedirs(os.path.dirname(answers))
        with open(answers, "w") as f:
            json.dump({"folders": [{"folder": "/elsewhere/project-%03d" % i, "trusted": i % 2 == 0} for i in range(200)]}, f, indent=2)
        with open(answers, "rb") as f:
            before = f.read()

        studio, room = studio_on_a_full_disk(program, project, False, appdata)
        check(studio.send("trust", ("trust",)) == "trust asked", "%s on a full disk: the folder is asked about" % answer)
        room(False)
        check(studio.send(answer, ("trust",)) == answer, "%s on a full disk: the answer holds for the session" % answer)
        lines = studio.console()
        check(any("can't be kept" in l and answers in l for l in lines), "%s on a full disk: the console says the answer is not kept (%s)" % (answer, lines[-3:]))
        with open(answers, "rb") as f:
            check(f.read() == before, "%s on a full disk: the other folders' answers are kept whole" % answer)
        check(os.listdir(os.path.dirname(answers)) == ["StudioTrust.json"],
              "%s on a full disk: nothing is left beside the answers (%s)" % (answer, os.listdir(os.path.dirname(answers))))
        room(True)
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio after %s on a full disk ends cleanly" % answer)


def full_disk_save_checks(program, work):
    """A save that runs out of room half way (a file longer than the 4 KB room) is answered with an error for the script, the network and the screenshot alike, and
    leaves the old file byte for byte with no sibling beside it; once there is room again
    the same save is written whole."""
    project = os.path.join(work, "full-disk")
    scripts = os.path.join(project, "Scripts")
    networks = os.path.join(project, "DspNetworks", "Networks")
    os.makedirs(scripts)
    os.makedirs(networks)
    filler = "".join("// line %d, longer than the room left on the disk once it is full\n" % i for i in range(200))
    files = {
        "save": os.path.join(scripts, "Interface.js"),
        "save network": os.path.join(networks, "big.xml"),
    }
    with open(files["save"], "w") as f:
        f.write("Content.makeFrontInterface(600, 400);\n" + filler + CALLBACKS)
    with open(files["save network"], "w") as f:
        f.write(big_network_xml(200))
    before = {}
    for command, path in files.items():
        with open(path, "rb") as f:
            before[command] = f.read()

    # The layout kept at the quit (a few dozen bytes: the room is cut to 16 bytes for it).
    layout = os.path.join(os.environ["QUOR_APPDATA_DIR"], "QUOR", "StudioLayout.json")
    os.makedirs(os.path.dirname(layout), exist_ok=True)
    old_layout = b'{"x": 0, "y": 0, "width": 0, "height": 0, "tab": "Interface"}'
    with open(layout, "wb") as f:
        f.write(old_layout)

    studio, room = studio_on_a_full_disk(program, project, True, os.environ["QUOR_APPDATA_DIR"])
    room(False)
    for command, path in files.items():
        result = studio.send(command, ("saved", "error"))
        check(result.startswith("error") and path in result, "%s on a full disk: an error naming the file (got %r)" % (command, result))
        with open(path, "rb") as f:
            check(f.read() == before[command], "%s on a full disk: the old file is kept whole" % command)
        folder = os.path.dirname(path)
        check(os.listdir(folder) == [os.path.basename(path)], "%s on a full disk: nothing is left beside the file (%s)" % (command, os.listdir(folder)))
    # The screenshot of the window (a PNG larger than the room) is no exception.
    shots = os.path.join(work, "full-disk-shots")
    os.makedirs(shots)
    shot = os.path.join(shots, "shot.png")
    with open(shot, "wb") as f:
        f.write(b"the old screenshot, whole")
    result = studio.send("screenshot " + shot, ("screenshot", "error"))
    check(result.startswith("error") and shot in result, "screenshot on a full disk: an error naming the file (got %r)" % result)
    with open(shot, "rb") as f:
        check(f.read() == b"the old screenshot, whole", "screenshot on a full disk: the old file is kept whole")
    check(os.listdir(shots) == ["shot.png"], "screenshot on a full disk: nothing is left beside the file (%s)" % os.listdir(shots))
    room(True)
    for command, path in files.items():
        result = studio.send(command, ("saved", "error"))
        check(result == "saved", "%s with room again: saved (got %r)" % (command, result))
        check(os.path.getsize(path) > 4096, "%s with room again: the file is written whole" % command)
    result = studio.send("screenshot " + shot, ("screenshot", "error"))
    check(result == "screenshot " + shot, "screenshot with room again: written (got %r)" % result)
    check(subprocess.run(["pngcheck", shot], capture_output=True).returncode == 0 and os.path.getsize(shot) > 4096,
          "screenshot with room again: pngcheck accepts the whole file")
    _, hard = resource.prlimit(studio.proc.pid, resource.RLIMIT_FSIZE)
    resource.prlimit(studio.proc.pid, resource.RLIMIT_FSIZE, (16, hard))
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio after saves on a full disk ends cleanly")
    with open(layout, "rb") as f:
        check(f.read() == old_layout, "the layout that can't be kept at the quit leaves the old one whole")
    check(os.listdir(os.path.dirname(layout)).count("StudioLayout.json") == 1
          and not any("StudioLayout" in n and n != "StudioLayout.json" for n in os.listdir(os.path.dirname(layout))),
          "nothing is left beside the layout (%s)" % os.listdir(os.path.dirname(layout)))


def changed_on_disk_checks(program, work):
    """A file another program changes while the project is open (written in place, or a new
    file moved over it, as editors save) is not saved over, for the script and the network
    alike: the save answers with an error naming the file, and the other program's bytes
    stay. The studio's own saves do not count as such a change: saving twice works."""
    for how in ("written in place", "moved over it"):
        project = os.path.join(work, "changed-" + how.replace(" ", "-"))
        scripts = os.path.join(project, "Scripts")
        networks = os.path.join(project, "DspNetworks", "Networks")
        os.makedirs(scripts)
        os.makedirs(networks)
        files = {
            "save": (os.path.join(scripts, "Interface.js"), "Content.makeFrontInterface(600, 400);\n" + CALLBACKS,
                     "Content.makeFrontInterface(600, 400);\n// typed in another editor\n" + CALLBACKS),
            "save network": (os.path.join(networks, "net.xml"), big_network_xml(1), big_network_xml(2)),
        }
        for path, text, _ in files.values():
            with open(path, "w") as f:
                f.write(text)
        studio = Studio(program, project)
        studio.expect(("ready",))
        for command, (path, _, other) in files.items():
            check(studio.send(command, ("saved", "error")) == "saved", "%s before any change: saved" % command)
            check(studio.send(command, ("saved", "error")) == "saved", "%s again: the studio's own save is no change by something else" % command)
            target = path + ".other" if how == "moved over it" else path
            with open(target, "w") as f:
                f.write(other)
            if target != path:
                os.replace(target, path)
            result = studio.send(command, ("saved", "error"))
            check(result.startswith("error") and path in result and "changed by something else" in result,
                  "%s after the file was %s: an error naming the file (got %r)" % (command, how, result))
            with open(path) as f:
                check(f.read() == other, "%s after the file was %s: the other program's text stays" % (command, how))
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio after files %s ends cleanly" % how)


def big_network_xml(count):
    nodes = "".join('<Node FactoryPath="core.gain" ID="g%d"><Parameters><Parameter ID="Gain" Value="0.0"/></Parameters></Node>' % i
                    for i in range(count))
    return ('<Network ID="big" Version="0.0.0"><Node FactoryPath="container.chain" ID="big"><Nodes>%s</Nodes>'
            '<Parameters/></Node></Network>' % nodes)


def dialog_folder_checks(program, work):
    """What the walk of Dialogs/ passes over (a FIFO, a link to itself, a link to nothing, a link
    to a dialog outside the project, a name that is not UTF-8) is named in the console with its
    reason when the project opens; the plain dialog beside them still opens."""
    project = os.path.join(work, "dialogfolder")
    dialogs = os.path.join(project, "Dialogs")
    os.makedirs(os.path.join(project, "Scripts"))
    os.makedirs(dialogs)
    outside = os.path.join(work, "dialogfolder-outside.json")
    dialog = json.dumps({"Properties": {"Header": "Plain"}, "Children": [{"Type": "List", "Children": [
        {"Type": "MarkdownText", "Text": "A plain dialog."}]}]})
    for path in (os.path.join(dialogs, "plain.json"), outside):
        with open(path, "w") as f:
            f.write(dialog)
    os.mkfifo(os.path.join(dialogs, "fifo.json"))
    os.symlink(os.path.join(dialogs, "self.json"), os.path.join(dialogs, "self.json"))
    os.symlink(os.path.join(dialogs, "gone.json"), os.path.join(dialogs, "nothing.json"))
    os.symlink(outside, os.path.join(dialogs, "away.json"))
    with open(os.path.join(dialogs.encode(), b"bad\xff.json"), "w") as f:
        f.write(dialog)

    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()
    expected = {
        "a FIFO": ("Skipped ", "/Dialogs/fifo.json: it is not a regular file"),
        "a link to itself": ("Skipped ", "/Dialogs/self.json: it is a link that leads round in a loop"),
        "a link to nothing": ("Skipped ", "/Dialogs/nothing.json: it is a link to nothing"),
        "a link to a dialog outside": ("Skipped a link that leads outside ", "/Dialogs/away.json"),
        "a name that is not UTF-8": ("Skipped a name that is not UTF-8 in ", "/Dialogs: \"bad\\xFF.json\""),
    }
    for what, words in expected.items():
        check(any(all(w in l for w in words) for l in lines), "%s in Dialogs/ is named in the console (%s)" % (what, lines[-8:]))
    check(studio.send("dialog plain") == "ok", "the plain dialog beside them opens")
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio ends cleanly")


def console_report_checks(program, work):
    """What the engine refuses while a project opens is said in the console, not only on the
    standard error: a module of a newer preset that this engine does not know, and a network
    of 100,000 nodes of which only the first 4,096 are made."""
    project = os.path.join(work, "newer")
    os.makedirs(os.path.join(project, "XmlPresetBackups"))
    os.makedirs(os.path.join(project, "DspNetworks", "Networks"))
    with open(os.path.join(project, "XmlPresetBackups", "newer.xml"), "w") as f:
        f.write('<Processor Type="SynthChain" ID="newer" Bypassed="0" Gain="1.0" Balance="0.0" VoiceLimit="64.0" '
                'KillFadeTime="20.0" IconColour="0" packageName=""><ChildProcessors>'
                '<Processor Type="MidiProcessorChain" ID="Midi Processor" Bypassed="0"><ChildProcessors/></Processor>'
                '<Processor Type="ModulatorChain" ID="GainModulation" Bypassed="0" Intensity="1.0"><ChildProcessors/></Processor>'
                '<Processor Type="ModulatorChain" ID="PitchModulation" Bypassed="1" Intensity="0.0"><ChildProcessors/></Processor>'
                '<Processor Type="EffectChain" ID="FX" Bypassed="0"><ChildProcessors>'
                '<Processor Type="FutureEffect" ID="Future1" Bypassed="0"><ChildProcessors/></Processor>'
                '</ChildProcessors></Processor></ChildProcessors></Processor>')
    with open(os.path.join(project, "DspNetworks", "Networks", "a_small.xml"), "w") as f:
        f.write(big_network_xml(1))
    with open(os.path.join(project, "DspNetworks", "Networks", "big.xml"), "w") as f:
        f.write(big_network_xml(100000))
    studio = Studio(program, project)
    studio.expect(("ready",), timeout=300)
    lines = studio.console()
    check(any("Future1" in l and "FutureEffect" in l for l in lines),
          "the newer preset's unknown module is named in the console (%s)" % lines[-4:])
    check(any("100000 nodes" in l and "4096" in l for l in lines),
          "the network cut to 4,096 nodes is said in the console (%s)" % lines[-4:])
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a newer preset ends cleanly")


def script_link_checks(program, work):
    """Links inside Scripts/ (one to the folder itself, one to the project above it) are not
    walked: the script tab's selector offers each file once."""
    project = os.path.join(work, "script-links")
    scripts = os.path.join(project, "Scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "Interface.js"), "w") as f:
        f.write("Content.makeFrontInterface(600, 400);\n" + CALLBACKS)
    with open(os.path.join(scripts, "Helpers.js"), "w") as f:
        f.write("const var helper = 1;\n")
    os.symlink(scripts, os.path.join(scripts, "loop"))
    os.symlink(project, os.path.join(scripts, "up"))
    studio = Studio(program, project)
    studio.expect(("ready",))
    names = studio.send_list("scripts", "script")
    check(names == ["Interface", "Helpers.js"], "the script selector lists each file once (got %d names: %s)" % (len(names), names[:6]))
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a Scripts folder with link loops ends cleanly")


# The node-creation popup's frame: 0x90ffb1 at half alpha over its 0x333333 fill.
POPUP_FRAME = (0x62, 0x99, 0x72)


def graph_area(studio, command):
    line = studio.send(command, (command.split(" ")[0], "error"))
    return [int(v) for v in line.split(" ")[-4:]] if not line.startswith("error") else None


def popup_edge_checks(program, fixture, work):
    """The graph's node-creation popup opened by a click near the view's right and bottom
    edges lies inside the view and the window, as the X display shows it: its frame drawn
    whole on all four sides, moved in from where the click asked for it."""
    project = os.path.join(work, "popup-edges")
    shutil.copytree(fixture, project)
    studio = Studio(program, project)
    studio.expect(("ready",))
    wx, wy, ww, wh = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:6]]
    check(studio.send("tab Networks") == "ok", "the Networks tab opens")
    studio.send("wait 500")
    view = graph_area(studio, "graphview")
    chain = graph_area(studio, "nodebox gain_net")
    if not check(view is not None and chain is not None, "the graph shows its view and the root chain (%s, %s)" % (view, chain)):
        studio.send("quit", ("bye",))
        return
    vx, vy, vw, vh = view

    # The wheel over the canvas's empty top left moves the chain's lower right corner to 40
    # pixels from the view's scroll bars (shift for the horizontal bar; up moves the canvas
    # down, down moves it up).
    xdotool("mousemove", vx + 20, vy + 20)
    target_right, target_bottom = vx + vw - 14 - 40, vy + vh - 14 - 40
    for _ in range(200):
        cx, cy, cw, ch = chain
        dx, dy = cx + cw - target_right, cy + ch - target_bottom
        if abs(dx) <= 25 and abs(dy) <= 25:
            break
        if abs(dx) > 25:
            xdotool("keydown", "shift")
            xdotool("click", 4 if dx < 0 else 5)
            xdotool("keyup", "shift")
        if abs(dy) > 25:
            xdotool("click", 4 if dy < 0 else 5)
        studio.send("wait 30")
        chain = graph_area(studio, "nodebox gain_net")
    cx, cy, cw, ch = chain
    check(vx + vw - 80 <= cx + cw <= vx + vw - 14 and vy + vh - 80 <= cy + ch <= vy + vh - 14,
          "the wheel brings the chain's lower right corner near the view's (chain %s, view %s)" % (chain, view))

    # A click on the chain's own area below its last node asks for the popup at the insert
    # ruler there (10 pixels in from the chain's left, 31 up from its bottom).
    xdotool("mousemove", cx + cw - 6, cy + ch - 8)
    xdotool("click", 1)
    popup = None
    deadline = time.time() + 20
    while popup is None and time.time() < deadline:
        studio.send("wait 50")
        popup = graph_area(studio, "graphpopup")
    if not check(popup is not None, "a click on the chain opens the node-creation popup"):
        studio.send("quit", ("bye",))
        return
    px, py, pw, ph = popup
    check(px + pw <= vx + vw - 14 and py + ph <= vy + vh - 14 and px >= vx and py >= vy,
          "the popup %s lies inside the graph's view %s, off its 14-pixel scroll bars" % (popup, view))
    check(px + pw <= wx + ww and py + ph <= wy + wh, "the popup %s lies inside the window %s" % (popup, (wx, wy, ww, wh)))
    check(px < cx + 10 and py < cy + ch - 31, "the popup moved in from where the click asked for it (%s, asked at %s)" % (popup, (cx + 10, cy + ch - 31)))
    check(px + pw >= vx + vw - 60 or py + ph >= vy + vh - 60, "the popup sits at the view's right or bottom edge (%s in %s)" % (popup, view))

    studio.send("wait 300")
    shot = os.path.join(work, "popup-edges.png")
    grab(shot, wx, wy, ww, wh)
    px, py = px - wx, py - wy
    edges = {
        "top": pixels(shot, px, py, pw, 1),
        "bottom": pixels(shot, px, py + ph - 1, pw, 1),
        "left": pixels(shot, px, py, 1, ph),
        "right": pixels(shot, px + pw - 1, py, 1, ph),
    }
    for name, line in edges.items():
        framed = sum(1 for p in line if all(abs(a - b) <= 12 for a, b in zip(p, POPUP_FRAME)))
        check(framed >= len(line) * 0.6, "the popup's %s edge shows its frame on screen (%d of %d pixels)" % (name, framed, len(line)))
    inside = pixels(shot, px + 2, py + 2, pw - 4, ph - 4)
    check(inside.count((0x33, 0x33, 0x33)) > len(inside) // 4, "the popup's fill is drawn inside its frame")
    xdotool("key", "Escape")
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio ends cleanly after the popup")


def dialog_answer_checks(program, work):
    """The "dialog" command answers what became of the dialog, as "save" and "compile" do: "ok"
    once its window is open, else "error" with the console's line naming the file and why
    (the file gone, not a regular file, not UTF-8, no description, a link leading round in a loop,
    to nothing or out of the project's Dialogs folder, an untrusted folder, the product's data, which has none). A
    link to a file of Dialogs/ opens as the menu lists it. The menu's items say the same in
    the console."""
    project = os.path.join(work, "dialog-answers")
    dialogs = os.path.join(project, "Dialogs")
    outside = os.path.join(work, "dialog-outside")
    os.makedirs(dialogs)
    os.makedirs(outside)
    description = json.dumps({"Properties": {"Header": "Hello"}, "Children": [{"Type": "MarkdownText", "Text": "Hello."}]})
    for folder, name in ((dialogs, "good.json"), (outside, "elsewhere.json")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(description)
    with open(os.path.join(dialogs, "binary.json"), "wb") as f:
        f.write(b"\x80\xff{}")
    with open(os.path.join(dialogs, "empty.json"), "w") as f:
        f.write("")
    os.mkfifo(os.path.join(dialogs, "fifo.json"))
    os.mkdir(os.path.join(dialogs, "folder.json"))
    os.symlink("loop.json", os.path.join(dialogs, "loop.json"))
    os.symlink("missing.json", os.path.join(dialogs, "nowhere.json"))
    os.symlink(os.path.join(outside, "elsewhere.json"), os.path.join(dialogs, "outward.json"))
    os.symlink("good.json", os.path.join(dialogs, "inward.json"))

    # name: the reason in the answer and the console line (None: the dialog opens).
    cases = [
        ("good", None),
        ("inward", None),
        ("gone", "does not exist"),
        ("binary", "invalid UTF-8"),
        ("empty", "no JSON object"),
        ("fifo", "not a regular file"),
        ("folder", "not a regular file"),
        ("loop", "leads round in a loop of links"),
        ("nowhere", "leads through a link to nothing"),
        ("outward", "leads out of"),
    ]
    studio = Studio(program, project)
    studio.expect(("ready",))
    # The opening names what the walk of Dialogs/ passed over (the FIFO, the links leading round,
    # nowhere or out); the lines counted below are the ones each open adds.
    opening = set(studio.console())
    for name, reason in cases:
        answer = studio.send("dialog " + name, ("ok",))
        path = os.path.join(dialogs, name + ".json")
        lines = [l for l in studio.console() if path in l and l not in opening]
        if reason is None:
            check(answer == "ok", "dialog %s: answered ok (got %r)" % (name, answer))
            check(wait_until(studio, lambda: window_named(name)), "dialog %s: its window opens" % name)
            check(lines == [], "dialog %s: no console line (%s)" % (name, lines))
        else:
            check(answer.startswith("error ") and path in answer and reason in answer,
                  "dialog %s: answered with an error naming %s and why (%s) (got %r)" % (name, path, reason, answer))
            check(len(lines) == 1 and reason in lines[0], "dialog %s: one console line says why (%s)" % (name, lines))
            check(not window_named(name), "dialog %s: no window opens" % name)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio after the dialogs ends cleanly")

    # The Dialogs menu, the other way in: an item whose file went bad or went away while the
    # menu was open says so in the console, where the good one opens.
    menu_project = os.path.join(work, "dialog-menu")
    os.makedirs(os.path.join(menu_project, "Dialogs"))
    for name in ("a", "b", "c"):
        with open(os.path.join(menu_project, "Dialogs", name + ".json"), "w") as f:
            f.write(description)
    studio = Studio(program, menu_project)
    studio.expect(("ready",))

    def windows():
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(studio.proc.pid)],
                              capture_output=True, text=True).stdout.split()

    # The studio says "ready" once its window is made, which the X server can map later on a
    # loaded machine: the first click waits for it, or it lands on the screen below.
    check(wait_until(studio, lambda: len(windows()) > 0), "the studio's window is on the screen")

    def made_binary(path):
        with open(path, "wb") as f:
            f.write(b"\x80\xff{}")

    # name, its place in the menu, what happens to its file while the menu is open, the reason.
    for name, place, change, reason in (("c", 3, made_binary, "invalid UTF-8"), ("b", 2, None, None),
                                        ("a", 1, os.remove, "does not exist")):
        path = os.path.join(menu_project, "Dialogs", name + ".json")
        shown = len(windows())
        line = studio.send("button Dialogs", ("button",))
        if not check(line.startswith("button"), "the Dialogs button is shown (got %r)" % line):
            break
        bx, by, bw, bh = [int(v) for v in line.split(" ")[2:6]]
        xdotool("mousemove", bx + bw // 2, by + bh // 2)
        xdotool("click", 1)
        if not check(wait_until(studio, lambda: len(windows()) > shown), "menu %s: the Dialogs menu opens" % name):
            break
        if change is not None:
            change(path)
        for _ in range(place):
            xdotool("key", "Down")
        xdotool("key", "Return")
        if reason is None:
            check(wait_until(studio, lambda: window_named(name)), "menu %s: its dialog opens" % name)
        else:
            check(wait_until(studio, lambda: any(path in l and reason in l for l in studio.console())),
                  "menu %s: the console names %s and why (%s) (%s)" % (name, path, reason, studio.console()[-2:]))
            check(not window_named(name), "menu %s: no window opens" % name)
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio after the Dialogs menu ends cleanly")

    for label, folder, trust, reason in (("an untrusted folder", project, False, "not trusted"),
                                         ("the product's data", None, True, "no dialogs")):
        studio = Studio(program, folder, trust=trust)
        studio.expect(("ready",))
        answer = studio.send("dialog good", ("ok",))
        check(answer.startswith("error ") and reason in answer, "%s: a dialog asked for is answered with why not (got %r)" % (label, answer))
        check(not window_named("good"), "%s: no dialog window opens" % label)
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio on %s ends cleanly" % label)


def big_watch_checks(program, work):
    """The "watch" command answers from the table as the rebuild it starts leaves it, however
    many rows the script's values make: a table of big objects (built in slices of the message
    thread's time) names the variables before and after them and the big ones themselves,
    with their values, right after a compile and again after a second one."""
    # name: the variables' statements between "before" and "after".
    cases = {
        "an object of 60000 keys": "var big = {};\nfor (i = 0; i < 60000; i++) big['k' + i] = i;\n",
        "an object of 60000 keys in an object": "var big = {\"inner\": {}};\nfor (i = 0; i < 60000; i++) big.inner['k' + i] = i;\n",
        "two objects of 40000 keys": ("var big = {};\nvar big2 = {};\n"
                                      "for (i = 0; i < 40000; i++) { big['k' + i] = i; big2['k' + i] = i; }\n"),
    }
    for label, values in cases.items():
        project = os.path.join(work, "watch-" + str(len(os.listdir(work))))
        os.makedirs(os.path.join(project, "Scripts"))
        with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
            f.write("Content.makeFrontInterface(300, 200);\nvar before = 7;\n" + values + "var after = 8;\n" + CALLBACKS)
        studio = Studio(program, project)
        studio.expect(("ready",))
        for attempt in ("first", "second"):
            result = studio.send("compile", ("compiled",))
            check(result == "compiled ok", "%s, %s compile: the script compiles (got %r)" % (label, attempt, result))
            for name, value in (("before", "7"), ("after", "8"), ("i", None), ("big", None)):
                got = studio.watch(name)
                check(got is not None and (value is None or got == value),
                      "%s, %s compile: the watch table shows %s%s (got %r)" % (label, attempt, name, " = " + value if value else "", got))
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio with %s ends cleanly" % label)


def watch_past_cap_checks(program, work):
    """A "watch" of a variable the table leaves out at its cap of 100000 rows says so, as the
    table itself ends in its "more..." row there, where it was answered as no row at all (a
    name that is nowhere is answered the same way then, as the rows past the cap are not made);
    a table that is not cut answers a name it does not have as no row."""
    big = "var big = {};\nfor (i = 0; i < 100005; i++) big['k' + i] = i;\n"
    # name: the script's statements between "before" and "after", and per watched name whether
    # it is answered with its value, as past the cap or as no row.
    cases = {
        "after an object of 100005 keys": (big, {"before": "7", "after": "past", "big": "value", "nothere": "past"}),
        "after two objects of 60000 keys": ("var a = {};\nvar b = {};\nfor (i = 0; i < 60000; i++) { a['k' + i] = i; b['k' + i] = i; }\n",
                                            {"before": "7", "after": "past", "a": "value", "nothere": "past"}),
        "after a small object": ("var small = {\"x\": 1};\n", {"before": "7", "after": "8", "nothere": "none"}),
    }
    for label, (values, expected) in cases.items():
        project = os.path.join(work, "watchcap-" + str(len(os.listdir(work))))
        os.makedirs(os.path.join(project, "Scripts"))
        with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
            f.write("Content.makeFrontInterface(300, 200);\nvar before = 7;\n" + values + "var after = 8;\n" + CALLBACKS)
        studio = Studio(program, project)
        studio.expect(("ready",))
        result = studio.send("compile", ("compiled",))
        check(result == "compiled ok", "%s: the script compiles (got %r)" % (label, result))
        for name, want in expected.items():
            line = studio.send("watch " + name, ("watch",))
            if want == "past":
                ok = line.startswith("error") and "100000" in line and '"more..."' in line and name in line
            elif want == "none":
                ok = line == "error no row " + name
            elif want == "value":
                ok = line.startswith("watch " + name + " ")
            else:
                ok = line == "watch %s %s" % (name, want)
            check(ok, "%s: watch %s is answered as %s (got %r)" % (label, name, want, line))
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio with %s ends cleanly" % label)


def interface_link_checks(program, work):
    """Scripts/Interface.js, read by its name for the module tree, is held to the rule the walk
    of Scripts/ follows: a link to a file elsewhere (outside the project, or in the project
    outside Scripts/) is not read nor run, where the console said it was skipped while its
    interface ran; its compile and its save say why. A link to another script of Scripts/ is
    read and runs, as does a script it includes through a link of Scripts/."""
    outside = os.path.join(work, "interface-link-outside")
    os.makedirs(outside, exist_ok=True)
    text = ('Content.makeFrontInterface(600, 400);\nconst var LinkedKnob = Content.addKnob("LinkedKnob", 10, 10);\n'
            'include("Alias.js");\n' + CALLBACKS)

    # name: where the link's target is made (the project folder given), whether it is read.
    cases = [
        ("outside the project", lambda project: os.path.join(outside, "Interface-%d.js" % len(os.listdir(outside))), False),
        ("in the project outside Scripts/", lambda project: os.path.join(project, "Shared", "Interface.js"), False),
        ("another script of Scripts/", lambda project: os.path.join(project, "Scripts", "Main.js"), True),
    ]
    for label, target_of, read in cases:
        project = os.path.join(work, "interface-link-" + str(len(os.listdir(work))))
        os.makedirs(os.path.join(project, "Scripts"))
        target = target_of(project)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as f:
            f.write(text)
        link = os.path.join(project, "Scripts", "Interface.js")
        os.symlink(target, link)
        # The other scripts are read from the walk of Scripts/, whose links stay in it.
        os.makedirs(os.path.join(project, "Scripts", "lib"))
        with open(os.path.join(project, "Scripts", "lib", "Real.js"), "w") as f:
            f.write("const var included = 5;\n")
        os.symlink(os.path.join("lib", "Real.js"), os.path.join(project, "Scripts", "Alias.js"))
        before = os.stat(target).st_mtime_ns

        studio = Studio(program, project)
        studio.expect(("ready",))
        lines = [l for l in studio.console() if link in l]
        controls = studio.controls()
        compiled = studio.send("compile", ("compiled",))
        if read:
            check("LinkedKnob" in controls, "a link to %s: its interface runs (controls %s)" % (label, controls))
            check(compiled == "compiled ok", "a link to %s: it compiles (got %r)" % (label, compiled))
            check(studio.watch("included") == "5", "a link to %s: the script it includes through a link of Scripts/ runs" % label)
            check(lines == [], "a link to %s: no console line names it (%s)" % (label, lines))
        else:
            check("LinkedKnob" not in controls, "a link to %s: its interface does not run (controls %s)" % (label, controls))
            check(len(lines) >= 1 and all("leads out" in l or "outside" in l for l in lines),
                  "a link to %s: the console says it is not read, and nothing else of it (%s)" % (label, lines))
            check(compiled.startswith("compiled error") and link in compiled and "leads out" in compiled,
                  "a link to %s: the compile says why it is not compiled (got %r)" % (label, compiled))
            saved = studio.send("save", ("saved",))
            check(saved.startswith("error") and link in saved, "a link to %s: the save is refused, naming the file (got %r)" % (label, saved))
            check(os.path.islink(link) and os.stat(target).st_mtime_ns == before, "a link to %s: the link and its file stay as they were" % label)
        studio.send("quit", ("bye",))
        check(studio.proc.wait(timeout=60) == 0, "quor-studio on an interface script linked to %s ends cleanly" % label)


def many_files_checks(program, work):
    """A folder of more module trees, networks and scripts than the studio opens: it opens the
    first by name of each (the module tree run is the first by name, as the project's layout
    says), not those the directory happened to hand out first, and the console says what was
    left out. The files are made in an order that is no order of their names."""
    project = os.path.join(work, "many-files")
    for sub in ("XmlPresetBackups", os.path.join("DspNetworks", "Networks"), "Scripts"):
        os.makedirs(os.path.join(project, sub))

    def scrambled(count):
        return [(i * 7919) % count for i in range(count)]

    for n in scrambled(300):
        name = "Tree%03d" % n
        root = ElementTree.Element("Processor", {"Type": "SynthChain", "ID": name, "Bypassed": "0", "Gain": "1.0", "Balance": "0.0",
                                                 "VoiceLimit": "64.0", "KillFadeTime": "20.0", "IconColour": "0", "packageName": ""})
        children = ElementTree.SubElement(root, "ChildProcessors")
        midi = ElementTree.SubElement(children, "Processor", {"Type": "MidiProcessorChain", "ID": "Midi Processor", "Bypassed": "0"})
        script = 'Content.makeFrontInterface(300, 200);\nconst var %s = Content.addKnob("%s", 10, 10);\n' % (name, name) + CALLBACKS
        interface = ElementTree.SubElement(ElementTree.SubElement(midi, "ChildProcessors"), "Processor",
                                           {"Type": "ScriptProcessor", "ID": "Interface", "Bypassed": "0", "Script": script})
        ElementTree.SubElement(interface, "ChildProcessors")
        for chain in ({"Type": "ModulatorChain", "ID": "GainModulation", "Bypassed": "0", "Intensity": "1.0"},
                      {"Type": "ModulatorChain", "ID": "PitchModulation", "Bypassed": "1", "Intensity": "0.0"},
                      {"Type": "EffectChain", "ID": "FX", "Bypassed": "0"}):
            ElementTree.SubElement(ElementTree.SubElement(children, "Processor", chain), "ChildProcessors")
        ElementTree.ElementTree(root).write(os.path.join(project, "XmlPresetBackups", name.lower() + ".xml"), encoding="UTF-8",
                                            xml_declaration=True)
    for n in scrambled(300):
        with open(os.path.join(project, "DspNetworks", "Networks", "net%03d.xml" % n), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Network ID="net%03d" Version="0.0.0">\n'
                    '  <Node FactoryPath="container.chain" ID="net%03d"><Nodes/><Parameters/></Node>\n</Network>\n' % (n, n))
    for n in scrambled(1100):
        with open(os.path.join(project, "Scripts", "s%04d.js" % n), "w") as f:
            f.write("var v%d = %d;\n" % (n, n))

    studio = Studio(program, project)
    studio.expect(("ready",))
    lines = studio.console()

    # What is opened of each kind, what it should be, the folder and count the console names.
    networks = studio.send("networks", ("networks",)).split(" ")[1:]
    scripts = studio.send_list("scripts", "script")[1:]
    controls = studio.controls()
    kinds = [
        ("module trees", controls, ["Tree000"], None, None),
        ("networks", networks, ["net%03d" % n for n in range(64)], os.path.join(project, "DspNetworks", "Networks"), 64),
        ("scripts", scripts, ["s%04d.js" % n for n in range(1024)], os.path.join(project, "Scripts"), 1024),
    ]
    for kind, got, expected, folder, count in kinds:
        check(got == expected, "of the %s, the first by name are opened (got %d: %s ...)" % (kind, len(got), got[:4]))
        if folder is not None:
            said = [l for l in lines if l.startswith("Stopped listing " + folder + ": more than %d entries" % count)]
            check(len(said) == 1, "the console says the %s past the first %d were left out (%s)" % (kind, count, lines[:4]))
    studio.send("quit", ("bye",))
    check(studio.proc.wait(timeout=60) == 0, "quor-studio on a folder of many files ends cleanly")


def overlay_in_view_checks(program, work):
    """The message the interface shows over itself when its script fails (and the overlay's
    Ignore button, where it has one) lies in the part of the interface the Interface tab shows,
    at the window's first size and at a small one, where it was drawn at the middle of an
    interface taller than the tab and had to be scrolled to. Of an interface of 1100 x 2000
    (shown at 0.85 on a screen 1024 high) the tab shows the top 820 of its pixels at the first
    size and 312 at 900 x 600; of one of the size the plug-in takes without a script's
    (1120 x 740) the top 265 at 900 x 600."""
    layout = os.path.join(os.environ["QUOR_APPDATA_DIR"], "QUOR", "StudioLayout.json")
    tall = 'Content.makeFrontInterface(1100, 2000);\nconst var Knob1 = Content.addKnob("Knob1", 20, 20);\n'
    # The script, whether the editor's text is replaced by a line without callbacks and
    # compiled, what the message says, and whether it has an Ignore button.
    cases = {
        "a compile error at the open": (tall + "undefinedFunction(1);\n" + CALLBACKS, False, "can't be compiled: Line 3", False),
        "a compile error before the size": ("undefinedFunction(1);\n" + CALLBACKS, False, "can't be compiled: Line 1", False),
        "a script without its last callback": (tall + "function onNoteOn()\n{\n}\n", False, "onControl( is not defined", False),
        "a compile of text without callbacks": (tall + CALLBACKS, True, "onControl( is not defined", True),
    }
    sizes = {"the first size": None, "900 x 600": (900, 600)}
    for label, (text, typed, said, ignore) in cases.items():
        for size_label, size in sizes.items():
            name = "%s at %s" % (label, size_label)
            project = os.path.join(work, "overlay-" + str(len(os.listdir(work))))
            os.makedirs(os.path.join(project, "Scripts"))
            with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
                f.write(text)
            if os.path.exists(layout):
                os.remove(layout)
            if size is not None:
                os.makedirs(os.path.dirname(layout), exist_ok=True)
                with open(layout, "w") as f:
                    json.dump({"x": 0, "y": 0, "width": size[0], "height": size[1], "tab": "Interface"}, f)

            studio = Studio(program, project)
            studio.expect(("ready",))
            window = [int(v) for v in studio.send("window", ("window",)).split(" ")[2:6]]
            if size is not None:
                check(window[2:] == list(size), "%s: the window opens at that size (got %s)" % (name, window))
            if typed:
                studio.send("tab Script")
                editor = []
                check(wait_until(studio, lambda: editor.extend(l.split(" ")[1:5] for l in studio.send_list("tokens", "token")
                                                               if l.startswith("editor ") and int(l.split(" ")[3]) > 0) or editor),
                      "%s: the script editor is shown" % name)
                if editor:
                    ex, ey, ew, eh = [int(v) for v in editor[0]]
                    xdotool("mousemove", ex + ew // 2, ey + eh // 2)
                    xdotool("click", 1)
                    xdotool("key", "ctrl+a")
                    type_line("x")
                    compiled = studio.send("compile", ("compiled",))
                    check(compiled.startswith("compiled error") and said in compiled, "%s: the compile fails (got %r)" % (name, compiled))
            check(studio.send("tab Interface") == "ok", "%s: the Interface tab opens" % name)

            # The last answers: the overlay's, the message's and the view's areas, the button's.
            seen = {"overlay": None, "message": [], "view": [], "button": []}

            def inside(area):
                view = seen["view"]
                return (len(area) == 4 and area[2] > 0 and area[3] > 0 and view[0] <= area[0] and view[1] <= area[1]
                        and area[0] + area[2] <= view[0] + view[2] and area[1] + area[3] <= view[1] + view[3])

            def in_view():
                seen["overlay"] = studio.send("overlay", ("overlay",))
                if not (seen["overlay"].startswith("overlay") and said in seen["overlay"]):
                    return False
                numbers = [int(v) for v in seen["overlay"].split(" ")[1:9]]
                seen["message"], seen["view"] = numbers[:4], numbers[4:]
                if ignore:
                    button = studio.send("button Ignore", ("button",))
                    seen["button"] = [int(v) for v in button.split(" ")[2:6]] if button.startswith("button") else []
                return inside(seen["message"]) and (not ignore or inside(seen["button"]))

            wait_until(studio, in_view)
            if check(seen["view"] != [], "%s: the interface shows the error over itself (%s)" % (name, seen["overlay"])):
                check(inside(seen["message"]), "%s: the message %s lies in the part of the interface the tab shows %s"
                      % (name, seen["message"], seen["view"]))
                if ignore:
                    check(inside(seen["button"]), "%s: the Ignore button %s lies in the part the tab shows %s"
                          % (name, seen["button"], seen["view"]))
            studio.send("quit", ("bye",))
            check(studio.proc.wait(timeout=60) == 0, "quor-studio on %s ends cleanly" % name)
    if os.path.exists(layout):
        os.remove(layout)


def overlay_text_checks(program, work):
    """The message of a failed script that the interface shows over itself wraps to the part of
    the interface the Interface tab shows: on the screen (a screenshot of the X display) the
    text's lit pixels reach both ends of the laid-out text, and those lie inside the tab's view,
    at the window's first size and at a narrow one, where the message wrapped to the width of the
    whole interface and its ends lay outside a view narrower than the text (the overlay's Ignore
    button is checked in the view by overlay_in_view_checks)."""
    layout = os.path.join(os.environ["QUOR_APPDATA_DIR"], "QUOR", "StudioLayout.json")
    # An include of a file that is not there: the message names it, with spaces to wrap at.
    missing = "An included file whose name is long enough to make the message wider than the view of the tab.js"
    failing = 'include("%s");\n' % missing
    cases = {
        "an interface of 1100 x 2000": 'Content.makeFrontInterface(1100, 2000);\n' + failing,
        "an interface of the plug-in's size": failing,
    }
    sizes = {"the first size": None, "700 x 500": (700, 500)}
    for label, size_line in cases.items():
        for size_label, size in sizes.items():
            name = "%s at %s" % (label, size_label)
            project = os.path.join(work, "overlaytext-" + str(len(os.listdir(work))))
            os.makedirs(os.path.join(project, "Scripts"))
            with open(os.path.join(project, "Scripts", "Interface.js"), "w") as f:
                f.write(size_line + CALLBACKS)
            if os.path.exists(layout):
                os.remove(layout)
            if size is not None:
                os.makedirs(os.path.dirname(layout), exist_ok=True)
                with open(layout, "w") as f:
                    json.dump({"x": 0, "y": 0, "width": size[0], "height": size[1], "tab": "Interface"}, f)

            studio = Studio(program, project)
            studio.expect(("ready",))
            check(studio.send("tab Interface") == "ok", "%s: the Interface tab opens" % name)
            seen = {"overlay": "", "text": [], "view": [], "lit": None}

            def inside(area):
                view = seen["view"]
                return (len(area) == 4 and area[2] > 0 and area[3] > 0 and view[0] <= area[0] and view[1] <= area[1]
                        and area[0] + area[2] <= view[0] + view[2] and area[1] + area[3] <= view[1] + view[3])

            def shown():
                seen["overlay"] = studio.send("overlay", ("overlay",))
                if not (seen["overlay"].startswith("overlay") and "An included file" in seen["overlay"]):
                    return False
                numbers = [int(v) for v in seen["overlay"].split(" ")[1:9]]
                seen["text"], seen["view"] = numbers[:4], numbers[4:]
                vx, vy, vw, vh = seen["view"]
                png = os.path.join(work, "overlaytext.png")
                grab(png, vx, vy, vw, vh)
                # The text is white over the darkened picture of the interface: its lit pixels,
                # in the view's pixels, bounded by their leftmost, rightmost, top and bottom.
                lit = [i for i, p in enumerate(pixels(png, 0, 0, vw, vh)) if min(p) >= 200]
                if not lit:
                    return False
                xs = [i % vw for i in lit]
                ys = [i // vw for i in lit]
                seen["lit"] = [vx + min(xs), vy + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1]
                tx, ty, tw, th = seen["text"]
                lx, ly, lw, lh = seen["lit"]
                return inside(seen["text"]) and abs(lx - tx) <= 6 and abs((lx + lw) - (tx + tw)) <= 6

            wait_until(studio, shown)
            if check(seen["view"] != [], "%s: the interface shows the error over itself (%s)" % (name, seen["overlay"])):
                check(inside(seen["text"]), "%s: the laid-out text %s lies in the view %s" % (name, seen["text"], seen["view"]))
                check(seen["lit"] is not None and abs(seen["lit"][0] - seen["text"][0]) <= 6
                      and abs(seen["lit"][0] + seen["lit"][2] - seen["text"][0] - seen["text"][2]) <= 6,
                      "%s: on the screen the text's pixels %s reach both ends of the text %s" % (name, seen["lit"], seen["text"]))
            studio.send("quit", ("bye",))
            check(studio.proc.wait(timeout=60) == 0, "quor-studio on %s ends cleanly" % name)
    if os.path.exists(layout):
        os.remove(layout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--studio", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--network-run", required=True)
    parser.add_argument("--only", default="", help="comma-separated names of the groups to run (all by default)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quor-studio-")
    os.environ["QUOR_APPDATA_DIR"] = os.path.join(work, "appdata")
    groups = [
        ("fixture", lambda: fixture_project_checks(args.studio, args.network_run, args.fixture, work)),
        ("product", lambda: product_checks(args.studio, work)),
        ("scripts", lambda: script_file_checks(args.studio, work)),
        ("bad", lambda: bad_folder_checks(args.studio, work)),
        ("failedopen", lambda: failed_open_checks(args.studio, work)),
        ("includecycle", lambda: include_cycle_checks(args.studio, work)),
        ("sharedinterface", lambda: shared_interface_checks(args.studio, work)),
        ("nodisplay", lambda: no_display_checks(args.studio, work)),
        ("trust", lambda: trust_checks(args.studio, work)),
        ("readonlykeys", lambda: read_only_key_checks(args.studio, args.fixture, work)),
        ("caretline", lambda: caret_line_key_checks(args.studio, work)),
        ("callbackerror", lambda: callback_error_caret_checks(args.studio, work)),
        ("linebreaks", lambda: line_break_checks(args.studio, work)),
        ("selectedlines", lambda: selected_lines_comment_checks(args.studio, work)),
        ("nextoccurrence", lambda: next_occurrence_checks(args.studio, work)),
        ("pools", lambda: project_pool_checks(args.studio, work)),
        ("hostilepools", lambda: hostile_pool_checks(args.studio, work)),
        ("nofolder", lambda: product_without_folder_checks(args.studio, work)),
        ("notproject", lambda: not_a_project_checks(args.studio, work)),
        ("unsaved", lambda: unsaved_changes_checks(args.studio, args.fixture, work)),
        ("unedited", lambda: unedited_network_checks(args.studio, args.fixture, work)),
        ("reports", lambda: console_report_checks(args.studio, work)),
        ("dialogfolder", lambda: dialog_folder_checks(args.studio, work)),
        ("links", lambda: script_link_checks(args.studio, work)),
        ("popup", lambda: popup_edge_checks(args.studio, args.fixture, work)),
        ("fulldisk", lambda: full_disk_save_checks(args.studio, work)),
        ("fulldisktrust", lambda: full_disk_trust_checks(args.studio, work)),
        ("changed", lambda: changed_on_disk_checks(args.studio, work)),
        ("dialoganswers", lambda: dialog_answer_checks(args.studio, work)),
        ("bigwatch", lambda: big_watch_checks(args.studio, work)),
        ("watchcap", lambda: watch_past_cap_checks(args.studio, work)),
        ("interfacelink", lambda: interface_link_checks(args.studio, work)),
        ("manyfiles", lambda: many_files_checks(args.studio, work)),
        ("overlayview", lambda: overlay_in_view_checks(args.studio, work)),
        ("overlaytext", lambda: overlay_text_checks(args.studio, work)),
    ]
    only = [g for g in args.only.split(",") if g]
    try:
        for name, run in groups:
            if not only or name in only:
                run()
    finally:
        if not os.environ.get("QUOR_KEEP_STUDIO_WORK"):
            shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("quor-studio: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
