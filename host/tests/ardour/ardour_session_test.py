#!/usr/bin/env python3
"""Loads the built VST3 in Ardour (Debian's package), headless, as a third-party host would.

1. Ardour's VST3 scanner indexes the bundle (a symbolic link in a temporary VST3 folder).
2. A first Ardour Lua session process (dummy backend, whose capture ports play sines) creates a
   session with a bus fed by the sines, records the bus before the plug-in is added, adds the
   plug-in to the bus, reports its parameters and latency, records the bus with default
   settings, with the input gain up and with the ceiling down, sets a stored state, records it,
   and saves the session.
3. A second process opens the saved session, reports the restored parameters and latency and
   records once more.
4. A third process does the same on a copy of the session without Ardour's own records of the
   parameter values, so that every value comes back from the state the plug-in saved.
5. A fourth process opens a copy whose plug-in state maps MIDI controller 20 onto "Dry Wet Mix",
   sends that controller on several channels, each after a note, through the insert's MIDI input
   and reads the parameter back.
Ardour 7.3's own code crashes now and then, on a loaded machine, while the first process creates
the session and records the dry take (seen once in CI: SIGSEGV before the take was reported), and the
plug-in's library is not loaded in that process until the script says "loading_plugin". A first
process that dies from a signal before that runs again on a new session folder, twice at most, and
says so; any other crash fails the test, with the crashing thread's backtrace where the system
left a core file and gdb is installed.
The recorded takes are measured with sox. Ardour's configuration, caches and VST3 path all live
in a temporary folder: the user's ~/.vst3 and Ardour settings are never read or touched.
"""

import argparse
import base64
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

PLUGIN_NAME = "KLV ORVO VIVA"
VENDOR = "KELVOR"
LATENCY_SAMPLES = 130

# The host parameters in their order, then the host bypass JUCE adds to every VST3.
PARAMETER_NAMES = [
    "Dual Stage", "Soft Bypass", "Clipper 1 Drive", "Clipper 2 Ceiling", "Input Gain",
    "Clipper 1 Ceiling", "Clipper 2 Drive", "Clipper 2 Knee", "Harmonic Character",
    "Dry Wet Mix", "Output Trim", "Linear Phase", "Auto Gain", "Delta Listen", "Stereo Link",
    "Clipper 1 Bypass", "Clipper 2 Bypass", "Clipper 1 Knee", "Clipper 1 Mode",
    "Clipper 2 Mode", "Oversampling", "Ceiling Guard",
]
HOST_BYPASS_NAME = "Bypass"

# Normalised values, each away from its parameter's default, for the state round trip.
STORED_STATE = [
    ("Input Gain", 1.0),          # +12 dB
    ("Clipper 2 Ceiling", 0.0),   # -12 dB
    ("Dual Stage", 0.0),
    ("Dry Wet Mix", 0.5),         # 50 %
    ("Harmonic Character", 0.25), # 25
    ("Stereo Link", 0.0),
]

SESSION_NAME = "orvo"
MIDI_CONTROLLER = 20
STEP_TIMEOUT_S = 90
# How many times a first process that crashed in Ardour's own code runs again.
CRASH_RETRIES = 2
# Multiplies STEP_TIMEOUT_S (--step-time-factor): a sanitizer build of the plug-in starts and
# processes several times slower in each of Ardour's processes.
step_time_factor = 1
TAKE_SECONDS = "1.5"
ANALYSIS_SKIP_S = "0.4"   # parameter smoothing and the start of a take stay out of the measurement


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, message):
        if not condition:
            self.items.append(message)
        return condition


def fatal(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def allow_core_dumps():
    """In the child before it starts: core files up to the hard limit, for crash_report."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def run(command, env, label, cwd=None):
    timeout = STEP_TIMEOUT_S * step_time_factor
    try:
        done = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=timeout, preexec_fn=allow_core_dumps)
    except subprocess.TimeoutExpired as e:
        output = e.stdout if isinstance(e.stdout, str) else (e.stdout or b"").decode(errors="replace")
        fatal(f"{label} did not finish within {timeout} s; its output:\n{output}")
    return done.returncode, done.stdout


def how_it_ended(code):
    if code < 0:
        try:
            name = signal.Signals(-code).name
        except ValueError:
            name = "an unknown signal"
        return f"died from signal {-code} ({name})"
    return f"exit code {code}"


def crash_report(program, folder):
    """The crashing thread's backtrace from a core file a crashed process left in folder (where
    the system writes core files to the working folder and gdb is installed), or ""; the core
    files are removed, being large."""
    cores = sorted(f for f in os.listdir(folder) if f == "core" or f.startswith("core."))
    if not cores:
        return ""
    text = ""
    gdb = shutil.which("gdb")
    if gdb is not None and os.path.isfile(program):
        try:
            done = subprocess.run([gdb, "-q", "-batch", "-ex", "bt 40", program, os.path.join(folder, cores[0])],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  errors="replace", timeout=180)
            # gdb prints the crashing frame as it opens the core, then again as the first of bt's.
            frames = [line for line in done.stdout.splitlines() if line.startswith("#")]
            frames = [line for i, line in enumerate(frames) if i == 0 or line != frames[i - 1]]
            text = "\nthe crashing thread (gdb):\n" + "\n".join(frames[:40])
        except subprocess.TimeoutExpired:
            text = "\ngdb did not read the core file within 180 s"
    for core in cores:
        os.remove(os.path.join(folder, core))
    return text


def parse_report(output):
    """The "QUOR<TAB>key<TAB>..." lines of a Lua script's output, in order."""
    lines = []
    for line in output.splitlines():
        if line.startswith("QUOR\t"):
            lines.append(line.split("\t")[1:])
    return lines


def last_parameter_list(report):
    """The parameters of the last "parameter_count" block: [(name, value), ...]."""
    params = None
    for fields in report:
        if fields[0] == "parameter_count":
            params = []
        elif fields[0] == "parameter" and params is not None:
            params.append((fields[2], float(fields[3])))
    return params


def first_parameter_list(report):
    params = None
    for fields in report:
        if fields[0] == "parameter_count":
            if params is not None:
                break
            params = []
        elif fields[0] == "parameter" and params is not None:
            params.append((fields[2], float(fields[3])))
    return params


def values(report, key):
    return [fields[1:] for fields in report if fields[0] == key]


class Ardour:
    """Runs Ardour's Lua session program, each process in a working folder of its own under work
    (where a crashed one leaves its core file)."""

    def __init__(self, lua, lib, env, work):
        self.lua, self.program, self.env, self.work = lua, os.path.join(lib, "luasession"), env, work
        self.processes = 0

    def start(self, script, args, label):
        """(exit code, output, report, working folder) of one process."""
        self.processes += 1
        folder = os.path.join(self.work, f"process-{self.processes}")
        os.makedirs(folder)
        code, output = run([self.lua, script] + args, self.env, label, folder)
        return code, output, parse_report(output), folder

    def checked(self, label, code, output, report, folder):
        errors = values(report, "error")
        if errors or ["done"] not in report:
            reason = errors[0][0] if errors else f"it ended ({how_it_ended(code)}) before reporting done"
            fatal(f"{label}: {reason}\nArdour's output:\n{output}{crash_report(self.program, folder)}")
        return report

    def session(self, script, args, label):
        """The report of a process that must report done."""
        return self.checked(label, *self.start(script, args, label))

    def session_before_plugin_retried(self, script, args, label, marker, before_retry):
        """session, except that a process that dies from a signal before it reports marker (said
        just before it loads the plug-in, so the crash was in Ardour's own code) runs again,
        CRASH_RETRIES times at most, after before_retry ()."""
        for attempt in range(CRASH_RETRIES + 1):
            code, output, report, folder = self.start(script, args, label)
            if code >= 0 or [marker] in report or attempt == CRASH_RETRIES:
                return self.checked(label, code, output, report, folder)
            print(f"{label}: Ardour {how_it_ended(code)} before it loaded the plug-in, in its own code; "
                  f"running it again on a new session folder ({attempt + 1} of {CRASH_RETRIES})"
                  f"{crash_report(self.program, folder)}\nits output:\n{output}")
            before_retry()


def strip_parameter_records(path):
    """Removes from a saved session Ardour's own copies of the VST3's parameter values (the
    <Port> values beside the plug-in's state and the parameters' <Controllable> elements),
    leaving the state the plug-in saved. Returns the number of lines removed."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines(keepends=True)
    kept, removed, inside = [], 0, False
    for line in lines:
        if "<Processor " in line and 'type="vst3"' in line:
            inside = True
        if inside and (re.match(r'\s*<Port id="\d+" value="[^"]*"/>\s*$', line)
                       or re.match(r'\s*<Controllable .*parameter="\d+"/>\s*$', line)):
            removed += 1
            continue
        if inside and "</Processor>" in line:
            inside = False
        kept.append(line)
    with open(path, "w", encoding="utf-8") as file:
        file.write("".join(kept))
    return removed


# The plug-in's state is a JUCE value tree in binary form. The helpers below read and write
# just enough of that form to replace one child of the root: names end in a zero byte, counts
# and sizes are "compressed" ints (a byte giving the number of little-endian bytes that follow),
# and each property value is a sized var whose first byte says its type.
VAR_INT, VAR_TRUE, VAR_FALSE, VAR_DOUBLE, VAR_STRING = 1, 2, 3, 4, 5


def read_name(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("utf-8"), end + 1


def read_compressed_int(data, pos):
    n = data[pos]
    value = int.from_bytes(data[pos + 1:pos + 1 + (n & 0x7f)], "little")
    return (-value if n & 0x80 else value), pos + 1 + (n & 0x7f)


def write_compressed_int(value):
    magnitude = abs(value)
    body = magnitude.to_bytes((magnitude.bit_length() + 7) // 8, "little") if magnitude else b""
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def skip_tree(data, pos):
    """The position after the tree starting at pos."""
    _, pos = read_name(data, pos)
    count, pos = read_compressed_int(data, pos)
    for _ in range(count):
        _, pos = read_name(data, pos)
        size, pos = read_compressed_int(data, pos)
        pos += size
    count, pos = read_compressed_int(data, pos)
    for _ in range(count):
        pos = skip_tree(data, pos)
    return pos


def write_var(value):
    if isinstance(value, bool):
        body = bytes([VAR_TRUE if value else VAR_FALSE])
    elif isinstance(value, int):
        body = bytes([VAR_INT]) + value.to_bytes(4, "little", signed=True)
    elif isinstance(value, float):
        body = bytes([VAR_DOUBLE]) + struct.pack("<d", value)
    else:
        body = bytes([VAR_STRING]) + value.encode("utf-8") + b"\0"
    return write_compressed_int(len(body)) + body


def write_tree(name, properties, children=()):
    out = name.encode("utf-8") + b"\0" + write_compressed_int(len(properties))
    for key, value in properties:
        out += key.encode("utf-8") + b"\0" + write_var(value)
    return out + write_compressed_int(len(children)) + b"".join(children)


def replace_root_child(tree, child_name, new_child):
    """The tree with its first child named child_name replaced by new_child (appended when
    it has none)."""
    name, pos = read_name(tree, 0)
    count, pos = read_compressed_int(tree, pos)
    for _ in range(count):
        _, pos = read_name(tree, pos)
        size, pos = read_compressed_int(tree, pos)
        pos += size
    header_end = pos
    count, pos = read_compressed_int(tree, pos)
    children = []
    for _ in range(count):
        end = skip_tree(tree, pos)
        children.append(tree[pos:end])
        pos = end
    kept = [c for c in children if read_name(c, 0)[0] != child_name]
    replaced = kept + [new_child]
    return tree[:header_end] + write_compressed_int(len(replaced)) + b"".join(replaced), tree[pos:]


def map_controller_in_session(path, controller, processor, attribute, low, high):
    """Writes into the saved session's VST3 state a MIDI automation entry: the controller
    moves the processor's attribute from low to high. The state is a VST3 preset stream
    ("VST3", version, class id, offset of the chunk list) whose "Comp" chunk holds the
    plug-in's bytes followed by JUCE's private data; only the plug-in's bytes change."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    match = re.search(r"<chunk>([^<]*)</chunk>", text)
    if match is None:
        fatal(f"the saved session {path} holds no VST3 state")
    stream = base64.b64decode(match.group(1).strip())
    if stream[:4] != b"VST3":
        fatal("the VST3 state in the saved session is no VST3 preset stream")
    list_offset = struct.unpack("<q", stream[40:48])[0]
    if stream[list_offset:list_offset + 4] != b"List":
        fatal("the VST3 state in the saved session has no chunk list")
    count = struct.unpack("<i", stream[list_offset + 4:list_offset + 8])[0]
    entries = []
    for i in range(count):
        at = list_offset + 8 + 20 * i
        entries.append((stream[at:at + 4],) + struct.unpack("<qq", stream[at + 4:at + 20]))
    comp = [e for e in entries if e[0] == b"Comp"]
    if len(comp) != 1 or comp[0][1] != 48 or len(entries) != 1:
        fatal(f"the VST3 state in the saved session has chunks {entries}, expected one component chunk")
    component = stream[48:48 + comp[0][2]]
    entry = write_tree("Controller", [
        ("Controller", controller), ("Processor", processor), ("MacroIndex", -1),
        ("Start", float(low)), ("End", float(high)), ("FullStart", float(low)), ("FullEnd", float(high)),
        ("Skew", 1.0), ("Interval", 1.0), ("Converter", ""), ("Attribute", attribute), ("Inverted", False)])
    tree_end = skip_tree(component, 0)
    new_tree, rest = replace_root_child(component[:tree_end], "MidiAutomation", write_tree("MidiAutomation", [], [entry]))
    new_component = new_tree + rest + component[tree_end:]
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(new_component))
    new_stream = stream[:40] + struct.pack("<q", 48 + len(new_component)) + new_component + chunk_list
    text = text[:match.start(1)] + base64.b64encode(new_stream).decode("ascii") + text[match.end(1):]
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def sox_levels(report, take):
    """(peak dBFS, RMS dBFS) of a recorded take over both channels after the settling time,
    measured by sox."""
    found = [fields for fields in values(report, "take") if fields[0] == take]
    if not found:
        fatal(f"Ardour recorded no take '{take}'")
    files = found[0][1:3]
    for path in files:
        if not os.path.isfile(path):
            fatal(f"Ardour reports the take file {path}, which does not exist")
    done = subprocess.run(["sox", "-M"] + files + ["-n", "trim", ANALYSIS_SKIP_S, "stats"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    path = " + ".join(files)
    if done.returncode != 0:
        fatal(f"sox could not read {path}:\n{done.stdout}")
    levels = {}
    for line in done.stdout.splitlines():
        m = re.match(r"^(Pk lev dB|RMS lev dB)\s+(-?[0-9.]+|-inf)", line)
        if m:
            levels[m.group(1)] = float(m.group(2))
    if len(levels) != 2:
        fatal(f"sox printed no levels for {path}:\n{done.stdout}")
    return levels["Pk lev dB"], levels["RMS lev dB"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, help="the built .vst3 bundle")
    parser.add_argument("--ardour-lib", default="/usr/lib/ardour7", help="Ardour's program folder")
    parser.add_argument("--ardour-lua", default="ardour7-lua", help="Ardour's Lua session program")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder after a pass too")
    parser.add_argument("--preload", default="",
                        help="libraries Ardour's processes load first (the sanitizer runtimes of a sanitizer build)")
    parser.add_argument("--step-time-factor", type=int, default=1,
                        help="multiplies each Ardour process's time limit (a sanitizer build's slowdown)")
    args = parser.parse_args()
    global step_time_factor
    step_time_factor = args.step_time_factor

    bundle = os.path.abspath(args.bundle)
    module = os.path.join(bundle, "Contents", "x86_64-linux", os.path.splitext(os.path.basename(bundle))[0] + ".so")
    if not os.path.isfile(module):
        fatal(f"no VST3 module at {module}: build the plug-in first")
    scanner = os.path.join(args.ardour_lib, "ardour-vst3-scanner")
    ardour_lua = shutil.which(args.ardour_lua)
    if not os.path.isfile(scanner) or ardour_lua is None:
        fatal(f"Ardour is not installed (needs {scanner} and {args.ardour_lua} from Debian's "
              "package 'ardour'): run scripts/setup.sh as root")
    if shutil.which("sox") is None:
        fatal("sox is not installed: run scripts/setup.sh as root")

    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="quor-ardour-")
    passed = False
    try:
        home, config, cache, data = (os.path.join(work, d) for d in ("home", "config", "cache", "data"))
        vst3_dir = os.path.join(work, "vst3")
        session = os.path.join(work, "session")
        for d in (home, config, cache, data, vst3_dir):
            os.makedirs(d, exist_ok=True)
        os.symlink(bundle, os.path.join(vst3_dir, os.path.basename(bundle)))

        # A private home, configuration, cache and VST3 path (Ardour 7 reads VST3_PATH besides
        # ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3).
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=cache, XDG_DATA_HOME=data,
                   VST3_PATH=vst3_dir)
        if args.preload:
            # A sanitizer build of the plug-in in Ardour's uninstrumented processes: the
            # runtimes come first, and Ardour's own blocks left at exit are not the plug-in's
            # (its leaks are checked by the project's own hosts).
            env["LD_PRELOAD"] = args.preload
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        scan_env = dict(env)
        scan_env["LD_LIBRARY_PATH"] = args.ardour_lib + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")

        # 1. The scanner writes the index that Ardour's session reads (it loads no unscanned VST3).
        linked = os.path.join(vst3_dir, os.path.basename(bundle))
        code, output = run([scanner, "-f", "-v", linked], scan_env, "ardour-vst3-scanner", work)
        if code != 0 or f"Found Plugin: {PLUGIN_NAME}" not in output:
            fatal(f"Ardour's VST3 scanner did not accept the bundle (exit code {code}):\n{output}")
        print(f"scanner: found {PLUGIN_NAME}")

        f = Failures()
        stored = ";".join(f"{n}={v}" for n, v in STORED_STATE)

        # 2. First process: create, insert, inspect, record, store, save.
        ardour = Ardour(ardour_lua, args.ardour_lib, env, work)
        first = ardour.session_before_plugin_retried(
            os.path.join(here, "create_session.lua"),
            [here, session, SESSION_NAME, vst3_dir, PLUGIN_NAME, TAKE_SECONDS, stored],
            "Ardour session (create)", "loading_plugin",
            lambda: shutil.rmtree(session, ignore_errors=True))
        info = values(first, "plugin_info")[0]
        f.check(info[1] == VENDOR, f"Ardour reads the vendor '{info[1]}', expected '{VENDOR}'")
        f.check(values(first, "plugin_module")[0][0].startswith(vst3_dir),
                "Ardour instantiated a copy of the plug-in other than the built bundle")

        listed = first_parameter_list(first)
        names = [n for n, _ in listed]
        expected_names = PARAMETER_NAMES + [HOST_BYPASS_NAME]
        print(f"parameters: {len(names)} listed: {names}")
        f.check(names == expected_names,
                f"Ardour lists {len(names)} parameters {names}, expected the {len(PARAMETER_NAMES)} "
                f"parameters {PARAMETER_NAMES} followed by the host's '{HOST_BYPASS_NAME}'")

        audio_inputs, midi_inputs = (int(v) for v in values(first, "plugin_inputs")[0])
        print(f"inputs: {audio_inputs} audio, {midi_inputs} MIDI")
        f.check(audio_inputs == 2, f"Ardour connects {audio_inputs} audio inputs of the plug-in, expected 2")
        f.check(midi_inputs == 1, f"Ardour finds {midi_inputs} MIDI inputs on the plug-in, expected 1")

        latency = int(values(first, "plugin_latency")[0][0])
        route = int(values(first, "route_latency")[0][0])
        print(f"latency (created): plug-in {latency}, bus {route}")
        f.check(latency == LATENCY_SAMPLES, f"Ardour reports a plug-in latency of {latency} samples, expected {LATENCY_SAMPLES}")
        f.check(route >= LATENCY_SAMPLES, f"Ardour's bus latency {route} does not include the plug-in's {LATENCY_SAMPLES} samples")

        missing = [m[0] for m in values(first, "missing_parameter")]
        f.check(not missing, f"parameters Ardour could not find by name: {sorted(set(missing))}")

        # Audio: each take against the same sines recorded before the plug-in was added.
        levels = {name: sox_levels(first, name)
                  for name in ("dry", "defaults", "input_gain", "ceiling", "stored")}
        for name, (peak, rms) in levels.items():
            print(f"take {name}: peak {peak:.2f} dBFS, RMS {rms:.2f} dBFS")
        dry_peak, dry_rms = levels["dry"]
        f.check(dry_peak > -40.0, f"the dummy backend's sine is missing from the take ({dry_peak} dBFS)")
        peak, rms = levels["defaults"]
        f.check(abs(peak - dry_peak) <= 0.5 and abs(rms - dry_rms) <= 0.5,
                f"with default settings a sine {-dry_peak:.1f} dB below the ceiling changes level: "
                f"peak {dry_peak:.2f} -> {peak:.2f} dBFS, RMS {dry_rms:.2f} -> {rms:.2f} dBFS")
        peak, rms = levels["input_gain"]
        f.check(abs(peak - (dry_peak + 12.0)) <= 0.5 and abs(rms - (dry_rms + 12.0)) <= 0.5,
                f"'Input Gain' at +12 dB does not raise the level by 12 dB: peak {dry_peak:.2f} -> {peak:.2f} dBFS, "
                f"RMS {dry_rms:.2f} -> {rms:.2f} dBFS")
        peak, rms = levels["ceiling"]
        f.check(-13.5 <= peak <= -11.8,
                f"'Clipper 2 Ceiling' at -12 dB does not hold the +12 dB sine at the ceiling: peak {peak:.2f} dBFS")
        f.check(rms <= levels["input_gain"][1] - 4.0,
                f"the clipped sine is not quieter than the unclipped one: RMS {rms:.2f} vs {levels['input_gain'][1]:.2f} dBFS")
        f.check(abs(levels["stored"][0] - levels["defaults"][0]) >= 3.0,
                "the stored state sounds like the default state, so restoring it would prove nothing")

        saved = last_parameter_list(first)
        saved_values = dict(saved)
        for name, value in STORED_STATE:
            if name in saved_values:
                f.check(abs(saved_values[name] - value) <= 1e-4,
                        f"Ardour reads '{name}' as {saved_values[name]} after setting it to {value}")

        def check_reopened(session_dir, label):
            report = ardour.session(os.path.join(here, "reopen_session.lua"),
                                    [here, session_dir, SESSION_NAME, PLUGIN_NAME, TAKE_SECONDS],
                                    f"Ardour session ({label})")
            restored = last_parameter_list(report)
            print(f"{label}: {restored}")
            f.check([n for n, _ in restored] == [n for n, _ in saved],
                    f"{label}: the session lists the parameters {[n for n, _ in restored]}, saved were {[n for n, _ in saved]}")
            for (name, before), (_, after) in zip(saved, restored):
                f.check(abs(before - after) <= 1e-4, f"{label}: '{name}' was saved as {before} and comes back as {after}")
            latency = int(values(report, "plugin_latency")[0][0])
            print(f"latency ({label}): plug-in {latency}")
            f.check(latency == LATENCY_SAMPLES, f"{label}: the plug-in reports a latency of {latency} samples, expected {LATENCY_SAMPLES}")
            peak, rms = sox_levels(report, "restored")
            print(f"take {label}: peak {peak:.2f} dBFS, RMS {rms:.2f} dBFS")
            f.check(abs(peak - levels["stored"][0]) <= 0.2 and abs(rms - levels["stored"][1]) <= 0.2,
                    f"{label}: the session sounds different from the saved one: peak {levels['stored'][0]:.2f} -> {peak:.2f}, "
                    f"RMS {levels['stored'][1]:.2f} -> {rms:.2f} dBFS")

        # 3. and 4. A copy without Ardour's parameter records is made before anything else opens
        # the session; then both are opened in new processes and read back.
        plugin_state_only = os.path.join(work, "session-plugin-state")
        shutil.copytree(session, plugin_state_only, symlinks=True)
        removed = strip_parameter_records(os.path.join(plugin_state_only, SESSION_NAME + ".ardour"))
        f.check(removed >= 2 * len(PARAMETER_NAMES),
                f"only {removed} of Ardour's parameter records were found in the saved session")
        midi_mapped = os.path.join(work, "session-midi")
        shutil.copytree(session, midi_mapped, symlinks=True)
        map_controller_in_session(os.path.join(midi_mapped, SESSION_NAME + ".ardour"), MIDI_CONTROLLER,
                                  "Interface", "knbMix", 0, 100)
        check_reopened(session, "reopened")
        check_reopened(plugin_state_only, "plug-in state only")

        # 5. A controller sent through Ardour reaches the plug-in's MIDI controller automation.
        # On several channels, each after a note: the plug-in has one controller stand-in for
        # all channels.
        sent = [(1, 0), (1, 127), (1, 64), (2, 127), (10, 32), (16, 96)]
        report = ardour.session(os.path.join(here, "midi_session.lua"),
                                [here, midi_mapped, SESSION_NAME, PLUGIN_NAME, str(MIDI_CONTROLLER), "Dry Wet Mix",
                                 ";".join(f"{c}:{v}" for c, v in sent)],
                                "Ardour session (MIDI controller)")
        received = [(int(c), int(v), float(r)) for c, v, r in values(report, "controller_value")]
        print(f"controller {MIDI_CONTROLLER} -> 'Dry Wet Mix' (channel, value, reading): {received}")
        f.check([(c, v) for c, v, _ in received] == sent,
                f"the MIDI session reported {received}, expected one value for each of {sent}")
        for channel, value, reported in received:
            f.check(abs(reported - value / 127) < 0.011,
                    f"controller {MIDI_CONTROLLER} = {value} on channel {channel} sent through Ardour gives 'Dry Wet Mix' "
                    f"{reported}, expected {value / 127:.3f}")

        if f.items:
            for item in f.items:
                print("FAIL: " + item, file=sys.stderr)
            print(f"Ardour integration: {len(f.items)} check(s) failed", file=sys.stderr)
            return 1
        passed = True
        print("Ardour integration: all checks passed")
        return 0
    finally:
        # A failed run keeps its sessions and takes for a look.
        if passed and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"files kept in {work}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
