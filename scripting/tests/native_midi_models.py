#!/usr/bin/env python3
"""Independent models of two built-in MIDI processors, for the scripting tests.

cc2note-groups <draws file> <group count> <events>
    Replays the CC-to-note round-robin rule on the recorded random draws (one number in
    [0, 1) per line) and prints the group chosen at each matching controller event as JSON.

release-write <scenario> <midi file>
    Writes the input MIDI file of a release-trigger scenario (120 bpm, 960 ticks a quarter).

release-check <scenario> <midi file>
    Reads the processor's output MIDI file and checks it against the scenario's expectation;
    prints "ok" or what is wrong (exit code 1).
"""

import json
import math
import sys

import mido

TICKS = 960


def cc2note_groups(draws_path, count, events):
    draws = iter(float(line) for line in open(draws_path) if line.strip())
    count = max(1, count)
    toggle, pair, last = False, 0, 0
    groups = []

    def draw():
        return int(math.floor(next(draws) * count * 0.5))

    for _ in range(events):
        was = toggle
        toggle = not toggle
        if was:
            d = draw()
            if count >= 3:
                while d == last:
                    d = draw()
            pair = last = d
        groups.append(pair * 2 + (1 if toggle else 0) + 1)

    print(json.dumps(groups))


def seconds_to_ticks(seconds):
    return int(round(seconds * TICKS * 2))  # 120 bpm: two quarters a second


# Each scenario: the input notes (note, velocity, on seconds, off seconds, off velocity) and
# the expected output note-ons (note, velocity, seconds, velocity tolerance).
SCENARIOS = {
    "plain": {
        "notes": [(60, 100, 0.25, 0.75, 0)],
        "expect": [(60, 100, 0.75, 0)],
    },
    "attenuated": {
        # Time 2 s, a table falling from 1 to 0: held 1 s gives half, held 2 s gives nothing.
        "notes": [(60, 100, 0.0, 1.0, 0), (64, 100, 0.5, 2.5, 0)],
        "expect": [(60, 50, 1.0, 1)],
    },
    "mpe": {
        # MPE: the note-off's own velocity is the one that sounds.
        "notes": [(62, 100, 0.1, 0.6, 77)],
        "expect": [(62, 77, 0.6, 0)],
    },
}


def release_write(scenario, path):
    events = []
    for note, velocity, on, off, off_velocity in SCENARIOS[scenario]["notes"]:
        events.append((seconds_to_ticks(on), mido.Message("note_on", note=note, velocity=velocity)))
        # A note-off with a velocity (not a note-on of velocity 0), so MPE can read it.
        events.append((seconds_to_ticks(off), mido.Message("note_off", note=note, velocity=off_velocity)))

    events.sort(key=lambda e: e[0])
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    now = 0
    for tick, message in events:
        track.append(message.copy(time=tick - now))
        now = tick

    f = mido.MidiFile(ticks_per_beat=TICKS)
    f.tracks.append(track)
    f.save(path)


def release_check(scenario, path):
    f = mido.MidiFile(path)
    now = 0.0
    found = []
    for message in f:  # message.time: seconds since the previous message
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            found.append((message.note, message.velocity, now))
        elif message.type == "note_off" or message.type == "note_on":
            print("unexpected", message, "at", now)
            return 1

    expected = SCENARIOS[scenario]["expect"]
    if len(found) != len(expected):
        print("expected", len(expected), "note-ons, got", found)
        return 1

    tick_seconds = 0.5 / TICKS
    for (note, velocity, at), (e_note, e_velocity, e_at, tolerance) in zip(found, expected):
        if note != e_note or abs(velocity - e_velocity) > tolerance or abs(at - e_at) > 1.5 * tick_seconds:
            print("expected", (e_note, e_velocity, e_at), "got", (note, velocity, at))
            return 1

    print("ok")
    return 0


def main():
    command = sys.argv[1]
    if command == "cc2note-groups":
        cc2note_groups(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return 0
    if command == "release-write":
        release_write(sys.argv[2], sys.argv[3])
        return 0
    if command == "release-check":
        return release_check(sys.argv[2], sys.argv[3])
    print("unknown command", command)
    return 2


if __name__ == "__main__":
    sys.exit(main())
