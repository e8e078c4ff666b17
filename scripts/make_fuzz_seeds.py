#!/usr/bin/env python3
"""Writes the seed folders of the fuzz targets whose seeds are small hand-made files (the
others use test corpora, fixtures or quor-fuzz-seeds) and the saved findings that stand for
faults found by fuzzing (each target's fuzz/findings/<target> folder, replayed by ctest -L
fuzz): run from the source folder, commit the result. Binary value trees are written in
JUCE's ValueTree::writeToStream form."""

import os
import struct
import subprocess
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def compressed_int(value):
    magnitude = -value if value < 0 else value
    body = b""
    while magnitude > 0:
        body += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        if -2**31 <= value < 2**31:
            return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
        return compressed_int(9) + bytes([6]) + struct.pack("<q", value)
    if isinstance(value, float):
        return compressed_int(9) + bytes([4]) + struct.pack("<d", value)
    text = value.encode("utf-8") + b"\0"
    return compressed_int(len(text) + 1) + bytes([5]) + text


def tree(type_name, properties=(), children=()):
    out = type_name.encode("utf-8") + b"\0" + compressed_int(len(properties))
    for name, value in properties:
        out += name.encode("utf-8") + b"\0" + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def write(folder, name, data):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def wav_bytes(frames=64, loop=None):
    import io
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", (i * 997) % 20000 - 10000) for i in range(frames)))
    data = buffer.getvalue()
    if loop is None:
        return data
    # A "smpl" chunk with one forward loop, appended and counted in the RIFF size.
    smpl = struct.pack("<9I", 0, 0, 22675, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, loop[0], loop[1], 0, 0)
    chunk = b"smpl" + struct.pack("<I", len(smpl)) + smpl
    data += chunk
    return data[:4] + struct.pack("<I", len(data) - 8) + data[8:]


def aiff_bytes(frames=64, kind=b"AIFF"):
    samples = b"".join(struct.pack(">h", (i * 577) % 20000 - 10000) for i in range(frames))
    rate = bytes.fromhex("400EAC44000000000000")  # 44100 as an 80-bit float
    comm = struct.pack(">hIh", 1, frames, 16) + rate + (b"NONE\x0enot compressed\0" if kind == b"AIFC" else b"")
    chunks = b"COMM" + struct.pack(">I", len(comm)) + comm
    if kind == b"AIFC":
        chunks = b"FVER" + struct.pack(">II", 4, 0xA2805140) + chunks
    marks = struct.pack(">H", 2) + struct.pack(">HIB", 1, 5, 3) + b"beg" + struct.pack(">HIB", 2, 50, 3) + b"end"
    chunks += b"MARK" + struct.pack(">I", len(marks)) + marks
    inst = bytes([60, 0, 48, 72, 1, 100]) + struct.pack(">h", 0) + struct.pack(">hhh", 1, 1, 2) + struct.pack(">hhh", 0, 0, 0)
    chunks += b"INST" + struct.pack(">I", len(inst)) + inst
    ssnd = struct.pack(">II", 0, 0) + samples
    chunks += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(chunks) + 4) + kind + chunks


def midi_bytes():
    track = b"\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(track)) + track


def zip_bytes():
    import io
    import zipfile
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Samples/readme.txt", "a file in the archive\n")
        z.writestr("presets/one.preset", "<Preset/>\n")
    return buffer.getvalue()


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c", "--no-check"], input=data, stdout=subprocess.PIPE, check=True).stdout


def main():
    # compression: "LinkWindows" redirect files.
    write("compression/fuzz/seeds/linkfile", "absolute", "/home/user/Music/Samples")
    write("compression/fuzz/seeds/linkfile", "windows", "C:\\Users\\user\\Samples\\")
    write("compression/fuzz/seeds/linkfile", "climbing", "/home/user/Samples/../Other")

    # tools: MIDI files as the MIDI player reads them.
    write("tools/fuzz/seeds/midi-sequence", "one-note.mid", midi_bytes())

    # core: module trees, settings files.
    gain = tree("Processor", [("Type", "TestGain"), ("ID", "Gain1"), ("Bypassed", False), ("Gain", 0.5)],
                [tree("EditorStates"), tree("ChildProcessors")])
    chain = tree("Processor", [("Type", "TestContainer"), ("ID", "Master Chain"), ("Bypassed", False)],
                 [tree("ChildProcessors", [], [gain]),
                  tree("RoutingMatrix", [("NumSourceChannels", 2), ("Channel0", 0), ("Send0", -1), ("Channel1", 1), ("Send1", -1)])])
    write("core/fuzz/seeds/module-tree", "chain.bin", chain)
    write("core/fuzz/seeds/module-tree", "gain.bin", gain)
    write("core/fuzz/seeds/settings-file", "GeneralSettings.xml",
          '<?xml version="1.0" encoding="UTF-8"?>\n<GLOBAL_SETTINGS>\n  <DISK_MODE value="0"/>\n'
          '  <SCALE_FACTOR value="1.0"/>\n  <OPEN_GL value="0"/>\n  <GLOBAL_BPM value="-1"/>\n</GLOBAL_SETTINGS>\n')
    write("core/fuzz/seeds/settings-file", "DeviceSettings.xml",
          '<?xml version="1.0" encoding="UTF-8"?>\n<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"'
          ' audioDeviceRate="44100" audioDeviceBufferSize="512"/>\n')

    # lossless_codec: the ".ch1" bytes of the monolith seeds without their 18-byte place.
    monolith = os.path.join(ROOT, "streaming/fuzz/seeds/monolith-reader")
    for name in sorted(os.listdir(monolith)):
        with open(os.path.join(monolith, name), "rb") as f:
            write("lossless_codec/fuzz/seeds/vorc-reader", name, f.read()[18:])

    # modules: SFZ texts, sample files, wavetable banks and maps.
    write("modules/fuzz/seeds/sfz-importer", "regions.sfz",
          "<control> default_path=Samples/ note_offset=0\n<global> volume=-3 ampeg_release=0.4\n"
          "<group> lovel=1 hivel=64 seq_length=2 seq_position=1\n<region> sample=piano_c4.wav pitch_keycenter=c4 lokey=b3 hikey=c#4\n"
          "<region> sample=piano_e4.wav key=64 loop_mode=loop_continuous loop_start=100 loop_end=4000\n"
          "<group> lovel=65 hivel=127 seq_position=2\n<region> sample=piano_c4_f.wav pitch_keycenter=60 tune=-12.5 volume=1.5e0\n")
    write("modules/fuzz/seeds/sfz-importer", "defines.sfz",
          "#define $ROOT 60\n// a comment\n<master> pan=0\n<region> sample=a b c.wav pitch_keycenter=$ROOT lorand=0 hirand=0.5\n"
          "<region> sample=..\\up\\x.wav lorand=0.5 hirand=1 amp_veltrack=100\n")
    write("modules/fuzz/seeds/samplemetadata", "loop.wav", wav_bytes(64, (5, 50)))
    write("modules/fuzz/seeds/samplemetadata", "plain.wav", wav_bytes(32))
    write("modules/fuzz/seeds/samplemetadata", "marks.aif", aiff_bytes(64))
    write("modules/fuzz/seeds/samplemetadata", "marks.aifc", aiff_bytes(64, b"AIFC"))
    table = b"".join(struct.pack("<f", (i % 16) / 8.0 - 1.0) for i in range(2 * 16))
    sound = tree("wavetable", [("data", table.hex()), ("amount", 2), ("sampleRate", 44100.0), ("noteNumber", 60)])
    # "data" is binary in real banks: a binary var holds the floats.
    sound = sound.replace(var(table.hex()), compressed_int(len(table) + 1) + bytes([8]) + table)
    bank = zstd(tree("wavetables", [], [sound]))
    write("modules/fuzz/seeds/wavetablebank", "bank.qwz", bank)
    name = b"KLV ORVO VIVA"
    header_end = 8 + 1 + 1 + len(name) + 1 + 4 + 8 + 8
    qwn = struct.pack("<q", header_end) + b"\0" + bytes([len(name)]) + name + bytes([4]) + b"bank" \
        + struct.pack("<qq", header_end, len(bank)) + bank
    write("modules/fuzz/seeds/wavetablebank", "wavetables.qwn", qwn)

    # project: a host state as the product writes it ("ControlData").
    content = tree("Content", [], [tree("Control", [("type", "ScriptSlider"), ("id", "Input Gain"), ("value", 3.0)]),
                                   tree("Control", [("type", "ScriptButton"), ("id", "Delta"), ("value", 0.0)])])
    state = tree("ControlData", [("MidiChannelFilterData", "63*0"), ("Program", 0), ("HostTempo", 120.0),
                                 ("UserPreset", ""), ("Version", "1.0.0")],
                 [tree("MidiAutomation"), tree("InterfaceData", [], [content]), tree("MPEData", [("Enabled", False)])])
    write("project/fuzz/seeds/hoststate", "state.bin", state)

    # scripting: path data, files scripts load, engine JSON texts, reference texts, server
    # answers, media files.
    stream = b"n" + b"m" + struct.pack("<ff", 0, 0) + b"l" + struct.pack("<ff", 10, 0) \
        + b"q" + struct.pack("<ffff", 15, 5, 10, 10) + b"b" + struct.pack("<ffffff", 5, 15, 0, 15, 0, 0) + b"c"
    write("scripting/fuzz/seeds/path-data", "stream.bin", b"\x01" + stream)
    import base64
    write("scripting/fuzz/seeds/path-data", "base64.txt", b"\x00" + base64.b64encode(stream))
    write("scripting/fuzz/seeds/script-file", "object.json", '{"name": "preset", "values": [1, 2.5, -3e2, "x"], "nested": {"a": null}}')
    write("scripting/fuzz/seeds/script-file", "list.json", "[1, [2, [3, [4]]], {'single': 'quoted'}]")
    write("scripting/fuzz/seeds/script-file", "tree.xml", '<?xml version="1.0"?>\n<Root a="1"><Child b="text"/></Root>\n')
    write("scripting/fuzz/seeds/engine-json", "object.json", '{"Gain": 0.5, "Name": "A", "List": [1, 2, 3], "Deep": {"x": [true, false]}}')
    write("scripting/fuzz/seeds/engine-json", "numbers.json", "[0, -1, 12345678901234, 1.5e-7, 2.25E+10, 0.000001]")
    write("scripting/fuzz/seeds/module-reference", "state.txt", b"\x00" + b"Processor state text")
    write("scripting/fuzz/seeds/module-reference", "midi-list.txt", b"\x01" + b"64.....9C...........vB")
    write("scripting/fuzz/seeds/module-reference", "table.txt", b"\x02" + b"24...............vO...f+....9C...vO")
    write("scripting/fuzz/seeds/module-reference", "slider-pack.txt", b"\x03" + b"8...f+....9C...vO...f+....9C...vO")
    write("scripting/fuzz/seeds/server-response", "json", '{"status": "ok", "items": [{"id": 1}, {"id": 2}]}')
    write("scripting/fuzz/seeds/server-response", "text", "Location: /api/next?page=2\nContent-Range: bytes 100-199/1000\n")
    write("scripting/fuzz/seeds/server-response", "empty", b"")
    write("scripting/fuzz/seeds/script-media", "audio.wav", b"\x00" + wav_bytes(64, (5, 50)))
    write("scripting/fuzz/seeds/script-media", "midi.mid", b"\x01" + midi_bytes())
    write("scripting/fuzz/seeds/script-media", "archive.zip", b"\x02" + zip_bytes())
    write("scripting/fuzz/seeds/script-media", "range.txt", b"\x03" + b"bytes 100-199/1000")


def finding(area, target, name, data):
    write(area + "/fuzz/findings/" + target, name, data)


def findings():
    deep = 1 << 18

    # JSON nesting hidden from a count that knows only double quotes: JUCE's reader also takes
    # single-quoted strings and recursed once per level until the stack ended.
    decoy = "['" + "]" * deep + "'," + "[" * deep + "]" * deep + "]"
    layout = '{"Type": "Empty", "a": ' + decoy + "}"
    finding("components", "quor-layout-json-fuzzer", "single-quoted-decoy.json", layout)
    finding("scripting", "quor-engine-json-fuzzer", "single-quoted-decoy.json", decoy)
    finding("scripting", "quor-script-file-fuzzer", "single-quoted-decoy.json", "{\"a\": " + decoy + "}")
    finding("scripting", "quor-server-response-fuzzer", "single-quoted-decoy.json", decoy)
    finding("scripting", "quor-script-fuzzer", "parse-as-json-decoy.js",
            'var a = "]"; var b = "["; for (i = 0; i < 18; i++) { a += a; b += b; }\n'
            'var v = ("[\'" + a + "\'," + b + a + "]").parseAsJSON();\n')
    control = tree("Content", [], [tree("Control", [("type", "ScriptSlider"), ("id", "Knob"), ("value", "JSON" + decoy)])])
    finding("scripting", "quor-content-fuzzer", "control-value-decoy.bin", b"\x01" + control)

    # Numbers whose digits overflow JUCE's readers (an int64 for a JSON integer, an int for
    # an exponent).
    finding("components", "quor-layout-json-fuzzer", "long-exponent.json", '{"Type": "Empty", "FontSize": 1e9999999999}')
    finding("components", "quor-layout-json-fuzzer", "long-integer.json", '{"Type": "Empty", "FontSize": ' + "9" * 100 + "}")
    finding("scripting", "quor-engine-json-fuzzer", "long-integer.json", "[-" + "7" * 40 + ", 1e99999999999]")
    finding("scripting", "quor-engine-json-fuzzer", "sign-before-a-letter.json", "[-\u00ff" + "9" * 18 + "]")
    finding("scripting", "quor-script-file-fuzzer", "long-integer.json", '{"a": ' + "1" * 64 + "}")
    finding("scripting", "quor-server-response-fuzzer", "long-exponent.json", '{"a": [2.5E-99999999999]}')
    finding("scripting", "quor-script-fuzzer", "long-exponent-literal.js", "var x = 1.5e99999999999; var y = 2e-0000000000012;\n")
    finding("modules", "quor-fuzz-sfzimporter", "long-exponent.sfz", "<region> sample=a.wav lorand=0 hirand=1e9999999999\n")

    # An empty answer: the text was made with a copy from a block without storage.
    finding("scripting", "quor-server-response-fuzzer", "empty-body", b"")

    # A restored interface whose components name later siblings as parents: the restore moved
    # trees out of the child list it was walking.
    components = [tree("Component", [("type", "ScriptPanel"), ("id", "P" + str(i)), ("parentComponent", "P7")]) for i in range(7)]
    components.append(tree("Component", [("type", "ScriptPanel"), ("id", "P7")]))
    components.append(tree("Component", [("type", "ScriptSlider"), ("id", "Knob"), ("parentComponent", "P0")]))
    finding("scripting", "quor-content-fuzzer", "parents-named-later.bin", b"\x00" + tree("ContentProperties", [], components))

    # An AIFC whose category chunk ends a byte after a record: JUCE's reader tests three bytes
    # there, past the chunk (through the sample-file metadata and the pools' audio decoder).
    cate = b"\0" * 4 + b"\0" * 51
    samples = b"".join(struct.pack(">h", i * 16) for i in range(200))
    chunks = b"FVER" + struct.pack(">II", 4, 0xA2805140)
    chunks += b"COMM" + struct.pack(">IhIh", 22, 2, 100, 16) + bytes.fromhex("400EAC44000000000000") + b"NONE"
    chunks += b"cate" + struct.pack(">I", len(cate)) + cate + b"\0"
    chunks += b"SSND" + struct.pack(">III", len(samples) + 8, 0, 0) + samples
    aifc = b"FORM" + struct.pack(">I", len(chunks) + 4) + b"AIFC" + chunks
    finding("modules", "quor-fuzz-samplemetadata", "aifc-category-overread.aifc", aifc)
    finding("compression", "quor-fuzz-pooldata", "aifc-category-overread", b"\x00" + aifc)

    # Doubles that are not finite in binary trees: written as text, JUCE turned NaN into an int.
    nan = struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000000))[0]
    inf = float("inf")
    finding("tools", "quor-fuzz-valuetreereader", "not-finite-doubles.bin",
            tree("Preset", [("a", nan), ("b", inf), ("c", -inf)], [tree("Child", [("x", nan)])]))
    state = tree("ControlData", [("HostTempo", nan), ("Program", 0), ("Version", "1.0.0")],
                 [tree("InterfaceData", [], [tree("Content", [], [tree("Control", [("type", "ScriptSlider"), ("id", "Input Gain"), ("value", inf)])])])])
    finding("project", "quor-fuzz-hoststate", "not-finite-doubles.bin", state)

    # A markdown page of one table row of a megabyte: every cell took about 735 bytes.
    finding("tools", "quor-markdown-fuzzer", "one-row-of-a-megabyte.md", "|" + "a|" * (1 << 19) + "\n|-|\n|b|\n")
    finding("tools", "quor-markdown-fuzzer", "many-rows.md", "|h|\n|-|\n" + "|c|\n" * (1 << 18))


if __name__ == "__main__":
    main()
    findings()
