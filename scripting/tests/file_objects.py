#!/usr/bin/env python3
"""Independent readers and writers for the script file object tests.

decipher FILE KEY      prints the JSON that an enciphered object file holds, read with
                       pycryptodome's Blowfish-ECB and our own reader of the "count." base-64
wavread FILE           prints {"rate", "channels": [[...], ...]} of a PCM WAV file as floats
midiread FILE          prints {"ticks_per_beat", "type", "events": [[abs_tick, type, note/cc, value]]}
midimake FILE          writes a type-1 file at 480 ticks: tempo 120, 3/4, note 62 0..480, cc 7 at 240
zipmake KIND FILE OUT  writes archives: three, many, hostile, big
"""
import json
import sys

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_counted_base64(text):
    count, _, chars = text.strip().partition(".")
    n = int(count)
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    value &= (1 << (8 * n)) - 1
    return value.to_bytes(n, "little")


def swap_words(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def decipher(path, key):
    try:
        from Cryptodome.Cipher import Blowfish  # Debian's python3-pycryptodome
    except ImportError:
        from Crypto.Cipher import Blowfish
    data = decode_counted_base64(open(path, encoding="utf-8").read())
    key_bytes = key.encode("utf-8")[: min(72, len(key))]
    cipher = Blowfish.new(key_bytes, Blowfish.MODE_ECB)
    plain = swap_words(cipher.decrypt(swap_words(data)))
    pad = plain[-1]
    assert 1 <= pad <= 8 and plain[-pad:] == bytes([pad]) * pad, "bad padding"
    plain = plain[:-pad]
    assert plain.endswith(b"\0"), "no terminating zero"
    print(json.dumps(json.loads(plain[:-1].decode("utf-8"))))


def wavread(path):
    import wave
    import numpy as np
    with wave.open(path, "rb") as w:
        width = w.getsampwidth()
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
        rate = w.getframerate()
    assert width == 2, "16-bit files only"
    samples = np.frombuffer(frames, dtype="<i2").reshape(-1, channels).T
    print(json.dumps({"rate": rate, "channels": [[int(x) for x in c] for c in samples]}))


def midiread(path):
    import mido
    f = mido.MidiFile(path)
    events = []
    for track in f.tracks:
        tick = 0
        for m in track:
            tick += m.time
            if m.type in ("note_on", "note_off"):
                events.append([tick, m.type, m.note, m.velocity])
            elif m.type == "control_change":
                events.append([tick, m.type, m.control, m.value])
            elif m.type == "time_signature":
                events.append([tick, m.type, m.numerator, m.denominator])
            elif m.type == "set_tempo":
                bpm = round(mido.tempo2bpm(m.tempo), 6)
                events.append([tick, m.type, int(bpm) if bpm == int(bpm) else bpm, 0])
    print(json.dumps({"ticks_per_beat": f.ticks_per_beat, "type": f.type, "events": events}))


def midimake(path):
    import mido
    f = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
    notes = mido.MidiTrack()
    notes.append(mido.Message("note_on", channel=0, note=62, velocity=90, time=0))
    notes.append(mido.Message("control_change", channel=0, control=7, value=100, time=240))
    notes.append(mido.Message("note_off", channel=0, note=62, velocity=0, time=240))
    f.tracks.extend([conductor, notes])
    f.save(path)


def zipmake(kind, out):
    import zipfile
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if kind == "three":
            for name, text in (("a.txt", "alpha"), ("sub/b.txt", "bravo bravo"), ("c.txt", "charlie charlie charlie")):
                z.writestr(name, text)
        elif kind == "many":
            for i in range(500):
                z.writestr("f%03d.txt" % i, "x" * (i % 7))
        elif kind == "hostile":
            z.writestr("inside.txt", "fine")
            z.writestr("../x", "escaped")
        elif kind == "absolute":
            info = zipfile.ZipInfo("/abs/x")
            z.writestr(info, "escaped")
        elif kind == "symlink":
            info = zipfile.ZipInfo("link")
            info.external_attr = (0o120777 << 16)
            info.create_system = 3
            z.writestr(info, "../escape")
            z.writestr("link/x", "escaped")
        elif kind == "deep":
            z.writestr("a/" * 3000 + "x", "too deep")
        elif kind == "large":
            with z.open(zipfile.ZipInfo("big.bin"), "w", force_zip64=True) as w:
                block = bytes(1 << 20)
                for _ in range(300):
                    w.write(block)
            z.writestr("small.txt", "after the large one")
        elif kind == "big":
            # 300 MiB of zeros, deflated to a few hundred KiB, under a name that leaves the folder.
            with z.open(zipfile.ZipInfo("../big"), "w", force_zip64=True) as w:
                block = bytes(1 << 20)
                for _ in range(300):
                    w.write(block)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "decipher":
        decipher(sys.argv[2], sys.argv[3])
    elif command == "wavread":
        wavread(sys.argv[2])
    elif command == "midiread":
        midiread(sys.argv[2])
    elif command == "midimake":
        midimake(sys.argv[2])
    elif command == "zipmake":
        zipmake(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
