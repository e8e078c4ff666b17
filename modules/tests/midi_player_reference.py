#!/usr/bin/env python3
"""The MIDI player's outside reference: files written by mido and their event times read with
mido's own tick2second.

make FILE
    writes a type-1 file at 480 ticks per beat: a conductor track with tempo 120 (500000 us per
    quarter) and 4/4, and a track of 4 bars with 4 quarter-note-spaced notes per bar (each 240
    ticks long, note numbers 60 + 2 x bar + index), ending at 4 bars.

make4 FILE
    writes one bar of 4/4 at 480 ticks per beat with a note on each beat (numbers 60, 64, 62,
    67, each 240 ticks long).

notes FILE
    prints one line "on_tick off_tick note" per note of every track, the ticks scaled to 960
    per quarter note, in the order of the note-ons.

times FILE RATE SPEED LOOP_START_BEAT LOOP_END_BEAT NUM_SAMPLES
    prints one line "sample on|off note" per note event that a player starting at the loop
    start (or at 0 without a loop: pass -1 -1) sends within NUM_SAMPLES samples at RATE and
    SPEED, looping over [start, end) beats; every time comes from mido.tick2second.
"""

import sys

import mido


def make(path):
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    conductor.append(mido.MetaMessage("end_of_track", time=4 * 4 * 480))
    mid.tracks.append(conductor)

    track = mido.MidiTrack()
    now = 0
    for bar in range(4):
        for i in range(4):
            start = (bar * 4 + i) * 480
            note = 60 + 2 * bar + i
            track.append(mido.Message("note_on", note=note, velocity=100, time=start - now))
            track.append(mido.Message("note_off", note=note, velocity=0, time=240))
            now = start + 240
    track.append(mido.MetaMessage("end_of_track", time=4 * 4 * 480 - now))
    mid.tracks.append(track)
    mid.save(path)


def make4(path):
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    now = 0
    for i, note in enumerate([60, 64, 62, 67]):
        track.append(mido.Message("note_on", note=note, velocity=100, time=i * 480 - now))
        track.append(mido.Message("note_off", note=note, velocity=0, time=240))
        now = i * 480 + 240
    track.append(mido.MetaMessage("end_of_track", time=4 * 480 - now))
    mid.tracks.append(track)
    mid.save(path)


def notes(path):
    tpb, _, events = note_events(path)
    held = {}
    lines = []
    for tick, kind, note in events:
        if kind == "on":
            held.setdefault(note, []).append(len(lines))
            lines.append([tick * 960 // tpb, None, note])
        elif held.get(note):
            lines[held[note].pop(0)][1] = tick * 960 // tpb
    for on, off, note in lines:
        print(on, off, note)


def note_events(path):
    mid = mido.MidiFile(path)
    tempo = 500000
    for msg in mid.tracks[0]:
        if msg.type == "set_tempo":
            tempo = msg.tempo
    events = []
    for track in (mid.tracks[1:] if len(mid.tracks) > 1 else mid.tracks):
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                events.append((tick, "on", msg.note))
            elif msg.type == "note_off" or (msg.type == "note_on" and msg.velocity == 0):
                events.append((tick, "off", msg.note))
    return mid.ticks_per_beat, tempo, events


def times(path, rate, speed, loop_start_beat, loop_end_beat, num_samples):
    tpb, tempo, events = note_events(path)
    seconds = lambda ticks: mido.tick2second(ticks, tpb, tempo) / speed
    looping = loop_start_beat >= 0
    start_tick = loop_start_beat * tpb if looping else 0
    end_tick = loop_end_beat * tpb if looping else None
    inside = [e for e in events if e[0] >= start_tick and (end_tick is None or e[0] < end_tick)]
    period = seconds(end_tick - start_tick) if looping else None
    lines = []
    k = 0
    while True:
        offset = k * period if looping else 0.0
        any_inside = False
        for tick, kind, note in inside:
            sample = round((seconds(tick - start_tick) + offset) * rate)
            if sample < num_samples:
                lines.append((sample, kind, note))
                any_inside = True
        k += 1
        if not looping or not any_inside:
            break
    lines.sort(key=lambda l: (l[0], 0 if l[1] == "off" else 1))
    for sample, kind, note in lines:
        print(sample, kind, note)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "make4":
        make4(sys.argv[2])
    elif sys.argv[1] == "notes":
        notes(sys.argv[2])
    elif sys.argv[1] == "times":
        times(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7]))
    else:
        sys.exit("unknown command " + sys.argv[1])
